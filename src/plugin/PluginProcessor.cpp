/*
 * Runs the equaliser's signal path and everything the host talks to: the parameter layout,
 * programs, saved state and bus layouts. Each block enters through processBlock or
 * processBlockBypassed, goes to processWithBypass for the dry crossfade, then to processChain,
 * which takes the element model's routed settings, runs the engine with the tone shelves as its
 * output stage and feeds both spectrum analysers. On the message thread a timer calls the element
 * model's sync() at a pace chosen by syncPace. prepareToPlay must run before audio: it sizes the
 * dry buffer and marks the next block to start at the current settings.
 */
#include "PluginProcessor.h"

#include "FactoryPrograms.h"
#include "ParamIDs.h"
#include "ParameterDefaults.h"
#include "ParameterText.h"
#include "PluginEditor.h"
#include "PluginState.h"

#include <cstring>

namespace
{
// The format's two functions become the parameter's text conversions, so a value a host shows as
// text reads back to the same value; every parameter is created at version 0.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      const ParameterText::Format& text)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (text.toText)
                                .withValueFromStringFunction (text.fromText);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue, attributes);
}

// Every switch starts off, so both cuts are disabled until turned on.
std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}

// The samples' mean square, sixteen at a time in four SSE registers so that the adds do not wait
// for each other: JUCE's getRMSLevel adds one square after another in double precision, which
// cost a tenth of the engine's time.
float meanSquare (const float* samples, int numSamples)
{
    using Floats4 = float __attribute__ ((vector_size (4 * sizeof (float))));
    // Each pass of the outer loop takes sixteen samples. With 37 samples, two passes cover 0 to 31
    // and the scalar loop below adds 32 to 36. memcpy loads the vectors without needing the
    // samples to be aligned.
    constexpr int lanes = 4, accumulators = 4;
    Floats4 sums[accumulators] {};
    auto n = 0;

    for (; n + lanes * accumulators <= numSamples; n += lanes * accumulators)
    {
        for (int i = 0; i < accumulators; ++i)
        {
            Floats4 x;
            std::memcpy (&x, samples + n + lanes * i, sizeof (x));
            sums[i] += x * x;
        }
    }

    // The four accumulators are added in pairs, then the four lanes of the result.
    const auto total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    auto sum = total[0] + total[1] + total[2] + total[3];

    for (; n < numSamples; ++n)
        sum += samples[n] * samples[n];

    return sum / (float) numSamples;
}
} // namespace

// Band 7's gain and frequency are still added, so saved projects that hold them keep loading. Both
// cut Qs start at 0.707, which lies inside the cut Q range.
juce::AudioProcessorValueTreeState::ParameterLayout VARNOXAudioProcessor::createParameterLayout()
{
    using namespace ParameterDefaults;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int band = 1; band <= 7; ++band)
        layout.add (makeFloat (ParamIDs::bandGain (band), "Band " + juce::String (band) + " Gain", gainRange, 0.0f, ParameterText::gain));

    for (int band = 1; band <= 7; ++band)
        layout.add (makeFloat (ParamIDs::bandFreq (band), "Band " + juce::String (band) + " Frequency", frequencyRange,
                               bandFrequency[(size_t) band - 1], ParameterText::frequency));

    layout.add (makeFloat (ParamIDs::Q_GLOBAL, "Q", qRange, q, ParameterText::threeDecimals));
    layout.add (makeFloat (ParamIDs::GAIN_GLOBAL, "dB", gainRange, 0.0f, ParameterText::gain));
    layout.add (makeFloat (ParamIDs::FREQ_GLOBAL, "hz", frequencyRange, globalFrequency, ParameterText::frequency));
    layout.add (makeFloat (ParamIDs::TONE, "Tone", toneRange, tone, ParameterText::tone));
    layout.add (makeBool (ParamIDs::HIGHCUT_ENABLED, "High Cut Enabled"));
    layout.add (makeFloat (ParamIDs::HIGHCUT_FREQ, "High Cut Frequency", highCutFrequencyRange, highCutFrequency, ParameterText::kilohertz));
    layout.add (makeFloat (ParamIDs::HIGHCUT_Q, "High Cut Q", cutQRange, q, ParameterText::twoDecimals));
    layout.add (makeBool (ParamIDs::LOWCUT_ENABLED, "Low Cut Enabled"));
    layout.add (makeFloat (ParamIDs::LOWCUT_FREQ, "Low Cut Frequency", lowCutFrequencyRange, lowCutFrequency, ParameterText::hertz));
    layout.add (makeFloat (ParamIDs::LOWCUT_Q, "Low Cut Q", cutQRange, q, ParameterText::twoDecimals));

    return layout;
}

