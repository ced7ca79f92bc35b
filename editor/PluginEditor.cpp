/*
 * Builds the plug-in window's twelve controls, ties each to one parameter through a binding
 * record, and keeps both sides in step on a 60 Hz timer. Value callbacks write to the parameter
 * through setParameterFromPlainValue. Each write gets its own change gesture unless a slider drag
 * already holds one open between onDragStart and onDragEnd. Each tick first runs syncControls,
 * which sends control changes not yet sent and then pulls every parameter back into its control
 * without notifications; advanceDisplay then steps the needle and the two level meters and
 * repaints. The bindings hold raw pointers to the editor's controls and the processor's
 * parameters, so the destructor closes open gestures and clears every callback before the members
 * go.
 */
#include "PluginEditor.h"

#include "Ballistics.h"
#include "PanelStyle.h"
#include "ParameterTable.h"
#include "VeduraBinaryData.h"

namespace
{
namespace ids = vedura::ids;

// Knob bounds in the panel's logical units; resized centres each knob on knobCentreX, so the first
// knob spans x 54 to 206 (130 - 76 to 130 + 76).
constexpr int knobTop = 186, knobWidth = 152, knobHeight = 200;

// Index i here matches knobs[i], knobTooltips[i] and sliderBindings[i], and releaseKnob and the
// threshold and makeup text overrides (knobs[0], knobs[4]) depend on this order.
const char* const knobIds[] = { ids::threshold, ids::ratio, ids::attack, ids::release, ids::makeup };

const char* const knobTooltips[] = {
    "Threshold in dBFS. Drag vertically; Shift-drag for fine adjustment. Double-click restores the default.",
    "Compression ratio: 2:1, 4:1 or 10:1. The control law and knee change with ratio.",
    "Attack network: 0.1, 0.3, 1, 3, 10 or 30 ms. These are nominal circuit selections.",
    "Manual release: 0.1, 0.3, 0.6 or 1.2 seconds. AUTO RELEASE selects the program-dependent network.",
    "Makeup gain in dB, applied through the modelled output path."
};

// Index of the release knob in knobs; syncControls disables it while AUTO RELEASE is on.
constexpr int releaseKnob = 3;

/** Writes a plain value to a parameter if it changes the normalised value (after
    snapping to the parameter's grid), optionally inside its own change gesture.
    The only place the editor writes a parameter outside an open drag gesture. */
void setParameterFromPlainValue (juce::RangedAudioParameter& parameter, float plainValue, bool wrapInGesture)
{
    // Comparing in normalised space means a plain value that snaps to the current grid point
    // writes nothing and opens no gesture.
    const float normalised = parameter.convertTo0to1 (plainValue);

    if (juce::approximatelyEqual (normalised, parameter.getValue()))
        return;

    // Callers inside an open drag pass false, so the value lands in the drag's gesture rather than
    // in a second one.
    if (wrapInGesture)
        parameter.beginChangeGesture();

    parameter.setValueNotifyingHost (normalised);

    if (wrapInGesture)
        parameter.endChangeGesture();
}

/** The item of an n-item box that stands for a normalised value: item i is i / (n - 1). */
int comboIndexForNormalised (int numItems, float normalised)
{
    // Example: a 3-item box at normalised 0.5 gives round (2 x 0.5) = item 1; a 1-item box always
    // gives item 0.
    return juce::roundToInt ((float) (numItems - 1) * normalised);
}

/** A double-precision slider range that maps exactly like the parameter's float
    range, so the slider moves over the parameter's plain values only. */
juce::NormalisableRange<double> sliderRangeFor (const juce::RangedAudioParameter& parameter)
{
    // Captured by value in each lambda below, so the slider's range carries its own copy of the
    // parameter's mapping.
    const auto floatRange = parameter.getNormalisableRange();

    // The lambdas ignore the start and end arguments and defer to the float range, so conversion
    // and snapping round through float exactly as the parameter does.
    juce::NormalisableRange<double> range (
        (double) floatRange.start, (double) floatRange.end,
        [floatRange] (double, double, double proportion) { return (double) floatRange.convertFrom0to1 ((float) proportion); },
        [floatRange] (double, double, double value) { return (double) floatRange.convertTo0to1 ((float) value); },
        [floatRange] (double, double, double value) { return (double) floatRange.snapToLegalValue ((float) value); });

    // The lambdas already do the mapping; these fields are kept equal to the float range's so
    // anything reading them directly sees the same values.
    range.interval = (double) floatRange.interval;
    range.skew = (double) floatRange.skew;
    range.symmetricSkew = floatRange.symmetricSkew;
    return range;
}

/** A choice parameter's values as its selector lists them. */
juce::StringArray panelTexts (const vedura::parameters::Parameter& parameter)
{
    juce::StringArray texts;
    // Item order follows parameter.choices, which is the order the i / (n - 1) mapping of the
    // combo bindings assumes.
    for (const auto& choice : parameter.choices)
        texts.add (juce::String::fromUTF8 (choice.panelText));
    return texts;
}

juce::String textWithOneDecimal (double value, const char* unit)
{
    // Example: 12 with " dB" gives "12.0 dB".
    return juce::String (value, 1) + unit;
}
} // namespace

