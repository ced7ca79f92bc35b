// The editor window on the (Xvfb) desktop, driven the way a user drives it:
// mouse events enter through the window's peer exactly as the windowing
// system's do (so JUCE does the hit testing through the panel's scale
// transform, drag tracking and double-click detection), key presses go through
// the peer to the focused component. The host side is observed through an
// AudioProcessorListener, which sees what a plug-in wrapper passes to a host:
// parameter values and change gesture begin/end, in order.
#include <gtest/gtest.h>

#include "ComponentSearch.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"


#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{
namespace ids = vedura::ids;

/** Parameter traffic from the processor to the host, in arrival order. */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        int parameter;
        float value;
    };

    std::vector<Event> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Kind::value, index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::end, index, 0.0f });
    }

    int count (Kind kind) const
    {
        return (int) std::count_if (events.begin(), events.end(), [kind] (const Event& e) { return e.kind == kind; });
    }

    std::set<int> parametersTouched() const
    {
        std::set<int> touched;
        for (const auto& e : events)
            touched.insert (e.parameter);
        return touched;
    }

    /** Every value inside an open gesture, gestures never nested or left open,
        and no value repeated back to back (each one changes the parameter). */
    ::testing::AssertionResult wellFormed (float valueBefore) const
    {
        bool open = false;
        float last = valueBefore;

        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];

            if (e.kind == Kind::begin && open)
                return ::testing::AssertionFailure() << "nested begin at event " << i;
            if (e.kind == Kind::end && ! open)
                return ::testing::AssertionFailure() << "end without begin at event " << i;
            if (e.kind == Kind::value && ! open)
                return ::testing::AssertionFailure() << "value outside a gesture at event " << i;
            if (e.kind == Kind::value && juce::approximatelyEqual (e.value, last))
                return ::testing::AssertionFailure() << "value " << e.value << " sent although unchanged, event " << i;

            if (e.kind == Kind::value)
                last = e.value;
            open = (e.kind == Kind::begin) || (open && e.kind != Kind::end);
        }

        if (open)
            return ::testing::AssertionFailure() << "gesture left open";
        return ::testing::AssertionSuccess();
    }
};

/** One clock for every simulated mouse event of the run, so that clicks of
    different tests (or deliberately separate clicks) never pair into a
    double-click. */
juce::int64 mouseClockMs = juce::Time::currentTimeMillis();

constexpr float windowAspect = 2560.0f / 1080.0f;

class EditorWindowTest : public ::testing::Test
{
public:
    std::unique_ptr<VEDURAAudioProcessor> processor = std::make_unique<VEDURAAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostRecorder host;

protected:
    static void SetUpTestSuite()
    {
        // Park the real X pointer outside every window, so the windowing
        // system never mixes its own crossing events into the simulated ones.
        juce::Desktop::setMousePosition (parkedPointer);
    }

    static constexpr juce::Point<int> parkedPointer { 2555, 1435 };