// The element model reads apvts's parameters, so apvts must be built before it.
VARNOXAudioProcessor::VARNOXAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      elements (apvts),
      toneControl (std::make_unique<ToneControl>()),
      toneValue (apvts.getRawParameterValue (ParamIDs::TONE)),
      // Large enough for common blocks before the host prepares; prepareToPlay sizes it again.
      dryInput (2, 4096)
{
    // The fade runs at 44.1 kHz until prepareToPlay gives it the real rate; the timer starts the
    // element sync straight away.
    dryMix.reset (44100.0, bypassFadeSeconds);
    startTimer (TimerPace::framePeriodMs);
}

// The message thread is held before the timer stops, so neither timer can fire into members while
// they are torn down.
VARNOXAudioProcessor::~VARNOXAudioProcessor()
{
    holdMessageThread();
    stopTimer();
}

void VARNOXAudioProcessor::timerCallback()
{
    syncElements();
}

// sync() reports whether it had to write anything; when tick answers with a new period, the timer
// restarts at that period.
void VARNOXAudioProcessor::syncElements()
{
    if (const auto period = syncPace.tick (elements.sync()))
        startTimer (*period);
}

const juce::String VARNOXAudioProcessor::getName() const
{
    return "VARNOX";
}

// Both the filters and the analysers are cleared, so nothing from before playback stopped reaches
// the new stream.
void VARNOXAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    eqProcessor.prepare (sampleRate, samplesPerBlock);
    eqProcessor.reset();
    inputAnalyzer.reset();
    outputAnalyzer.reset();

    if (toneControl != nullptr)
    {
        toneControl->prepare (sampleRate);
        toneControl->lowShelfFreq = 250.0f;
        toneControl->highShelfFreq = 8000.0f;
    }

    // Set after the engine is prepared: the next processChain snaps to the settings instead of
    // ramping into them.
    startAtSettings.store (true);

    // Never smaller than 4096 samples; a larger host block is still cut into stretches in
    // processWithBypass. A rate of 0 falls back to 44.1 kHz for the fade.
    dryInput.setSize (2, std::max (samplesPerBlock, 4096));
    dryMix.reset (sampleRate > 0.0 ? sampleRate : 44100.0, bypassFadeSeconds);
    isPrepared.store (true, std::memory_order_relaxed);
}

void VARNOXAudioProcessor::releaseResources()
{
    isPrepared.store (false, std::memory_order_relaxed);
}

void VARNOXAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, false);
}

void VARNOXAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, true);
}

// Away from the bypass and its fades the chain runs on the buffer as it is. Otherwise the buffer
// goes through in stretches no longer than dryInput, which keeps each stretch's dry input, so
// the audio thread never allocates.
void VARNOXAudioProcessor::processWithBypass (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    // The dry weight heads for 1 when bypassed and 0 when active.
    dryMix.setTargetValue (bypassed ? 1.0f : 0.0f);

    if (! bypassed && ! dryMix.isSmoothing())
        return processChain (buffer);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto dryChannels = std::min (numChannels, dryInput.getNumChannels());

    // With 10000 samples and a 4096-sample dryInput, the stretches are 4096, 4096 and 1808. Each
    // piece points into the host buffer's own memory. Only as many channels as dryInput has are
    // saved.
    for (int start = 0; start < numSamples; start += dryInput.getNumSamples())
    {
        const auto count = std::min (dryInput.getNumSamples(), numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, count);

        for (int channel = 0; channel < dryChannels; ++channel)
            dryInput.copyFrom (channel, 0, piece, channel, 0, count);

        // The chain still runs while fully bypassed, so its filters and analysers keep up with the
        // input.
        processChain (piece);
        mixInDry (piece, dryChannels);
    }
}

void VARNOXAudioProcessor::mixInDry (juce::AudioBuffer<float>& piece, int numChannels)
{
    // Fully bypassed, the output is the dry input as it came.
    if (! dryMix.isSmoothing())
    {
        for (int channel = 0; channel < numChannels; ++channel)
            piece.copyFrom (channel, 0, dryInput, channel, 0, piece.getNumSamples());

        return;
    }

    for (int n = 0; n < piece.getNumSamples(); ++n)
    {
        // JUCE's linear ramp adds up its steps with rounding and can pass its target on the way: a
        // weight above 1 would take a full-scale dry input beyond what a float holds.
        const auto dry = juce::jlimit (0.0f, 1.0f, dryMix.getNextValue());

        for (int channel = 0; channel < numChannels; ++channel)
            piece.setSample (channel, n, piece.getSample (channel, n) * (1.0f - dry) + dryInput.getSample (channel, n) * dry);
    }
}