//==============================================================================
VEDURAAudioProcessorEditor::VEDURAAudioProcessorEditor (VEDURAAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // The controls take this look-and-feel through the component tree; the destructor detaches it
    // again.
    setLookAndFeel (&hardwareLookAndFeel);
    // Declared opaque, so nothing behind the editor is drawn first and its paint must cover every
    // pixel.
    setOpaque (true);

    // Data that does not decode leaves fasciaImage invalid rather than failing the constructor.
    fasciaImage = juce::ImageCache::getFromMemory (VeduraBinaryData::ved_ura_fascia_png,
                                                   VeduraBinaryData::ved_ura_fascia_pngSize);

    addAndMakeVisible (panelContent);
    // The container ignores clicks itself but lets them through to its children, the controls.
    panelContent.setInterceptsMouseClicks (false, true);

    constexpr float pi = juce::MathConstants<float>::pi;

    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto& knob = knobs[(size_t) i];
        panelContent.addAndMakeVisible (knob);
        knob.setName (knobIds[i]);
        knob.setTitle (juce::String (knobIds[i]).toUpperCase());
        knob.setTooltip (knobTooltips[i]);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Angles run clockwise from twelve o'clock: 1.25 pi to 2.75 pi is a 270-degree sweep with
        // the gap at the bottom, stopping at both ends.
        knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 136, 27);
        // A 210-pixel drag covers the whole range.
        knob.setMouseDragSensitivity (210);
        // Holding Shift swaps into velocity mode at 0.25 sensitivity, giving the fine adjustment
        // the tooltip describes.
        knob.setVelocityModeParameters (0.25, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
        knob.setWantsKeyboardFocus (true);
        knob.setPopupDisplayEnabled (false, false, this, 2000);
        // bindSlider installs the range and the parameter's own text functions, so the threshold
        // and makeup overrides must come after this loop or they would be overwritten.
        bindSlider (knob, knobIds[i], i);
    }

    // Threshold and makeup show one decimal and their unit, and read the
    // leading number of whatever is typed (a trailing unit is ignored).
    auto& threshold = knobs[0];
    threshold.textFromValueFunction = [] (double value) { return textWithOneDecimal (value, " dBFS"); };
    threshold.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
    auto& makeup = knobs[4];
    makeup.textFromValueFunction = [] (double value) { return textWithOneDecimal (value, " dB"); };
    makeup.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };

    // Re-renders each text box with the functions now installed; bindSlider set the values before
    // the overrides existed.
    for (auto& knob : knobs)
        knob.updateText();

    panelContent.addAndMakeVisible (mixSlider);
    mixSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 47, 26);
    mixSlider.setTextValueSuffix (" %");
    mixSlider.setName ("Parallel blend");
    mixSlider.setTooltip ("Parallel blend. 100% is the complete compressed analog path; 0% is the latency-aligned dry input.");
    bindSlider (mixSlider, ids::mix, 5);
    // The slider strips its " %" suffix before parsing and appends it after formatting.
    mixSlider.textFromValueFunction = [] (double value) { return juce::String (value, 0); };
    mixSlider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
    mixSlider.updateText();
    // Replaces the double-click value bindSlider took from the parameter's default with 100 %.
    mixSlider.setDoubleClickReturnValue (true, 100.0);

    panelContent.addAndMakeVisible (scHpfBox);
    panelContent.addAndMakeVisible (qualityBox);
    // Items are numbered from ID 1, but the bindings work with item indices only.
    scHpfBox.addItemList (panelTexts (vedura::parameters::table[vedura::parameters::scHpf]), 1);
    qualityBox.addItemList (panelTexts (vedura::parameters::table[vedura::parameters::quality]), 1);
    scHpfBox.setName ("Sidechain high-pass filter");
    qualityBox.setName ("Processing quality");
    scHpfBox.setTooltip ("Filters the detector feed only. Higher settings reduce bass-driven gain reduction.");
    qualityBox.setTooltip ("Studio: 2x. Master: 4x. Render: 32x nonlinear oversampling for offline mastering. "
                           "Higher modes spend more CPU; latency stays constant.");
    // The last argument picks the comboBindings slot: 0 for scHpf, 1 for quality.
    bindCombo (scHpfBox, ids::scHpf, 0);
    bindCombo (qualityBox, ids::quality, 1);

    // Both arrays must follow buttonBindings' slot order: autoRelease, bypass, noise, externalSc.
    juce::TextButton* const buttons[] = { &autoReleaseButton, &bypassButton, &noiseButton, &externalScButton };
    const char* const buttonIds[] = { ids::autoRelease, ids::bypass, ids::noise, ids::externalSc };

    for (int i = 0; i < 4; ++i)
    {
        panelContent.addAndMakeVisible (*buttons[i]);
        // A click flips the toggle before onClick runs, and onClick reads that new state.
        buttons[i]->setClickingTogglesState (true);
        buttons[i]->setName (buttonIds[i]);
        bindButton (*buttons[i], buttonIds[i], i);
    }

    autoReleaseButton.setTooltip ("Two interacting storage time constants: short transients recover quickly; "
                                  "sustained reduction charges the slow recovery network.");
    bypassButton.setTooltip ("Latency-compensated bypass. Amber means bypass is active.");
    noiseButton.setTooltip ("Enable the model's analog noise contribution. "
                            "Off leaves the deterministic nonlinear signal path active.");
    externalScButton.setTooltip ("Use the host's external stereo sidechain input. "
                                 "Connect a sidechain signal in the host before enabling.");

    // Runs once every binding exists, so the release knob's enabled state matches AUTO RELEASE
    // from the first paint.
    syncControls();

    setResizable (true, true);
    // Limits are 0.75x to 1.5x of the 1280 x 540 panel; 2560 / 1080 equals 1280 / 540, about 2.37,
    // so the width alone fixes the scale.
    setResizeLimits (960, 405, 1920, 810);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio ((double) (2560.0f / 1080.0f));
    setSize (panelWidth, panelHeight);
    // Taken after setSize so the first tick's comparison starts from what the first full paint
    // shows, not from a default display.
    shownDisplay = currentDisplay();

    // Seeds the tick clock so the first tick's dt measures from construction rather than from
    // zero.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (60);
}

