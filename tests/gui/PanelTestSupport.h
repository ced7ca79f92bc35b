#pragma once

#include <gtest/gtest.h>

#include "ComponentSearch.h"
#include "PanelStyle.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cmath>
#include <functional>
#include <memory>

/** An editor on a fresh processor, painted in-process by JUCE's software
    renderer (as the snapshot tool does). The timer is stopped, so nothing
    moves between setting a state and painting it. */
class PanelPaintFixture : public ::testing::Test
{
protected:
    static constexpr float pi = juce::MathConstants<float>::pi;
    static inline const juce::Colour background { 0xff18242a };

    std::unique_ptr<VEDURAAudioProcessor> processor = std::make_unique<VEDURAAudioProcessor>();
    std::unique_ptr<VEDURAAudioProcessorEditor> editor;

    void SetUp() override { openEditor(); }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    void openEditor()
    {
        editor.reset();
        editor = std::make_unique<VEDURAAudioProcessorEditor> (*processor);
        editor->stopTimer();
    }

    /** Without artwork the panel is the plain background, so expected pixels are exact. */
    void removeArtwork() { editor->setArtworkForTesting ({}, {}); }

    /** Sets a parameter from its plain value as a host would, then lets the
        editor pull it into its controls with one tick (meters reset to rest). */
    void setPlain (const char* id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        editor->timerCallback();
        editor->setMeterDisplayForTesting (0.0f, -100.0f, -100.0f, -100.0f, -100.0f);
    }

    juce::Image render (int width = 1280)
    {
        editor->setSize (width, width * 1080 / 2560);
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    /** The control with the given component ID (its parameter ID). */
    template <typename ComponentType>
    ComponentType& control (const juce::String& id)
    {
        return findControl<ComponentType> (*editor, id);
    }

    /** The image a single legend leaves on the plain background, for
        comparison with the editor's pixels. */
    static juce::Image legendOnBackground (const juce::String& text, juce::Rectangle<int> area, float height,
                                           juce::Colour colour, juce::Justification justification)
    {
        juce::Image image (juce::Image::RGB, 1280, 540, true);
        juce::Graphics g (image);
        g.fillAll (background);
        drawPanelText (g, text, area, height, colour, justification, false);
        return image;
    }

    /** Largest channel difference between two colours (alpha ignored). */
    static int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()) });
    }

    /** Largest channel difference between two images inside area. */
    static int regionDistance (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int worst = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                worst = std::max (worst, colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
        return worst;
    }

    /** Clockwise angle from straight up of the point (x, y) seen from (cx, cy). */
    static float clockAngle (float x, float y, float cx, float cy) { return std::atan2 (x - cx, cy - y); }

    /** Difference of two angles, wrapped into -pi..pi. */
    static float angleDifference (float a, float b) { return std::remainder (a - b, 2.0f * pi); }
};
