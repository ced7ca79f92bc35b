#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A window for a component without a native one: a top-level component whose
    stand-in peer collects every area the component tree invalidates and, on
    flush, paints exactly those areas into a window image that persists from
    paint to paint, with the clip set to them. That is what JUCE's Linux peer
    does with its pending region, minus the copy to the X server. A test sees
    what a run of partial repaints leaves on screen, and whether anything was
    repainted at all; a benchmark measures the painting a window would do.

    The window takes the size of its content and follows it; a resize exposes
    the whole window, as a windowing system does. Message thread only. */
class OffscreenWindow : public juce::Component
{
public:
    explicit OffscreenWindow (juce::Component& contentToShow) : content (contentToShow)
    {
        addAndMakeVisible (content);
        setBounds (content.getLocalBounds());
        setOpaque (content.isOpaque());
        addToDesktop (0);
        setVisible (true);
    }

    ~OffscreenWindow() override
    {
        removeFromDesktop();
        removeChildComponent (&content);
    }

    /** Paints the areas invalidated since the last flush into the window
        image; false if there were none. */
    bool flush() { return recorder() != nullptr && recorder()->paintPending(); }

    /** The areas invalidated since the last flush, in window pixels. */
    juce::RectangleList<int> pendingArea() const
    {
        return recorder() != nullptr ? recorder()->pending : juce::RectangleList<int>();
    }

    /** Forgets the areas invalidated since the last flush, as if the window
        never got to paint them. */
    void discardPending()
    {
        if (recorder() != nullptr)
            recorder()->pending.clear();
    }

    /** The window as the flushed repaints left it. */
    const juce::Image& image() const { return recorder()->image; }

    /** Paints that flush has made (one per flush with something to paint). */
    int paintCount() const { return recorder() != nullptr ? recorder()->paints : 0; }

    /** A whole fresh paint of the window into a new image, for comparison;
        leaves the window image and the pending areas alone. */
    juce::Image paintEverything()
    {
        juce::Image fresh (juce::Image::RGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
        juce::LowLevelGraphicsSoftwareRenderer context (fresh, {}, juce::RectangleList<int> (fresh.getBounds()));
        recorder()->handlePaint (context);
        return fresh;
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &content)
            setSize (content.getWidth(), content.getHeight());
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new RecordingPeer (*this, styleFlags); }

private:
    class RecordingPeer : public juce::ComponentPeer
    {
    public:
        RecordingPeer (juce::Component& window, int styleFlags)
            : juce::ComponentPeer (window, styleFlags), bounds (window.getBounds())
        {
            exposeAll();
        }

        bool paintPending()
        {
            auto region = pending;
            pending.clear();
            region.clipTo (image.getBounds());

            if (region.isEmpty())
                return false;

            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
            handlePaint (context);
            ++paints;
            return true;
        }

        void repaint (const juce::Rectangle<int>& area) override { pending.add (area); }
        void performAnyPendingRepaintsNow() override { paintPending(); }

        void setBounds (const juce::Rectangle<int>& newBounds, bool) override
        {
            const bool resized = newBounds.getWidth() != bounds.getWidth() || newBounds.getHeight() != bounds.getHeight();
            bounds = newBounds;
            if (resized)
                exposeAll();
        }

        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        bool isShowing() const override { return true; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

        juce::RectangleList<int> pending;
        juce::Image image;
        int paints = 0;

    private:
        /** A new or resized window: its content is unknown until painted whole. */
        void exposeAll()
        {
            image = juce::Image (juce::Image::RGB, std::max (1, bounds.getWidth()), std::max (1, bounds.getHeight()),
                                 true, juce::SoftwareImageType());
            pending = juce::RectangleList<int> (bounds.withZeroOrigin());
        }

        juce::Rectangle<int> bounds;
    };

    RecordingPeer* recorder() const { return dynamic_cast<RecordingPeer*> (getPeer()); }

    juce::Component& content;
};