VEDURAAudioProcessorEditor::~VEDURAAudioProcessorEditor()
{
    // Stopped first so no tick touches bindings during teardown.
    stopTimer();

    // A window closed in the middle of a drag still leaves the host with the
    // last value and a closed gesture; then no control may call back into this
    // editor while its members are torn down.
    for (int i = 0; i < (int) sliderBindings.size(); ++i)
    {
        auto& binding = sliderBindings[(size_t) i];

        if (binding.gestureActive)
            closeSliderGesture (i);

        if (binding.slider != nullptr)
        {
            binding.slider->onDragStart = nullptr;
            binding.slider->onValueChange = nullptr;
            binding.slider->onDragEnd = nullptr;
        }
    }

    for (auto& binding : buttonBindings)
        if (binding.button != nullptr)
            binding.button->onClick = nullptr;

    for (auto& binding : comboBindings)
        if (binding.box != nullptr)
            binding.box->onChange = nullptr;

    // Detaches the member look-and-feel before the members are destroyed, so no component still
    // refers to it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void VEDURAAudioProcessorEditor::resized()
{
    // Example: a 1920-pixel-wide window gives scale 1.5, and the fixed aspect ratio keeps the
    // height at 810, so one factor fits both axes.
    const float scale = (float) getWidth() / (float) panelWidth;
    // The bounds stay logical; only the transform follows the window, so the positions below never
    // change with window size.
    panelContent.setBounds (0, 0, panelWidth, panelHeight);
    panelContent.setTransform (juce::AffineTransform::scale (scale));

    for (int i = 0; i < (int) knobs.size(); ++i)
        knobs[(size_t) i].setBounds ((int) knobCentreX[i] - knobWidth / 2, knobTop, knobWidth, knobHeight);

    autoReleaseButton.setBounds (615, 390, 134, 23);
    bypassButton.setBounds (1064, 55, 145, 31);
    scHpfBox.setBounds (72, 457, 133, 29);
    mixSlider.setBounds (231, 456, 157, 31);
    qualityBox.setBounds (421, 457, 150, 29);
    noiseButton.setBounds (609, 457, 137, 29);
    externalScButton.setBounds (772, 457, 157, 29);
}

void VEDURAAudioProcessorEditor::timerCallback()
{
    // Goes through the test hook so tests replay exactly what the timer runs.
    tickForTesting (juce::Time::getMillisecondCounterHiRes());
}

void VEDURAAudioProcessorEditor::tickForTesting (double nowMs)
{
    // Controls are reconciled first, so the display compared this tick already includes the bypass
    // state and knob enablement just pulled in.
    syncControls();
    advanceDisplay (nowMs);
}

void VEDURAAudioProcessorEditor::advanceDisplay (double now)
{
    namespace ballistics = vedura::ballistics;

    // Seconds since the previous tick from tickSeconds; both the needle and the meters step by
    // this dt, so a late tick moves them further.
    const float dt = ballistics::tickSeconds (now, lastTickMs);
    lastTickMs = now;

    // The needle carries position and velocity from tick to tick; the processor's gain reduction
    // is loaded once, giving one consistent value for this step.
    const auto needle = ballistics::stepNeedle ({ grNeedleDb, grNeedleVelocity },
                                                processorRef.gainReductionDb.load(), dt);
    grNeedleDb = needle.positionDb;
    grNeedleVelocity = needle.velocityDbPerSecond;

    const float inputs[] = { processorRef.inputLevelDb.load(), processorRef.outputLevelDb.load() };

    // Slot 0 is IN and 1 is OUT, matching inputs[]; each meter keeps its own peak-hold deadline on
    // the tick clock, which is why now is passed along with dt.
    for (size_t m = 0; m < 2; ++m)
    {
        const auto meter = ballistics::advanceMeter ({ meterLevelDb[m], meterPeakDb[m], peakHoldUntilMs[m] },
                                                     inputs[m], dt, now);
        meterLevelDb[m] = meter.levelDb;
        meterPeakDb[m] = meter.peakDb;
        peakHoldUntilMs[m] = meter.peakHoldUntilMs;
    }

    // The whole-repaint baseline still refreshes shownDisplay, so switching back to change
    // tracking compares against what was just painted.
    if (wholeRepaintEachTick)
    {
        repaint();
        shownDisplay = currentDisplay();
    }
    else
    {
        repaintChangedAreas();
    }
}

void VEDURAAudioProcessorEditor::setWholeRepaintForTesting (bool shouldRepaintWholeEditor)
{
    wholeRepaintEachTick = shouldRepaintWholeEditor;
    // A full repaint right away so the next paint is complete whichever mode was chosen.
    repaint();
}

void VEDURAAudioProcessorEditor::setMeterDisplayForTesting (float needleDb, float inLevelDb, float inPeakDb,
                                                            float outLevelDb, float outPeakDb)
{
    grNeedleDb = needleDb;
    grNeedleVelocity = 0.0f;
    meterLevelDb = { inLevelDb, outLevelDb };
    meterPeakDb = { inPeakDb, outPeakDb };
    // Goes through the change tracker, so only areas whose drawing the new values alter are
    // invalidated.
    repaintChangedAreas();
}

void VEDURAAudioProcessorEditor::setArtworkForTesting (juce::Image fascia, juce::Image knob)
{
    fasciaImage = std::move (fascia);
    hardwareLookAndFeel.knobImage = std::move (knob);
    // Neither picture is part of PanelDisplay, so change tracking would miss the swap; the whole
    // editor is repainted.
    repaint();
}

//==============================================================================
void VEDURAAudioProcessorEditor::bindSlider (juce::Slider& slider, const char* parameterId, int index)
{
    slider.setComponentID (parameterId);

    auto& binding = sliderBindings[(size_t) index];
    binding.slider = &slider;
    // The parameter and its raw value atomic are fetched once; syncControls polls that atomic
    // every tick.
    binding.parameter = processorRef.parameters.getParameter (parameterId);
    binding.value = processorRef.parameters.getRawParameterValue (parameterId);
    jassert (binding.parameter != nullptr && binding.value != nullptr);

    auto* parameter = binding.parameter;
    slider.setNormalisableRange (sliderRangeFor (*parameter));

    // The parameter's own texts; threshold, makeup and mix replace these.
    slider.textFromValueFunction = [parameter] (double value)
    {
        // The parameter's text functions take a normalised value, hence the round trip; 0 means no
        // length limit.
        return parameter->getText (parameter->convertTo0to1 ((float) value), 0);
    };
    slider.valueFromTextFunction = [parameter] (const juce::String& text)
    {
        return (double) parameter->convertFrom0to1 (parameter->getValueForText (text));
    };

    // Double-click restores the parameter's default, converted from normalised to the plain value
    // the slider holds.
    slider.setDoubleClickReturnValue (true, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()));

    // Loaded without notification and before the callbacks are set, so nothing reaches the host;
    // lastValue records it as already sent.
    slider.setValue ((double) binding.value->load(), juce::dontSendNotification);
    binding.lastValue = slider.getValue();

    // The callbacks capture the slot index, not a reference; sliderBindings is a fixed std::array
    // member, so the index stays valid for the editor's life.
    slider.onDragStart = [this, index]
    {
        auto& b = sliderBindings[(size_t) index];

        // A second drag start while a gesture is open must not call beginChangeGesture again.
        if (! b.gestureActive)
        {
            b.parameter->beginChangeGesture();
            b.gestureActive = true;
        }
    };

    // Inside a drag the value goes out bare (the drag's gesture is open); any
    // other change, such as an arrow key, gets a gesture of its own.
    slider.onValueChange = [this, index]
    {
        auto& b = sliderBindings[(size_t) index];
        setParameterFromPlainValue (*b.parameter, (float) b.slider->getValue(), ! b.gestureActive);
        // Recording lastValue tells syncControls this value has already been sent.
        b.lastValue = b.slider->getValue();
    };

    slider.onDragEnd = [this, index]
    {
        // Only an open gesture is closed, so an unmatched drag end sends no endChangeGesture.
        if (sliderBindings[(size_t) index].gestureActive)
            closeSliderGesture (index);
    };
}