    void SetUp() override
    {
        processor->addListener (&host);
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        processor->removeListener (&host);
    }

public:
    /** Creates the editor as a host does and puts it on the desktop. */
    void openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VEDURAAudioProcessorEditor*> (editor.get()), nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
    }

    VEDURAAudioProcessorEditor& vedura() { return static_cast<VEDURAAudioProcessorEditor&> (*editor); }

    /** One timer tick, as the 60 Hz timer runs it. */
    void tick() { vedura().timerCallback(); }

    /** Runs the message loop, including the editor's own timer. */
    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }
    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }
    float plain (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    /** Host automation: the host changes a parameter. What it sends is not
        part of what the editor sends back, so the record starts afterwards. */
    void hostSets (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        host.events.clear();
    }

    template <typename ComponentType = juce::Component>
    ComponentType& control (const juce::String& id)
    {
        return findControl<ComponentType> (*editor, id);
    }

    juce::Slider& knob (const char* id) { return control<juce::Slider> (id); }

    /** A point of a control in window coordinates (through the panel's transform). */
    juce::Point<float> windowPoint (juce::Component& c, juce::Point<float> local)
    {
        return editor->getLocalPoint (&c, local);
    }

    juce::Point<float> centreOf (juce::Component& c) { return windowPoint (c, c.getLocalBounds().toFloat().getCentre()); }

    //==============================================================================
    // The mouse, through the window's peer.
    void mouseEvent (juce::Point<float> windowPosition, juce::ModifierKeys mods, juce::ComponentPeer* peer = nullptr)
    {
        mouseClockMs += 10;
        juce::ModifierKeys::currentModifiers = mods; // as the platform layer records it before dispatching
        (peer != nullptr ? peer : editor->getPeer())
            ->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, windowPosition, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                mouseClockMs);
    }

    void moveTo (juce::Point<float> p) { mouseEvent (p, {}); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = {}) { mouseEvent (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier)); }
    void dragTo (juce::Point<float> p) { press (p); }
    void release (juce::Point<float> p) { mouseEvent (p, {}); }

    void click (juce::Point<float> p)
    {
        mouseClockMs += 1000;
        moveTo (p);
        press (p);
        release (p);
    }

    void doubleClick (juce::Point<float> p)
    {
        mouseClockMs += 1000;
        moveTo (p);
        press (p);
        release (p);
        press (p);
        release (p);
    }

    /** Presses at a control's centre and drags through window-pixel offsets
        (positive dy is upwards); optionally keeps the button down. */
    juce::Point<float> drag (juce::Component& c, const std::vector<juce::Point<float>>& offsets, bool letGo = true)
    {
        mouseClockMs += 1000;
        const auto start = centreOf (c);
        moveTo (start);
        press (start);

        auto p = start;
        for (auto offset : offsets)
            dragTo (p = start + juce::Point<float> (offset.x, -offset.y));

        if (letGo)
            release (p);
        return p;
    }

    //==============================================================================
    // The keyboard, through the window's peer to the focused component.
    void focus (juce::Component& c)
    {
        for (int attempt = 0; attempt < 100 && ! c.hasKeyboardFocus (true); ++attempt)
        {
            c.grabKeyboardFocus();
            if (! c.hasKeyboardFocus (true))
                pump (20);
        }
        ASSERT_TRUE (c.hasKeyboardFocus (true)) << "could not focus " << c.getName();
    }

    void pressKey (const juce::KeyPress& key) { editor->getPeer()->handleKeyPress (key); }

    void typeText (const juce::String& text)
    {
        for (auto character : text)
            pressKey (juce::KeyPress (0, {}, character));
    }

    /** Clicks a slider's value box, types the text and presses return. */
    void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
    {
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);

        click (centreOf (*box));
        ASSERT_TRUE (box->isBeingEdited());
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        focus (*box->getCurrentTextEditor());
        typeText (text);
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        for (int attempt = 0; attempt < 100 && box->isBeingEdited(); ++attempt)
            pump (10); // the editor reports return asynchronously
        ASSERT_FALSE (box->isBeingEdited());
    }

    /** Opens a combo box's menu with a click and clicks the item with the given text. */
    void chooseFromMenu (juce::ComboBox& box, const juce::String& itemText)
    {
        click (centreOf (box));

        juce::Component* item = nullptr;
        for (int attempt = 0; attempt < 100 && item == nullptr; ++attempt)
        {
            pump (20);
            item = findMenuItem (itemText);
        }
        ASSERT_NE (item, nullptr) << "no menu item " << itemText;

        // Besides the events it is sent, the menu reads the real pointer on a
        // timer of its own and closes itself (deleting its window) when that
        // pointer is outside it while the process seems to have lost the
        // keyboard focus. Clicking into the menu moves the X focus from the
        // editor's window to the menu's, and for a moment between those two
        // focus events the process counts as in the background: with the real
        // pointer parked, a timer firing then closed the menu under the
        // simulated click. So the real pointer goes over the item, where a
        // user's would be, and back to its parking place afterwards.
        {
            const auto onScreen = item->localPointToGlobal (item->getLocalBounds().getCentre());
            const juce::Component::SafePointer<juce::Component> menu (item->getTopLevelComponent());
            const auto inMenu = menu->getLocalPoint (nullptr, onScreen).toFloat();
            juce::Desktop::setMousePosition (onScreen);
            const juce::ScopeGuard parkPointer { [] { juce::Desktop::setMousePosition (parkedPointer); } };

            // The menu ignores a release within 250 ms of opening, as it does
            // for a real user. Press and release follow each other without a
            // pause, so the real (buttonless) pointer events of the move above
            // can reach the menu only before the press or after the release.
            mouseClockMs += 1000;
            mouseEvent (inMenu, {}, menu->getPeer());
            pump (300);
            ASSERT_NE (menu, nullptr) << "the menu closed before its item was clicked";
            mouseEvent (inMenu, juce::ModifierKeys::leftButtonModifier, menu->getPeer());
            ASSERT_NE (menu, nullptr) << "the menu closed on the press";
            mouseEvent (inMenu, {}, menu->getPeer());

            for (int attempt = 0; attempt < 100 && box.isPopupActive(); ++attempt)
                pump (20);
        } // pointer parked again: the pump below takes in its crossing events
        ASSERT_FALSE (box.isPopupActive());
        pump (50); // the box reports its new selection asynchronously
    }

    juce::Component* findMenuItem (const juce::String& text)
    {
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
        {
            if (auto* handler = c.getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                    return &c;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return nullptr;
        };

        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != editor.get() && window->isVisible())
                if (auto* found = find (*window))
                    return found;
        return nullptr;
    }
};

