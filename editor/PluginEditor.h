#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "PluginProcessor.h"

/** The plug-in window: the hardware front panel with twelve controls, each
    bound to one parameter by its own binding record (no attachment classes).

    Every control sits in `panelContent`, which works in a fixed 1280 x 540
    logical space and is scaled to the window by one affine transform. A 60 Hz
    timer reconciles controls and parameters, runs the needle and level-meter
    ballistics and repaints only the areas whose drawing changed since they
    were last invalidated. Message thread only.
*/
class VEDURAAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer
{
public:
    /** The panel look: photographic knobs, dark keys with a lamp, dark combo
        fields with a chevron; everything else is LookAndFeel_V4 in the panel
        colours set by the constructor. */
    struct HardwareLookAndFeel : juce::LookAndFeel_V4
    {
        HardwareLookAndFeel();
        ~HardwareLookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

        juce::Image knobImage; ///< the 256 x 256 knob picture; invalid if it failed to decode
    };

    explicit VEDURAAudioProcessorEditor (VEDURAAudioProcessor&);
    ~VEDURAAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One tick: reconcile controls and parameters, advance the needle and the
        level meters by the time since the previous tick (1..50 ms), then
        repaint what now draws differently (nothing if nothing changed). */
    void timerCallback() override;

    /** Test and benchmark hook: one tick as timerCallback runs it, at the given
        time (milliseconds on the Time::getMillisecondCounterHiRes clock), so a
        run of ticks can be replayed at a chosen pace. */
    void tickForTesting (double nowMs);

    /** Benchmark hook: with true every tick repaints the whole editor, as the
        editor did before it tracked what changed; the baseline for measuring. */
    void setWholeRepaintForTesting (bool shouldRepaintWholeEditor);

    /** Test and snapshot hook: sets the displayed meter state directly (needle
        position in dB of gain reduction, IN and OUT level and held peak in
        dBFS) and clears the needle's velocity. The next timer tick continues
        the ballistics from these values, so a snapshot should be painted
        before the timer runs again (or with the timer stopped). */
    void setMeterDisplayForTesting (float grNeedleDb, float inLevelDb, float inPeakDb,
                                    float outLevelDb, float outPeakDb);

    /** Test and snapshot hook: replaces the panel and knob pictures (an
        invalid image stands for artwork that failed to decode). */
    void setArtworkForTesting (juce::Image fascia, juce::Image knob);

    /** Test hook: with false, every paint resamples the fascia afresh instead
        of copying the cached drawing, so the two can be compared. */
    void setFasciaCacheEnabledForTesting (bool enabled);

private:
    /** A slider tied to a parameter. `lastValue` is the slider value the editor
        saw last: a slider value that differs from it has not been sent yet. */
    struct SliderBinding
    {
        juce::Slider* slider = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* value = nullptr;
        bool gestureActive = false; ///< a drag holds an open change gesture
        double lastValue = 0.0;
    };

    /** A toggle button tied to a bool parameter. */
    struct ButtonBinding
    {
        juce::TextButton* button = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* value = nullptr;
    };

    /** A combo box tied to a choice parameter; item i of n stands for the
        normalised value i / (n - 1). */
    struct ComboBinding
    {
        juce::ComboBox* box = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* value = nullptr;
        int lastIndex = -1; ///< the selected item index the editor saw last
    };

    void bindSlider (juce::Slider&, const char* parameterId, int index);
    void bindCombo (juce::ComboBox&, const char* parameterId, int index);
    void bindButton (juce::TextButton&, const char* parameterId, int index);

    /** Ends the open drag gesture of a slider binding: commits the slider's
        value if the parameter does not hold it yet, then endChangeGesture. */
    void closeSliderGesture (int index);

    /** Writes a combo box's selected item to its parameter inside a gesture
        (nothing without a selection) and remembers the index. */
    void sendComboSelection (int index);

    /** What paint shows of a level row: the lit segments (bit i for segment
        i), the readout text and whether the readout is amber. */
    struct LevelRowDisplay
    {
        juce::uint32 litSegments = 0;
        juce::String readout;
        bool hot = false;
    };