void VEDURAAudioProcessorEditor::closeSliderGesture (int index)
{
    auto& binding = sliderBindings[(size_t) index];
    // The final value is written before endChangeGesture, so the gesture ends at the value the
    // user let go at; if onValueChange already sent it, nothing extra goes out.
    const float normalised = binding.parameter->convertTo0to1 ((float) binding.slider->getValue());

    if (! juce::approximatelyEqual (normalised, binding.parameter->getValue()))
        binding.parameter->setValueNotifyingHost (normalised);

    binding.lastValue = binding.slider->getValue();
    binding.parameter->endChangeGesture();
    binding.gestureActive = false;
}

void VEDURAAudioProcessorEditor::bindCombo (juce::ComboBox& box, const char* parameterId, int index)
{
    box.setComponentID (parameterId);

    auto& binding = comboBindings[(size_t) index];
    binding.box = &box;
    binding.parameter = processorRef.parameters.getParameter (parameterId);
    binding.value = processorRef.parameters.getRawParameterValue (parameterId);
    jassert (binding.parameter != nullptr && binding.value != nullptr);

    // The raw value is plain and converts to normalised to find the item; for example, the middle
    // of three choices at 0.5 selects item 1.
    const float normalised = binding.parameter->convertTo0to1 (binding.value->load());
    box.setSelectedItemIndex (comboIndexForNormalised (box.getNumItems(), normalised), juce::dontSendNotification);
    binding.lastIndex = box.getSelectedItemIndex();

    box.onChange = [this, index] { sendComboSelection (index); };
}