//==============================================================================
using EditorGeometry = EditorWindowTest;

TEST_F (EditorGeometry, OpensAt1280x540ResizableBetweenLimitsAtTheArtworkAspect)
{
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 405);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 810);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), (double) windowAspect);
}

TEST_F (EditorGeometry, DraggingTheCornerKeepsTheAspectAndStopsAtTheLimits)
{
    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
            corner = c;
    ASSERT_NE (corner, nullptr);

    const struct { float dx, dy; int width, height; } cases[] = {
        { 2000.0f, 2000.0f, 1920, 810 },
        { -2000.0f, -2000.0f, 960, 405 },
        { 320.0f, 135.0f, 1600, 675 },
        { 100.0f, 0.0f, 0, 0 },  // 0: only the aspect and limits are checked
        { 0.0f, -60.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        editor->setSize (1280, 540);
        drag (*corner, { { c.dx * 0.5f, -c.dy * 0.5f }, { c.dx, -c.dy } });

        const int w = editor->getWidth(), h = editor->getHeight();
        if (c.width != 0)
        {
            EXPECT_EQ (w, c.width) << c.dx << ", " << c.dy;
            EXPECT_EQ (h, c.height) << c.dx << ", " << c.dy;
        }
        EXPECT_NEAR ((float) w / windowAspect, (float) h, 1.0f) << w << " x " << h;
        EXPECT_TRUE (w >= 960 && w <= 1920 && h >= 405 && h <= 810) << w << " x " << h;
    }
}

struct ControlPlacement
{
    const char* id;
    juce::Rectangle<int> bounds;
};

const ControlPlacement placements[] = {
    { ids::threshold, { 54, 186, 152, 200 } },
    { ids::ratio, { 238, 186, 152, 200 } },
    { ids::attack, { 422, 186, 152, 200 } },
    { ids::release, { 606, 186, 152, 200 } },
    { ids::makeup, { 790, 186, 152, 200 } },
    { ids::autoRelease, { 615, 390, 134, 23 } },
    { ids::bypass, { 1064, 55, 145, 31 } },
    { ids::scHpf, { 72, 457, 133, 29 } },
    { ids::mix, { 231, 456, 157, 31 } },
    { ids::quality, { 421, 457, 150, 29 } },
    { ids::noise, { 609, 457, 137, 29 } },
    { ids::externalSc, { 772, 457, 157, 29 } },
};

TEST_F (EditorGeometry, ControlsKeepTheirLogicalBoundsAtEverySize)
{
    for (int width : { 1280, 960, 1920 })
    {
        editor->setSize (width, juce::roundToInt ((float) width / windowAspect));

        for (const auto& placement : placements)
        {
            auto& c = control (placement.id);
            EXPECT_EQ (c.getBounds(), placement.bounds) << placement.id << " at width " << width;
            EXPECT_TRUE (c.isVisible()) << placement.id;
        }
    }
}

TEST_F (EditorGeometry, At1920WideAClickAtOneAndAHalfTimesALogicalCentreHitsThatControl)
{
    editor->setSize (1920, 810);
    ASSERT_EQ (editor->getHeight(), 810);

    for (const auto& placement : placements)
    {
        auto& c = control (placement.id);
        const auto scaledCentre = placement.bounds.toFloat().getCentre() * 1.5f;
        auto* hit = editor->getComponentAt (scaledCentre);
        EXPECT_TRUE (hit == &c || c.isParentOf (hit)) << placement.id << " hit "
                                                       << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
    }

    // And a real click there reaches the control.
    click (juce::Rectangle<float> (609, 457, 137, 29).getCentre() * 1.5f);
    EXPECT_EQ (plain (ids::noise), 1.0f);
    EXPECT_TRUE (control<juce::Button> (ids::noise).getToggleState());
}

TEST_F (EditorGeometry, ComboBoxesListTheirChoicesInParameterOrder)
{
    const struct { const char* id; juce::StringArray items; } cases[] = {
        { ids::scHpf, { "Off", "30 Hz", "60 Hz", "90 Hz", "120 Hz", "180 Hz" } },
        { ids::quality, { "Studio", "Master", "Render" } },
    };
    for (const auto& c : cases)
    {
        auto& box = control<juce::ComboBox> (c.id);
        ASSERT_EQ (box.getNumItems(), c.items.size()) << c.id;
        ASSERT_EQ (box.getNumItems(), dynamic_cast<juce::AudioParameterChoice&> (parameter (c.id)).choices.size());
        for (int i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), c.items[i]) << c.id;
            EXPECT_EQ (box.getItemId (i), i + 1) << c.id;
        }
    }
}