    /** Everything paint draws that a tick can change. Two equal displays paint
        the same pixels, so the difference between the displayed state and the
        one last invalidated names exactly the areas to repaint. */
    struct PanelDisplay
    {
        float needleAngle = 0.0f;
        juce::String needleReadout;
        std::array<LevelRowDisplay, 2> levelRows; ///< IN, OUT
        bool bypassed = false;
        std::array<bool, 5> knobEnabled {};
    };

    /** The display as paint would draw it now. */
    PanelDisplay currentDisplay() const;

    /** Invalidates the window areas whose drawing differs between the display
        last invalidated and the current one, and remembers the current one. */
    void repaintChangedAreas();

    /** Ballistics and repaint of one tick, after the controls were reconciled. */
    void advanceDisplay (double nowMs);

    /** The status legend's state: bypass applied by the host, or the key on. */
    bool isBypassShown() const;

    /** Sends control changes not yet sent, pulls every parameter into its
        control without notifications (skipping a slider being dragged), then
        enables the release knob exactly while AUTO RELEASE is off. */
    void syncControls();

    /** The paint's graphics context in logical units, drawing only the parts
        that meet the clip region (PanelPainting.cpp). */
    class PanelCanvas;

    /** The needle, the dial and the readout of the gain-reduction meter. */
    void drawGainReductionMeter (PanelCanvas&);

    /** One lamp row (IN or OUT) with its label and numeric readout, at logical y. */
    void drawLevelRow (PanelCanvas&, int y, const juce::String& label, float levelDb, float peakDb);

    /** What a level row shows for a displayed level and held peak. */
    static LevelRowDisplay levelRowDisplay (float levelDb, float peakDb);

    HardwareLookAndFeel hardwareLookAndFeel;
    VEDURAAudioProcessor& processorRef;
    juce::Image fasciaImage;
    juce::Component panelContent;
    std::array<juce::Slider, 5> knobs; ///< threshold, ratio, attack, release, makeup
    juce::Slider mixSlider;
    juce::ComboBox scHpfBox;
    juce::ComboBox qualityBox;
    juce::TextButton autoReleaseButton { "AUTO RELEASE" };
    juce::TextButton bypassButton { "BYPASS" };
    juce::TextButton noiseButton { "ANALOG NOISE" };
    juce::TextButton externalScButton { "EXT. SIDECHAIN" };
    std::array<SliderBinding, 6> sliderBindings {}; ///< knobs 0..4, then the mix slider
    std::array<ButtonBinding, 4> buttonBindings {}; ///< autoRelease, bypass, noise, externalSc
    std::array<ComboBinding, 2> comboBindings {};   ///< scHpf, quality
    juce::TooltipWindow tooltipWindow { this, 600 };
    float grNeedleDb = 0.0f;         ///< displayed gain reduction, 0..20 dB
    float grNeedleVelocity = 0.0f;   ///< dB per second
    std::array<float, 2> meterLevelDb { -100.0f, -100.0f }; ///< [0] IN, [1] OUT, dBFS
    std::array<float, 2> meterPeakDb { -100.0f, -100.0f };  ///< held peaks, dBFS
    double lastTickMs = 0.0;         ///< Time::getMillisecondCounterHiRes of the previous tick
    std::array<double, 2> peakHoldUntilMs { 0.0, 0.0 };

    /** The background fill and the fascia as paint draws them at the current
        window size, so that a repaint copies pixels instead of resampling the
        2560 x 1080 picture. Rebuilt when the window size or the picture
        changes; used only where a window pixel is a device pixel. */
    struct FasciaCache
    {
        juce::Image source; ///< the picture the pixels were drawn from
        juce::Image pixels; ///< opaque, window-sized
        bool enabled = true;
    };
    FasciaCache fasciaCache;

    /** The dial arc's stroke outline for the device scale it was built for. */
    struct DialArc
    {
        float pixelScale = 0.0f;
        juce::Path outline;
    };
    DialArc dialArc;

    PanelDisplay shownDisplay;         ///< the display as of the last invalidation
    bool wholeRepaintEachTick = false; ///< the measuring baseline, see setWholeRepaintForTesting

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEDURAAudioProcessorEditor)
};