void VEDURAAudioProcessorEditor::sendComboSelection (int index)
{
    auto& binding = comboBindings[(size_t) index];
    const int selected = binding.box->getSelectedItemIndex();

    // -1 means no item is selected; nothing is written.
    if (selected < 0)
        return;

    // The max keeps a one-item box from dividing by zero. Example: item 2 of a 4-item box gives 2
    // / 3, about 0.667.
    const float lastItem = (float) std::max (binding.box->getNumItems() - 1, 1);
    const float plainValue = binding.parameter->convertFrom0to1 ((float) selected / lastItem);
    setParameterFromPlainValue (*binding.parameter, plainValue, true);
    binding.lastIndex = selected;
}

void VEDURAAudioProcessorEditor::bindButton (juce::TextButton& button, const char* parameterId, int index)
{
    button.setComponentID (parameterId);

    auto& binding = buttonBindings[(size_t) index];
    binding.button = &button;
    binding.parameter = processorRef.parameters.getParameter (parameterId);
    binding.value = processorRef.parameters.getRawParameterValue (parameterId);
    jassert (binding.parameter != nullptr && binding.value != nullptr);

    // The toggle has already flipped when this runs. syncControls afterwards
    // lets the release knob follow AUTO RELEASE in the same event.
    button.onClick = [this, index]
    {
        auto& b = buttonBindings[(size_t) index];
        // A bool parameter's plain values are 0 and 1, so the toggle state maps straight onto
        // them.
        setParameterFromPlainValue (*b.parameter, b.button->getToggleState() ? 1.0f : 0.0f, true);
        syncControls();
    };
}

