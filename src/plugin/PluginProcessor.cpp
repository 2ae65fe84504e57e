#include "PluginProcessor.h"

#include "ParamIDs.h"
#include "ParameterText.h"
#include "PluginEditor.h"
#include "PluginState.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      const ParameterText::Format& text)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (text.toText)
                                .withValueFromStringFunction (text.fromText);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}

const juce::NormalisableRange<float> gainRange { -30.0f, 30.0f, 0.1f, 1.0f };
const juce::NormalisableRange<float> frequencyRange { 20.0f, 20000.0f, 1.0f, 0.25f };
const juce::NormalisableRange<float> cutQRange { 0.5f, 2.0f, 0.1f, 1.0f };

bool isOn (const std::atomic<float>* value)
{
    return value->load() > 0.5f;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VARNOXAudioProcessor::createParameterLayout()
{
    constexpr float bandFrequencyDefaults[] { 60, 151, 381, 960, 2420, 6090, 6090 };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int band = 1; band <= 7; ++band)
        layout.add (makeFloat (ParamIDs::bandGain (band), "Band " + juce::String (band) + " Gain", gainRange, 0.0f, ParameterText::gain));

    for (int band = 1; band <= 7; ++band)
        layout.add (makeFloat (ParamIDs::bandFreq (band), "Band " + juce::String (band) + " Frequency", frequencyRange,
                               bandFrequencyDefaults[band - 1], ParameterText::frequency));

    layout.add (makeFloat (ParamIDs::Q_GLOBAL, "Q", { 0.03f, 20.0f, 0.001f, 0.4f }, defaultQ, ParameterText::threeDecimals));
    layout.add (makeFloat (ParamIDs::GAIN_GLOBAL, "dB", gainRange, 0.0f, ParameterText::gain));
    layout.add (makeFloat (ParamIDs::FREQ_GLOBAL, "hz", frequencyRange, 1000.0f, ParameterText::frequency));
    layout.add (makeFloat (ParamIDs::TONE, "Tone", { 0.0f, 1.0f, 0.01f, 1.0f }, 0.5f, ParameterText::tone));
    layout.add (makeBool (ParamIDs::HIGHCUT_ENABLED, "High Cut Enabled"));
    layout.add (makeFloat (ParamIDs::HIGHCUT_FREQ, "High Cut Frequency", { 120.0f, 20000.0f, 10.0f, 0.5f }, 16000.0f, ParameterText::kilohertz));
    layout.add (makeFloat (ParamIDs::HIGHCUT_Q, "High Cut Q", cutQRange, defaultQ, ParameterText::twoDecimals));
    layout.add (makeBool (ParamIDs::LOWCUT_ENABLED, "Low Cut Enabled"));
    layout.add (makeFloat (ParamIDs::LOWCUT_FREQ, "Low Cut Frequency", { 20.0f, 8000.0f, 1.0f, 0.5f }, 25.0f, ParameterText::hertz));
    layout.add (makeFloat (ParamIDs::LOWCUT_Q, "Low Cut Q", cutQRange, defaultQ, ParameterText::twoDecimals));

    return layout;
}

VARNOXAudioProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
    : qGlobal (state.getRawParameterValue (ParamIDs::Q_GLOBAL)),
      gainGlobal (state.getRawParameterValue (ParamIDs::GAIN_GLOBAL)),
      freqGlobal (state.getRawParameterValue (ParamIDs::FREQ_GLOBAL)),
      tone (state.getRawParameterValue (ParamIDs::TONE)),
      lowCutEnabled (state.getRawParameterValue (ParamIDs::LOWCUT_ENABLED)),
      lowCutFreq (state.getRawParameterValue (ParamIDs::LOWCUT_FREQ)),
      highCutEnabled (state.getRawParameterValue (ParamIDs::HIGHCUT_ENABLED)),
      highCutFreq (state.getRawParameterValue (ParamIDs::HIGHCUT_FREQ))
{
    for (int band = 1; band <= EQProcessor::numBands; ++band)
    {
        bandGain[(size_t) band - 1] = state.getRawParameterValue (ParamIDs::bandGain (band));
        bandFreq[(size_t) band - 1] = state.getRawParameterValue (ParamIDs::bandFreq (band));
    }
}

VARNOXAudioProcessor::VARNOXAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      toneControl (std::make_unique<ToneControl>()),
      raw (apvts),
      // Large enough for common blocks before the host prepares; prepareToPlay sizes it again.
      monoMix (4096)
{
    for (auto& q : bandQ)
        q.store (defaultQ);
}

VARNOXAudioProcessor::~VARNOXAudioProcessor() = default;

const juce::String VARNOXAudioProcessor::getName() const
{
    return "VARNOX";
}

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

    monoMix.resize ((size_t) std::max (samplesPerBlock, 4096));
    isPrepared.store (true, std::memory_order_relaxed);
}

void VARNOXAudioProcessor::releaseResources()
{
    isPrepared.store (false, std::memory_order_relaxed);
}

void VARNOXAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    updateEQFromParameters();
    pushMonoMix (buffer, inputAnalyzer);
    eqProcessor.process (buffer);

    if (numChannels > 0 && ! buffer.hasBeenCleared())
        buffer.applyGain (outputGain);

    if (toneControl != nullptr)
    {
        toneControl->setTone (raw.tone->load());
        toneControl->process (buffer);
    }

    pushMonoMix (buffer, outputAnalyzer);

    if (numChannels > 0 && numSamples > 0)
        signalPresent.store (buffer.getRMSLevel (0, 0, numSamples) > 0.001f, std::memory_order_relaxed);
}

// Blocks longer than the prepared size are mixed in pieces, so the audio thread never allocates.
void VARNOXAudioProcessor::pushMonoMix (const juce::AudioBuffer<float>& buffer, SpectrumAnalyzer& analyzer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || ! analyzer.wantsSamples())
        return;

    const auto scale = 1.0f / (float) numChannels;
    const auto chunkSize = (int) monoMix.size();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = std::min (chunkSize, numSamples - start);
        juce::FloatVectorOperations::copy (monoMix.data(), buffer.getReadPointer (0, start), count);

        for (int channel = 1; channel < numChannels; ++channel)
            juce::FloatVectorOperations::add (monoMix.data(), buffer.getReadPointer (channel, start), count);

        juce::FloatVectorOperations::multiply (monoMix.data(), scale, count);
        analyzer.pushSamples (monoMix.data(), count);
    }
}

void VARNOXAudioProcessor::updateEQFromParameters()
{
    resetShelvesAtInitialSettings();
    writeEngineSettings (eqProcessor);
}

void VARNOXAudioProcessor::writeEngineSettings (EQProcessor& engine) const
{
    const auto q = raw.qGlobal->load();
    const auto gain = raw.gainGlobal->load();
    const auto frequency = raw.freqGlobal->load();
    const auto selected = selectedBand.load (std::memory_order_relaxed);

    for (int band = 1; band <= EQProcessor::numBands; ++band)
    {
        const auto i = (size_t) band - 1;
        const auto isSelected = selected == band;
        engine.bandGainDb[i] = isSelected ? gain : raw.bandGain[i]->load();
        engine.bandFreq[i] = isSelected ? frequency : raw.bandFreq[i]->load();
        engine.bandQ[i] = isSelected ? q : bandQ[(size_t) band].load();
    }

    engine.bandShelf = { band1IsShelf.load(), false, false, false, false, band6IsShelf.load() };

    // A cut's slope code is the Q knob while the cut is selected and its stored Q otherwise, so
    // a cut keeps the slope it was given when the selection moves on.
    engine.lowCutEnabled = isOn (raw.lowCutEnabled);
    engine.lowCutFreq = selected == lowCutElement ? frequency : raw.lowCutFreq->load();
    engine.lowCutQ = selected == lowCutElement ? q : bandQ[lowCutElement].load();

    engine.highCutEnabled = isOn (raw.highCutEnabled);
    engine.highCutFreq = selected == highCutElement ? frequency : raw.highCutFreq->load();
    engine.highCutQ = selected == highCutElement ? q : bandQ[highCutElement].load();
}

