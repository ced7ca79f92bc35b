// The editor repaints only what changed: the window image left by a run of
// partial repaints is identical to a fresh full paint after every tick, a tick
// that changes nothing paints nothing, and moving meters repaint only inside
// the meter section. The editor sits in an OffscreenWindow, whose stand-in
// peer paints exactly the invalidated areas into a persistent image as the
// windowing system's repaint would; ticks run on a simulated 60 Hz clock.
#include <gtest/gtest.h>

#include "OffscreenWindow.h"
#include "PanelTestSupport.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
namespace ids = vedura::ids;

/** Pixels where two equally sized RGB images differ: how many, their bounds,
    and the first one, so a failure shows where a repaint fell short. */
::testing::AssertionResult samePixels (const juce::Image& shown, const juce::Image& expected)
{
    if (shown.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "window " << shown.getBounds().toString().toStdString()
                                             << " against " << expected.getBounds().toString().toStdString();

    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
    int differing = 0;
    juce::Rectangle<int> where;
    juce::String first;

    for (int y = 0; y < a.height; ++y)
    {
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) == 0)
            continue;

        for (int x = 0; x < a.width; ++x)
            if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
            {
                if (differing++ == 0)
                    first = "(" + juce::String (x) + ", " + juce::String (y) + ") shows "
                            + a.getPixelColour (x, y).toDisplayString (false) + " instead of "
                            + b.getPixelColour (x, y).toDisplayString (false);
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }
    }

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " pixels differ within " << where.toString().toStdString()
                                         << ", first " << first.toStdString();
}

/** The fixture's editor, its timer stopped (the test's own clock drives the
    ticks), shown in an OffscreenWindow that goes before the editor. */
class PartialRepaint : public PanelPaintFixture
{
public: // the phase tables below drive the fixture from outside
    using PanelPaintFixture::editor;
    using PanelPaintFixture::processor;
    std::unique_ptr<OffscreenWindow> window;
    double clockMs = 0.0;

    void SetUp() override
    {
        PanelPaintFixture::SetUp();
        clockMs = juce::Time::getMillisecondCounterHiRes();
        window = std::make_unique<OffscreenWindow> (*editor);
        window->flush();
    }

    void TearDown() override
    {
        window.reset();
        PanelPaintFixture::TearDown();
    }

    /** What the processor publishes after its blocks. */
    void publish (float gainReductionDb, float inDb, float outDb)
    {
        processor->gainReductionDb = gainReductionDb;
        processor->inputLevelDb = inDb;
        processor->outputLevelDb = outDb;
    }

    /** One 60 Hz tick, 1/60 s after the previous one. */
    void tick()
    {
        clockMs += 1000.0 / 60.0;
        editor->tickForTesting (clockMs);
    }

    /** Sets a parameter as host automation would. */
    void automate (const char* id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Runs ticks until the displayed meters have come to rest. */
    void settle()
    {
        for (int i = 0; i < 600; ++i)
            tick();
        window->flush();
    }

    /** After the pending repaints are painted: the window equals a full paint. */
    ::testing::AssertionResult screenIsUpToDate()
    {
        const auto painted = window->pendingArea();
        window->flush();
        auto result = samePixels (window->image(), window->paintEverything());
        if (! result)
        {
            result << "; this paint covered";
            for (const auto& r : painted)
                result << " [" << r.toString().toStdString() << "]";
        }
        return result;
    }
};

/** A stretch of the run: an action, then ticks with what the processor publishes. */
struct Phase
{
    const char* what;
    std::function<void (PartialRepaint&)> action;
    int ticks;
    std::function<void (PartialRepaint&, int tick)> publish;
};

TEST_F (PartialRepaint, AfterEveryTickTheWindowShowsWhatAFullPaintShows)
{
    std::mt19937 random (7);
    auto programme = [&random] (PartialRepaint& t, int)
    {
        std::uniform_real_distribution<float> gr (1.0f, 14.0f), level (-40.0f, 2.0f);
        t.publish (gr (random), level (random), level (random));
    };
    auto steady = [] (float gr, float in, float out)
    {
        return [=] (PartialRepaint& t, int) { t.publish (gr, in, out); };
    };
    auto nothing = [] (PartialRepaint&) {};
    auto resize = [] (int width) { return [width] (PartialRepaint& t) { t.editor->setSize (width, width * 1080 / 2560); }; };

    const std::vector<Phase> phases {
        { "meters rise", nothing, 20, steady (12.0f, -6.0f, -9.0f) },
        { "needle against the end stop, OUT readout amber", nothing, 30, steady (35.0f, -3.0f, 1.5f) },
        { "meters fall, peaks hold, then fall", nothing, 110, steady (0.0f, -100.0f, -100.0f) },
        { "OUT just below the amber threshold", nothing, 5, steady (3.0f, -20.0f, -0.1f) },
        { "OUT readout turns amber, same text", nothing, 5, steady (3.0f, -20.0f, -0.05f) },
        { "needle sweeping", nothing, 40, [] (PartialRepaint& t, int i) { t.publish ((float) (i % 20), -20.0f, -24.0f); } },
        { "bypass switched on", [] (PartialRepaint& t) { t.automate (ids::bypass, 1.0f); }, 5, programme },
        { "auto release switched on", [] (PartialRepaint& t) { t.automate (ids::autoRelease, 1.0f); }, 5, programme },
        { "bypass off, but applied by the host", [] (PartialRepaint& t)
          {
              t.automate (ids::bypass, 0.0f);
              t.processor->bypassActive = true;
          }, 5, programme },
        { "host bypass ends", [] (PartialRepaint& t) { t.processor->bypassActive = false; }, 5, programme },
        { "resized to 1920 x 810", resize (1920), 40, programme },
        { "auto release switched off", [] (PartialRepaint& t) { t.automate (ids::autoRelease, 0.0f); }, 5, programme },
        { "bypass switched on at 1920", [] (PartialRepaint& t) { t.automate (ids::bypass, 1.0f); }, 5, programme },
        { "resized back to 1280 x 540", resize (1280), 30, programme },
        { "meters fall at 1280", nothing, 30, steady (0.0f, -100.0f, -100.0f) },
        { "resized to 1000 x 421, a fractional scale", resize (1000), 30, programme },
    };

    ASSERT_TRUE (screenIsUpToDate()) << "before the first tick";

    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.what);
        phase.action (*this); // paint may show it at once; the window shows it after the next tick