//==============================================================================
using EditorGestures = EditorWindowTest;

struct Interaction
{
    const char* name;
    const char* id;                  // the only parameter that may be touched
    float plainBefore;               // set by the host (and pulled by a tick) first
    std::function<void (EditorWindowTest&)> act;
    float plainAfter;
    int gestures;                    // begin/end pairs the host sees
    int minValues, maxValues;        // value notifications
};

void dragKnobUp (EditorWindowTest& t, const char* id, std::vector<float> dys)
{
    std::vector<juce::Point<float>> offsets;
    for (auto dy : dys)
        offsets.push_back ({ 0.0f, dy });
    t.drag (t.knob (id), offsets);
}

void arrowKey (EditorWindowTest& t, const char* id, int keyCode)
{
    t.focus (t.knob (id));
    t.pressKey (juce::KeyPress (keyCode));
}

const Interaction interactions[] = {
    { "drag threshold up 60 px, with pauses and a step back",
      ids::threshold, -12.0f,
      [] (EditorWindowTest& t) { dragKnobUp (t, ids::threshold, { 0, 10, 10, 10, 30, 25, 60, 60, 60 }); },
      -12.0f + 52.0f * 60.0f / 210.0f, 1, 4, 4 },
    { "drag ratio up 120 px in 10 px steps: one step to 10:1",
      ids::ratio, 1.0f,
      [] (EditorWindowTest& t) { dragKnobUp (t, ids::ratio, { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120 }); },
      2.0f, 1, 1, 1 },
    { "press on a knob and let go without moving",
      ids::makeup, 6.0f,
      [] (EditorWindowTest& t) { dragKnobUp (t, ids::makeup, {}); },
      6.0f, 1, 0, 0 },
    { "arrow up on the focused threshold knob",
      ids::threshold, -12.0f,
      [] (EditorWindowTest& t) { arrowKey (t, ids::threshold, juce::KeyPress::upKey); },
      -11.99f, 1, 1, 1 },
    { "arrow down on the focused attack knob",
      ids::attack, 4.0f,
      [] (EditorWindowTest& t) { arrowKey (t, ids::attack, juce::KeyPress::downKey); },
      3.0f, 1, 1, 1 },
    // A double-click is two clicks and then JUCE's double-click call: each
    // press opens and each release closes a drag gesture (empty on a knob; on
    // the mix slider the first press jumps to the pointer), and the reset comes
    // in a gesture of its own.
    { "double-click threshold restores -12 dBFS",
      ids::threshold, 3.5f,
      [] (EditorWindowTest& t) { t.doubleClick (t.centreOf (t.knob (ids::threshold))); },
      -12.0f, 3, 1, 1 },
    { "double-click the mix slider restores 100 %",
      ids::mix, 37.5f,
      [] (EditorWindowTest& t) { t.doubleClick (t.centreOf (t.knob (ids::mix))); },
      100.0f, 3, 2, 2 },
    { "click BYPASS",
      ids::bypass, 0.0f,
      [] (EditorWindowTest& t) { t.click (t.centreOf (t.control (ids::bypass))); },
      1.0f, 1, 1, 1 },
    { "click ANALOG NOISE off",
      ids::noise, 1.0f,
      [] (EditorWindowTest& t) { t.click (t.centreOf (t.control (ids::noise))); },
      0.0f, 1, 1, 1 },
    { "choose Render in the quality menu",
      ids::quality, 1.0f,
      [] (EditorWindowTest& t) { t.chooseFromMenu (t.control<juce::ComboBox> (ids::quality), "Render"); },
      2.0f, 1, 1, 1 },
    { "choose 120 Hz in the sidechain filter menu",
      ids::scHpf, 0.0f,
      [] (EditorWindowTest& t) { t.chooseFromMenu (t.control<juce::ComboBox> (ids::scHpf), "120 Hz"); },
      4.0f, 1, 1, 1 },
};