void VARNOXAudioProcessor::processChain (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Settings are routed first, so a snap below lands on what the host last wrote.
    updateEQFromParameters();

    // The first block after preparing sounds the settings of that moment, a state restored since
    // included, rather than ramping into them from wherever the engine was.
    if (startAtSettings.exchange (false))
    {
        eqProcessor.snapToSettings();

        if (toneControl != nullptr)
        {
            toneControl->setTone (toneValue->load());
            toneControl->snapToTarget();
        }
    }

    pushMonoMix (buffer, inputAnalyzer);
    // With no channels the tone filters are given 0 samples and do not advance.
    eqProcessor.setOutputStage (outputStage (numChannels > 0 ? numSamples : 0));
    eqProcessor.process (buffer);
    pushMonoMix (buffer, outputAnalyzer);

    // Only channel 0 is measured. Comparing mean squares avoids a square root: the threshold is an
    // RMS of 0.001, which is −60 dBFS.
    if (numChannels > 0 && numSamples > 0)
        signalPresent.store (meanSquare (buffer.getReadPointer (0), numSamples) > 0.001f * 0.001f, std::memory_order_relaxed);
}

// The fixed output gain and the tone's shelves, which the engine runs after its high cut.
FilterDesign::OutputStage VARNOXAudioProcessor::outputStage (int numSamples)
{
    // The fixed output gain always applies; the shelves are added only when a tone control exists.
    FilterDesign::OutputStage stage;
    stage.gain = outputGain;

    if (toneControl != nullptr)
    {
        toneControl->setTone (toneValue->load());

        if (numSamples > 0)
            toneControl->updateFilters (numSamples);

        stage.shelves = toneControl->shelves();
    }

    return stage;
}

void VARNOXAudioProcessor::pushMonoMix (const juce::AudioBuffer<float>& buffer, SpectrumAnalyzer& analyzer)
{
    analyzer.pushMixOf (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void VARNOXAudioProcessor::updateEQFromParameters()
{
    // Shelves whose settings are all back at their initial values are turned into peaks first, so
    // the route taken just after already plays peaks.
    elements.resetShelvesAtInitialSettings();
    eqProcessor.setSettings (elements.route());
}

double VARNOXAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VARNOXAudioProcessor::acceptsMidi() const
{
    return false;
}

bool VARNOXAudioProcessor::producesMidi() const
{
    return false;
}

bool VARNOXAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VARNOXAudioProcessor::createEditor()
{
    return new VARNOXAudioProcessorEditor (*this);
}

bool VARNOXAudioProcessor::hasEditor() const
{
    return true;
}

int VARNOXAudioProcessor::getNumPrograms()
{
    return (int) FactoryPrograms::names.size();
}

int VARNOXAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

// A program chosen anywhere, the editor's menu or the host, is announced to the host.
void VARNOXAudioProcessor::setCurrentProgram (int index)
{
    // An out-of-range index is ignored. The undo step is opened only on the message thread, since
    // a host may call this from elsewhere.
    if (! FactoryPrograms::isValidIndex (index))
        return;

    // Loading a program is one step of the undo history.
    std::optional<EditHistory::ScopedStep> step;

    if (juce::MessageManager::existsAndIsCurrentThread())
        step.emplace (history());

    currentProgram.store (index);
    elements.loadProgram (index);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String VARNOXAudioProcessor::getProgramName (int index)
{
    // An invalid index shows the first program's name.
    return FactoryPrograms::isValidIndex (index) ? FactoryPrograms::names[(size_t) index] : FactoryPrograms::names[0];
}

void VARNOXAudioProcessor::changeProgramName (int, const juce::String&) {}

// The tree's XML with the element model's attributes added; if the tree gives no XML, nothing is
// written to the host's block.
std::unique_ptr<juce::XmlElement> VARNOXAudioProcessor::stateXml()
{
    auto xml = apvts.copyState().createXml();

    if (xml != nullptr)
        elements.saveTo (*xml);

    return xml;
}

void VARNOXAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = stateXml())
        copyXmlToBinary (*xml, destData);
}

void VARNOXAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block whose root tag differs from the tree's type, compared ignoring case, is ignored. The
    // selection is cleared before the parameters change, so the old selection does not decide what
    // the restored parameters play. The element attributes are read only after the parameters have
    // been merged into a copy of the current state.
    const auto xml = PluginState::readXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    elements.clearSelectionForRestore();
    apvts.replaceState (PluginState::mergeParameters (apvts.copyState(), *xml));
    elements.restoreFrom (*xml);
}

bool VARNOXAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Input and output must match, as mono or stereo.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}