        for (int i = 0; i < phase.ticks; ++i)
        {
            phase.publish (*this, i);
            tick();
            ASSERT_TRUE (screenIsUpToDate()) << "after tick " << i;
        }
    }
}

TEST_F (PartialRepaint, TheComparisonSeesARepaintThatWasLeftOut)
{
    // The harness itself: drop what one tick invalidated, and the stale window shows.
    publish (10.0f, -12.0f, -12.0f);
    tick();
    ASSERT_FALSE (window->pendingArea().isEmpty());
    window->discardPending();
    EXPECT_FALSE (samePixels (window->image(), window->paintEverything()));
}

struct SteadyCase
{
    const char* what;
    float grDb, inDb, outDb;
    std::function<void (PartialRepaint&)> setUp;
};

class TicksWithoutChange : public PartialRepaint, public ::testing::WithParamInterface<SteadyCase>
{
};

TEST_P (TicksWithoutChange, PaintNothing)
{
    const auto& c = GetParam();
    c.setUp (*this);
    publish (c.grDb, c.inDb, c.outDb);
    settle();

    const int paintsBefore = window->paintCount();
    for (int i = 0; i < 120; ++i)
    {
        tick();
        ASSERT_TRUE (window->pendingArea().isEmpty())
            << "tick " << i << " invalidated " << window->pendingArea().getBounds().toString();
    }
    window->flush();
    EXPECT_EQ (window->paintCount(), paintsBefore);
}

INSTANTIATE_TEST_SUITE_P (
    Editor, TicksWithoutChange,
    ::testing::Values (SteadyCase { "at rest", 0.0f, -100.0f, -100.0f, [] (PartialRepaint&) {} },
                       SteadyCase { "steady signal", 6.0f, -12.0f, -14.5f, [] (PartialRepaint&) {} },
                       SteadyCase { "bypassed with auto release, at 1920", 9.5f, -3.0f, 0.5f,
                                    [] (PartialRepaint& t)
                                    {
                                        t.automate (ids::bypass, 1.0f);
                                        t.automate (ids::autoRelease, 1.0f);
                                        t.editor->setSize (1920, 810);
                                    } }),
    [] (const auto& info)
    {
        juce::String name (info.param.what);
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
    });

TEST_F (PartialRepaint, MovingMetersRepaintOnlyInsideTheMeterSection)
{
    // Logical x from 960 and y from 150 to 500 hold the needle meter and the
    // lamp rows; nothing else changes while only the meters move.
    for (int width : { 1280, 1920 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 1080 / 2560);
        window->flush();
        const float scale = (float) width / 1280.0f;
        const auto meterSection = juce::Rectangle<float> (960.0f, 150.0f, 320.0f, 350.0f) * scale;

        std::mt19937 random (3);
        std::uniform_real_distribution<float> gr (1.0f, 14.0f), level (-40.0f, 2.0f);
        for (int i = 0; i < 60; ++i)
        {
            publish (gr (random), level (random), level (random));
            tick();
            const auto area = window->pendingArea();
            ASSERT_FALSE (area.isEmpty()) << "tick " << i;
            EXPECT_TRUE (meterSection.contains (area.getBounds().toFloat()))
                << "tick " << i << " invalidated " << area.getBounds().toString();
            window->flush();
        }
    }
}
} // namespace