void VEDURAAudioProcessorEditor::syncControls()
{
    for (auto& binding : sliderBindings)
    {
        // A slider being dragged belongs to the user: automation waits until the drag ends.
        if (binding.value == nullptr || binding.gestureActive)
            continue;

        auto& slider = *binding.slider;

        // A slider whose value never reached the parameter (it differs from lastValue) is sent
        // first, so the pull below cannot overwrite an unsent user change.
        if (! juce::approximatelyEqual (slider.getValue(), binding.lastValue))
            setParameterFromPlainValue (*binding.parameter, (float) slider.getValue(), true);

        const float raw = binding.value->load();
        // A non-finite raw value leaves the control where it is instead of loading NaN or infinity
        // into the slider.
        if (std::isfinite (raw))
            slider.setValue ((double) raw, juce::dontSendNotification);

        // Reset after the pull so the value just loaded is not mistaken for a user change on the
        // next tick.
        binding.lastValue = slider.getValue();
    }

    for (auto& binding : buttonBindings)
        if (binding.value != nullptr)
            binding.button->setToggleState (binding.value->load() >= 0.5f, juce::dontSendNotification);

    for (int i = 0; i < (int) comboBindings.size(); ++i)
    {
        auto& binding = comboBindings[(size_t) i];

        if (binding.value == nullptr)
            continue;

        auto& box = *binding.box;
        const int selected = box.getSelectedItemIndex();

        // Same pending-send rule as the sliders: a selection that differs from lastIndex is
        // written before the parameter is pulled in.
        if (selected >= 0 && selected != binding.lastIndex)
            sendComboSelection (i);

        const float raw = binding.value->load();
        if (std::isfinite (raw))
            box.setSelectedItemIndex (comboIndexForNormalised (box.getNumItems(), binding.parameter->convertTo0to1 (raw)),
                                      juce::dontSendNotification);

        binding.lastIndex = box.getSelectedItemIndex();
    }

    // Reads the button just set from the parameter, so host automation of AUTO RELEASE also
    // enables or disables the release knob.
    knobs[releaseKnob].setEnabled (! autoReleaseButton.getToggleState());
}