TEST_F (EditorGestures, EachInteractionReachesTheHostInsideBalancedGesturesWithOnlyChangedValues)
{
    for (const auto& interaction : interactions)
    {
        SCOPED_TRACE (interaction.name);
        hostSets (interaction.id, interaction.plainBefore);
        tick();
        const float normalisedBefore = parameter (interaction.id).getValue();

        interaction.act (*this);

        EXPECT_NEAR (plain (interaction.id), interaction.plainAfter, 0.006f);
        EXPECT_TRUE (host.wellFormed (normalisedBefore));
        EXPECT_EQ (host.count (HostRecorder::Kind::begin), interaction.gestures);
        EXPECT_EQ (host.count (HostRecorder::Kind::end), interaction.gestures);
        EXPECT_GE (host.count (HostRecorder::Kind::value), interaction.minValues);
        EXPECT_LE (host.count (HostRecorder::Kind::value), interaction.maxValues);
        if (! host.events.empty())
        {
            EXPECT_EQ (host.parametersTouched(), std::set<int> { indexOf (interaction.id) });
        }

        // The next tick finds nothing unsent and echoes nothing.
        host.events.clear();
        tick();
        EXPECT_TRUE (host.events.empty());
    }
}

TEST_F (EditorGestures, AClickOrChoiceThatChangesNothingOpensNoGesture)
{
    // The host has just set the value the user picks; the controls have not
    // had their tick yet, so they still show the old one. (No tick runs here:
    // what the controls show afterwards comes from the user's action.)
    vedura().stopTimer();
    hostSets (ids::bypass, 1.0f);
    ASSERT_FALSE (control<juce::Button> (ids::bypass).getToggleState());
    click (centreOf (control (ids::bypass)));
    EXPECT_TRUE (control<juce::Button> (ids::bypass).getToggleState());
    EXPECT_TRUE (host.events.empty());

    hostSets (ids::quality, 0.0f);
    ASSERT_EQ (control<juce::ComboBox> (ids::quality).getText(), "Master");
    chooseFromMenu (control<juce::ComboBox> (ids::quality), "Studio");
    EXPECT_EQ (control<juce::ComboBox> (ids::quality).getText(), "Studio");
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorGestures, ClosingTheWindowMidDragClosesTheGestureWithTheLastDraggedValue)
{
    drag (knob (ids::threshold), { { 0, 20 }, { 0, 42 } }, false);
    const float dragged = plain (ids::threshold);
    EXPECT_NEAR (dragged, -12.0f + 52.0f * 42.0f / 210.0f, 0.006f);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 0);

    editor.reset();

    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_EQ (plain (ids::threshold), dragged);
    EXPECT_EQ (host.count (HostRecorder::Kind::begin), 1);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 1);
    EXPECT_TRUE (host.wellFormed (parameter (ids::threshold).convertTo0to1 (-12.0f)));

    // Nothing of the editor is left to call back: automation and a running
    // message loop produce no further traffic.
    host.events.clear();
    auto& p = parameter (ids::threshold);
    p.setValueNotifyingHost (0.25f);
    pump (100);
    ASSERT_EQ (host.events.size(), 1u);
    EXPECT_EQ (host.events[0].kind, HostRecorder::Kind::value);
}

//==============================================================================
using EditorTextEntry = EditorWindowTest;