void VARNOXAudioProcessor::resetShelvesAtInitialSettings()
{
    const auto atInitialSettings = std::abs (raw.bandFreq[0]->load() - 60.0f) < 1.0f
                                   && std::abs (raw.bandGain[0]->load()) < 0.1f
                                   && std::abs (raw.bandFreq[5]->load() - 6090.0f) < 1.0f
                                   && std::abs (raw.bandGain[5]->load()) < 0.1f
                                   && std::abs (raw.qGlobal->load() - defaultQ) < 0.01f
                                   && ! isOn (raw.lowCutEnabled) && ! isOn (raw.highCutEnabled);

    if (! atInitialSettings)
        return;

    const auto turnBackIntoPeak = [] (std::atomic<bool>& isShelf, std::atomic<float>& q, std::atomic<float>& rememberedQ)
    {
        if (isShelf.load())
        {
            isShelf.store (false);
            q.store (defaultQ);
            rememberedQ.store (defaultQ);
        }
    };

    turnBackIntoPeak (band1IsShelf, bandQ[1], band1RememberedQ);
    turnBackIntoPeak (band6IsShelf, bandQ[6], band6RememberedQ);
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

void VARNOXAudioProcessor::setCurrentProgram (int index)
{
    if (! FactoryPrograms::isValidIndex (index))
        return;

    currentProgram.store (index);
    loadPreset (index);
}

const juce::String VARNOXAudioProcessor::getProgramName (int index)
{
    return FactoryPrograms::isValidIndex (index) ? FactoryPrograms::names[(size_t) index] : FactoryPrograms::names[0];
}

void VARNOXAudioProcessor::changeProgramName (int, const juce::String&) {}

void VARNOXAudioProcessor::writeParameter (const juce::String& id, float value)
{
    if (auto* parameter = apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The order of the writes matters while the editor is open: it copies "q_global" into the
// selected element's stored Q, so the selection is set before the globals are written.
void VARNOXAudioProcessor::loadPreset (int index)
{
    if (index == FactoryPrograms::initIndex)
        loadInitProgram();
    else if (index == FactoryPrograms::telephoneIndex)
        loadTelephoneProgram();
    else if (FactoryPrograms::isValidIndex (index))
        loadTonalProgram (FactoryPrograms::tonal[(size_t) index - 1]);

    if (FactoryPrograms::isValidIndex (index))
    {
        band1IsShelf.store (false);
        band6IsShelf.store (index != FactoryPrograms::initIndex && index != FactoryPrograms::telephoneIndex);
    }

    // The audio thread routes the new values into the engine at its next block.
    resetShelvesAtInitialSettings();

    if (auto* editor = getActiveEditor())
        editor->repaint();
}

void VARNOXAudioProcessor::writeFlatBands()
{
    for (int band = 1; band <= EQProcessor::numBands; ++band)
    {
        writeParameter (ParamIDs::bandGain (band), 0.0f);
        writeParameter (ParamIDs::bandFreq (band), FactoryPrograms::defaultBandFrequencies[(size_t) band - 1]);
        bandQ[(size_t) band].store (defaultQ);
    }
}

void VARNOXAudioProcessor::loadInitProgram()
{
    selectedBand.store (noSelection);
    writeFlatBands();
    writeParameter (ParamIDs::LOWCUT_ENABLED, 0.0f);
    writeParameter (ParamIDs::LOWCUT_FREQ, 25.0f);
    writeParameter (ParamIDs::HIGHCUT_ENABLED, 0.0f);
    writeParameter (ParamIDs::HIGHCUT_FREQ, 16000.0f);
    writeParameter (ParamIDs::GAIN_GLOBAL, 0.0f);
    writeParameter (ParamIDs::FREQ_GLOBAL, 1000.0f);
    writeParameter (ParamIDs::Q_GLOBAL, defaultQ);
    writeParameter (ParamIDs::TONE, 0.5f);
}

void VARNOXAudioProcessor::loadTelephoneProgram()
{
    writeParameter (ParamIDs::TONE, 0.5f);
    writeFlatBands();
    writeParameter (ParamIDs::LOWCUT_ENABLED, 1.0f);
    writeParameter (ParamIDs::LOWCUT_FREQ, 500.0f);
    writeParameter (ParamIDs::HIGHCUT_ENABLED, 1.0f);
    writeParameter (ParamIDs::HIGHCUT_FREQ, 3000.0f);
    writeParameter (ParamIDs::Q_GLOBAL, defaultQ);
    selectedBand.store (noSelection);
}

void VARNOXAudioProcessor::loadTonalProgram (const FactoryPrograms::TonalProgram& program)
{
    writeParameter (ParamIDs::TONE, 0.5f);
    writeParameter (ParamIDs::LOWCUT_ENABLED, 1.0f);
    writeParameter (ParamIDs::LOWCUT_FREQ, program.lowCutFreq);
    writeParameter (ParamIDs::HIGHCUT_ENABLED, 0.0f);

    for (int band = 1; band <= EQProcessor::numBands; ++band)
    {
        writeParameter (ParamIDs::bandFreq (band), program.bandFreq[(size_t) band - 1]);
        writeParameter (ParamIDs::bandGain (band), program.bandGain[(size_t) band - 1]);
    }

    for (int band = 1; band <= EQProcessor::numBands; ++band)
        bandQ[(size_t) band].store (program.bandQ[(size_t) band - 1]);

    selectedBand.store (program.selectedBand);
    writeParameter (ParamIDs::GAIN_GLOBAL, program.globalGain);
    writeParameter (ParamIDs::FREQ_GLOBAL, program.globalFreq);
    writeParameter (ParamIDs::Q_GLOBAL, program.globalQ);
}

void VARNOXAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    const auto xml = state.createXml();

    if (xml == nullptr)
        return;

    xml->setAttribute ("band1IsShelf", band1IsShelf.load() ? 1 : 0);
    xml->setAttribute ("band6IsShelf", band6IsShelf.load() ? 1 : 0);

    for (size_t i = 0; i < bandQ.size(); ++i)
        xml->setAttribute ("bandQ" + juce::String (i), (double) bandQ[i].load());

    xml->setAttribute ("band1RememberedQ", (double) band1RememberedQ.load());
    xml->setAttribute ("band6RememberedQ", (double) band6RememberedQ.load());
    copyXmlToBinary (*xml, destData);
}

void VARNOXAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = PluginState::readXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    apvts.replaceState (PluginState::mergeParameters (apvts.copyState(), *xml));

    band1IsShelf.store (xml->getBoolAttribute ("band1IsShelf"));
    band6IsShelf.store (xml->getBoolAttribute ("band6IsShelf"));

    for (size_t i = 0; i < bandQ.size(); ++i)
        if (const auto q = PluginState::readQ (*xml, "bandQ" + juce::String (i)))
            bandQ[i].store (*q);

    band1RememberedQ.store (PluginState::readQ (*xml, "band1RememberedQ").value_or (defaultQ));
    band6RememberedQ.store (PluginState::readQ (*xml, "band6RememberedQ").value_or (defaultQ));
}

bool VARNOXAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}
