#pragma once

#include "EQSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

// The eight elements the equaliser is edited by (0 the low cut, 1 to 6 the bands, 7 the high
// cut) and everything about them that is not a parameter: which one the three global knobs act
// on, each element's stored Q (a cut's slope code), and the shelf switches of bands 1 and 6
// with the Q each had as a peak.
//
// A selected element has two sets of controls that must say the same: its own ("band5_gain",
// its stored Q) and the globals ("gain_global", "freq_global", "q_global"). Whichever was
// written last is what is heard. route() applies that rule on any thread and writes nothing,
// so the audio thread hears a host's write at once; sync() then writes the other side to match.
//
// Threads: route(), the readers and resetShelvesAtInitialSettings() on any thread, lock-free;
// every other operation on the message thread. State shared with the audio thread is atomic.
class ElementControls
{
public:
    static constexpr int numElements = 8;
    static constexpr int noSelection = -1;
    static constexpr int lowCutElement = 0;
    static constexpr int highCutElement = 7;
    static constexpr float shelfQ = 5.0f;

    // The three knobs that act on the selected element.
    enum class Knob { gain, frequency, q };

    static bool isBand (int element);
    static bool isCut (int element);

    // Bands 1 and 6, which can be shelves.
    static bool canBeShelf (int element);

    // The parameter that holds an element's own frequency (element 0 to 7).
    static const juce::String& frequencyParameterId (int element);

    explicit ElementControls (juce::AudioProcessorValueTreeState& parameters);

    int selected() const;
    float storedQ (int element) const;
    // False for an element that cannot be a shelf.
    bool isShelf (int element) const;
    bool isCutOn (int element) const;
    float rememberedQ (int band) const;

    // What the engine plays now.
    EQSettings route() const;

    // Makes the selected element's own controls and the globals both say what is heard. True when
    // either side had to be written.
    bool sync();

    // Commits what the previous element plays to its own controls, then loads the new element's
    // values into the globals.
    void select (int element);

    // A press on an element's handle holds the change gestures of everything a drag writes;
    // writes to those parameters until endEdit() go inside them.
    void beginEdit (int element);
    void endEdit();

    // Moves an element: a band within its frequency limits and to a gain, a cut to a frequency.
    // Returns the frequency taken.
    float drag (int element, float frequency, float gainDb);

    // Back to the element's initial frequency (and, for a band, 0 dB and the default Q).
    void reset (int element);

    // Whether a knob acts on anything: none does with nothing selected, and a cut has no gain.
    bool knobActs (Knob knob) const;

    // One knob's value of the selected element back to that element's own initial value: 0 dB,
    // its initial frequency, the default Q for a band or the gentlest slope for a cut.
    void resetKnob (Knob knob);

    // One knob's value of the selected element, taken as a turn of that knob would leave it:
    // within the knob's range and step, and a cut's range and six slopes.
    void setKnob (Knob knob, float value);

    // Band 1 or 6 between peak and shelf (remembering the peak's Q); a cut on or off.
    void toggle (int element);

    // A peak's Q by a fixed ratio per step within the Q parameter's range, or a cut's slope by
    // one of its six per step; positive steps sharpen. A shelf keeps its Q.
    void stepQ (int element, int steps);

    void loadProgram (int index);

    // Returns the band 1 and band 6 shelves to peaks once every control they depend on is back at
    // its initial value.
    void resetShelvesAtInitialSettings();

    // The saved form: the processor's attributes on the state's root, with the selected element's
    // own records and stored Q set to what is heard.
    void saveTo (juce::XmlElement& state) const;

    // Clears the selection, so that a restored state sounds the same whatever came before it,
    // and takes the attributes the state has; an absent one keeps its current value.
    void clearSelectionForRestore();
    void restoreFrom (const juce::XmlElement& state);

    // For restoring and for tests: the state that is not a parameter, one value at a time. A
    // selected element's stored Q counts as written by its own control. A stored Q is kept to
    // what a saved state holds: within the Q range, and a value that is not a number is ignored.
    void setStoredQ (int element, float q);
    void setShelf (int band, bool isShelf);
    void setRememberedQ (int band, float q);

private:
    struct Values
    {
        float gain = 0, frequency = 0, q = 0;
    };

    // The globals as they were when last made equal to the selected element's own controls:
    // a global that differs from them has been written since, and is heard.
    struct Mirror
    {
        int element = noSelection;
        Values global;
    };

    // The parameters' own values, read lock-free. Inside a parameter's change callbacks they are
    // already new while the tree's raw copies may not be yet, so the model never reads those.
    struct Parameters
    {
        explicit Parameters (juce::AudioProcessorValueTreeState& state);

        std::array<juce::AudioParameterFloat*, EQSettings::numBands> bandGain {}, bandFreq {};
        juce::AudioParameterFloat* qGlobal;
        juce::AudioParameterFloat* gainGlobal;
        juce::AudioParameterFloat* freqGlobal;
        juce::AudioParameterBool* lowCutEnabled;
        juce::AudioParameterFloat* lowCutFreq;
        juce::AudioParameterBool* highCutEnabled;
        juce::AudioParameterFloat* highCutFreq;
    };

    inline Values ownValues (int element) const;
    Values globalValues() const;
    Values heardValues (int element) const;
    std::optional<Mirror> readMirror() const;
    void publishMirror (const Mirror& mirror);
    void publishCurrent();
    void suspendMirror();
    bool wouldChange (const juce::String& id, float value) const;

    template <typename Change>
    void edit (Change&& change);

    bool writeOwn (int element, const Values& values);
    void writeElement (int element, const Values& values);
    bool writeGlobals (int element, const Values& values);
    bool write (const juce::String& id, float value);
    void writePlain (const juce::String& id, float value);
    void writeFlatBands();
    void loadInitProgram();
    void loadTelephoneProgram();
    void loadTonalProgram (int index);

    juce::AudioProcessorValueTreeState& parameters;
    Parameters params;

    std::atomic<int> selection { noSelection };
    std::array<std::atomic<float>, numElements> storedQs;
    std::array<std::atomic<bool>, 2> shelves;
    std::array<std::atomic<float>, 2> rememberedQs;

    // A sequence lock: odd while the message thread rewrites the fields.
    std::atomic<unsigned> mirrorVersion { 0 };
    std::atomic<int> mirrorElement { noSelection };
    std::array<std::atomic<float>, 3> mirrorValues;

    juce::StringArray heldGestures;

    // Set while an operation writes parameters: their listeners (the editor's knobs) may call
    // back into the model, which must not start another operation half-way through this one.
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE (ElementControls)
};