TEST_F (EditorTextEntry, ValueBoxesShowTheirTexts)
{
    hostSets (ids::mix, 37.5f);
    tick();

    const struct { const char* id; const char* text; } cases[] = {
        { ids::threshold, "-12.0 dBFS" },
        { ids::ratio, "4:1" },
        { ids::attack, "10 ms" },
        { ids::release, "0.3 s" },
        { ids::makeup, "0.0 dB" },
        { ids::mix, "37.5 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (knob (c.id).getTextFromValue (knob (c.id).getValue()), c.text) << c.id;
}

TEST_F (EditorTextEntry, TypedTextSetsTheParameterInOneGesture)
{
    const struct { const char* id; const char* typed; float plain; const char* shown; } cases[] = {
        { ids::threshold, "-18", -18.0f, "-18.0 dBFS" },
        { ids::threshold, "-18 dBFS", -18.0f, "-18.0 dBFS" },
        { ids::threshold, "+3.456", 3.46f, "3.5 dBFS" },
        { ids::makeup, "7.26 dB", 7.26f, "7.3 dB" },
        { ids::mix, "30", 30.0f, "30 %" },
        { ids::mix, "30 %", 30.0f, "30 %" },
        { ids::ratio, "10:1", 2.0f, "10:1" },
        { ids::ratio, "2:1", 0.0f, "2:1" },
        { ids::attack, "0.3 ms", 1.0f, "0.3 ms" },
        { ids::release, "1.2 s", 3.0f, "1.2 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        hostSets (c.id, parameter (c.id).convertFrom0to1 (parameter (c.id).getDefaultValue()));
        tick();
        const float before = parameter (c.id).getValue();

        typeIntoValueBox (knob (c.id), c.typed);

        EXPECT_NEAR (plain (c.id), c.plain, 1.0e-4f);
        EXPECT_EQ (knob (c.id).getTextFromValue (knob (c.id).getValue()), c.shown);
        EXPECT_TRUE (host.wellFormed (before));
        EXPECT_EQ (host.count (HostRecorder::Kind::begin), 1);
        EXPECT_EQ (host.count (HostRecorder::Kind::value), 1);
    }
}

//==============================================================================
using EditorAutomation = EditorWindowTest;

TEST_F (EditorAutomation, HostChangesAppearWithinOneTickAndAreNotEchoed)
{
    hostSets (ids::ratio, 2.0f);
    EXPECT_EQ (knob (ids::ratio).getValue(), 1.0); // not before the tick
    tick();
    EXPECT_EQ (knob (ids::ratio).getValue(), 2.0);
    EXPECT_EQ (knob (ids::ratio).getTextFromValue (knob (ids::ratio).getValue()), "10:1");

    hostSets (ids::quality, 0.0f);
    tick();
    EXPECT_EQ (control<juce::ComboBox> (ids::quality).getText(), "Studio");

    hostSets (ids::scHpf, 5.0f);
    hostSets (ids::threshold, -33.33f);
    hostSets (ids::noise, 1.0f);
    tick();
    EXPECT_EQ (control<juce::ComboBox> (ids::scHpf).getText(), "180 Hz");
    EXPECT_NEAR (knob (ids::threshold).getValue(), -33.33, 1.0e-4);
    EXPECT_TRUE (control<juce::Button> (ids::noise).getToggleState());

    // Automation on consecutive ticks: each tick shows the newest value and
    // never sends back the one it showed before.
    for (float value : { -5.0f, -6.5f, 12.0f })
    {
        hostSets (ids::threshold, value);
        tick();
        EXPECT_NEAR (knob (ids::threshold).getValue(), value, 1.0e-4) << value;
        EXPECT_NEAR (plain (ids::threshold), value, 1.0e-4f) << value;
    }
    for (float index : { 2.0f, 1.0f, 0.0f })
    {
        hostSets (ids::quality, index);
        tick();
        EXPECT_EQ (control<juce::ComboBox> (ids::quality).getSelectedItemIndex(), (int) index);
        EXPECT_EQ (plain (ids::quality), index);
    }

    tick();
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorAutomation, AutomationDoesNotMoveAKnobWhileItIsDragged)
{
    const auto held = drag (knob (ids::threshold), { { 0, 21 } }, false);
    const double dragged = knob (ids::threshold).getValue();
    EXPECT_NEAR (dragged, -12.0 + 52.0 * 21.0 / 210.0, 0.006);

    hostSets (ids::threshold, -30.0f);
    tick();
    EXPECT_EQ (knob (ids::threshold).getValue(), dragged);
    EXPECT_TRUE (host.events.empty());

    // Letting go commits the knob's value over the automation and closes the gesture.
    release (held);
    EXPECT_NEAR (plain (ids::threshold), (float) dragged, 1.0e-4f);
    EXPECT_EQ (host.count (HostRecorder::Kind::value), 1);
    EXPECT_EQ (host.count (HostRecorder::Kind::end), 1);

    // Once released, automation moves it again at the next tick.
    hostSets (ids::threshold, -30.0f);
    tick();
    EXPECT_NEAR (knob (ids::threshold).getValue(), -30.0, 1.0e-4);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorAutomation, NonFiniteRawValuesLeaveTheControlsAlone)
{
    hostSets (ids::threshold, -20.0f);
    tick();
    processor->parameters.getRawParameterValue (ids::threshold)->store (std::numeric_limits<float>::quiet_NaN());
    processor->parameters.getRawParameterValue (ids::quality)->store (std::numeric_limits<float>::infinity());
    processor->parameters.getRawParameterValue (ids::bypass)->store (std::numeric_limits<float>::quiet_NaN());
    tick();

    EXPECT_NEAR (knob (ids::threshold).getValue(), -20.0, 1.0e-4);
    EXPECT_EQ (control<juce::ComboBox> (ids::quality).getText(), "Master");
    EXPECT_FALSE (control<juce::Button> (ids::bypass).getToggleState());
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorAutomation, AutoReleaseDisablesTheReleaseKnobAtOnceByClickAndAtTheNextTickByAutomation)
{
    auto& autoRelease = control<juce::Button> (ids::autoRelease);
    ASSERT_TRUE (knob (ids::release).isEnabled());

    click (centreOf (autoRelease));
    EXPECT_TRUE (autoRelease.getToggleState());
    EXPECT_FALSE (knob (ids::release).isEnabled());
    EXPECT_EQ (plain (ids::autoRelease), 1.0f);

    click (centreOf (autoRelease));
    EXPECT_TRUE (knob (ids::release).isEnabled());

    hostSets (ids::autoRelease, 1.0f);
    EXPECT_TRUE (knob (ids::release).isEnabled());
    tick();
    EXPECT_FALSE (knob (ids::release).isEnabled());
    EXPECT_TRUE (autoRelease.getToggleState());

    hostSets (ids::autoRelease, 0.0f);
    tick();
    EXPECT_TRUE (knob (ids::release).isEnabled());
}

//==============================================================================
using EditorLifecycle = EditorWindowTest;

TEST_F (EditorLifecycle, ReopeningShowsTheCurrentValuesBeforeTheFirstTick)
{
    editor.reset();
    hostSets (ids::threshold, -20.5f);
    hostSets (ids::ratio, 2.0f);
    hostSets (ids::mix, 40.0f);
    hostSets (ids::quality, 0.0f);
    hostSets (ids::scHpf, 3.0f);
    hostSets (ids::autoRelease, 1.0f);
    hostSets (ids::externalSc, 1.0f);

    openEditor();

    EXPECT_NEAR (knob (ids::threshold).getValue(), -20.5, 1.0e-4);
    EXPECT_EQ (knob (ids::ratio).getValue(), 2.0);
    EXPECT_NEAR (knob (ids::mix).getValue(), 40.0, 1.0e-4);
    EXPECT_EQ (control<juce::ComboBox> (ids::quality).getText(), "Studio");
    EXPECT_EQ (control<juce::ComboBox> (ids::scHpf).getText(), "90 Hz");
    EXPECT_TRUE (control<juce::Button> (ids::autoRelease).getToggleState());
    EXPECT_TRUE (control<juce::Button> (ids::externalSc).getToggleState());
    EXPECT_FALSE (control<juce::Button> (ids::bypass).getToggleState());
    EXPECT_FALSE (knob (ids::release).isEnabled());
    EXPECT_TRUE (host.events.empty());
}

TEST_F (EditorLifecycle, KnobsAreConfiguredForTheirSweepDragAndFocus)
{
    for (const char* id : { ids::threshold, ids::ratio, ids::attack, ids::release, ids::makeup })
    {
        auto& k = knob (id);
        const auto rotary = k.getRotaryParameters();
        EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << id;
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi) << id;
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi) << id;
        EXPECT_TRUE (rotary.stopAtEnd) << id;
        EXPECT_EQ (k.getMouseDragSensitivity(), 210) << id;
        EXPECT_TRUE (k.getWantsKeyboardFocus()) << id;
        EXPECT_EQ (k.getTitle(), juce::String (id).toUpperCase()) << id;
        const auto range = parameter (id).getNormalisableRange();
        EXPECT_EQ (k.getMinimum(), (double) range.start) << id;
        EXPECT_EQ (k.getMaximum(), (double) range.end) << id;
        EXPECT_EQ (k.getInterval(), (double) range.interval) << id;
    }
}
} // namespace

