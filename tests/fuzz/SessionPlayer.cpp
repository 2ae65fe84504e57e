/*
 * Turns fuzz bytes into calls on one processor and checks the processor after each audio block.
 * play reads an operation byte, and playOperation hands it to a reader that takes that operation's
 * arguments from the same cursor. Only processOp returns problems, and any problem ends the
 * session. The cursor, the open undo steps, the stash, the channel count and the block size
 * persist between operations, so each block runs in whatever state the earlier edits, restores and
 * re-preparations left. At the end every open step is closed and the checks run once more.
 */
#include "SessionPlayer.h"

#include "StateChecks.h"

#include <cfloat>
#include <cstring>
#include <random>
#include <limits>

namespace
{
// Order matters because code % numOperations picks the case. With 24 operations, byte 24 is
// setParameterOp and byte 47 is processOp, so inserting a member renumbers every case and changes
// what a stored corpus plays.
enum Operation : uint8_t
{
    setParameterOp,
    setProgramOp,
    selectOp,
    dragOp,
    resetOp,
    toggleOp,
    resetKnobOp,
    setKnobOp,
    stepQOp,
    setStoredQOp,
    loadProgramOp,
    beginEditOp,
    endEditOp,
    openStepOp,
    closeStepOp,
    undoOp,
    redoOp,
    switchSlotOp,
    copyToOtherOp,
    stashOp,
    restoreOp,
    syncOp,
    prepareOp,
    processOp,
    numOperations
};

// mixture must stay after the four plain signals, because sampleOf draws random() % mixture to
// choose among the members before it.
enum Signal : uint8_t
{
    silence,
    fullScaleNoise,
    denormals,
    hugeValues,
    mixture,
    numSignals
};

constexpr double initialSampleRate = 48000.0;
constexpr int initialBlockSize = 512;
constexpr int maximumBlockSize = 4096;
// openStep ignores requests once this many ScopedSteps are held.
constexpr size_t maximumOpenSteps = 8;
// A prepare byte below 128 indexes this list modulo its eight entries.
constexpr double sampleRates[] { 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };

// Each call draws from the caller's generator, so one seeded generator run across both channels
// gives them different but repeatable samples.
float sampleOf (Signal signal, std::minstd_rand& random)
{
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    switch (signal)
    {
        case fullScaleNoise: return unit (random);
        // Scaling by FLT_MIN puts every nonzero sample below the smallest normal float, so each
        // one is denormal.
        case denormals: return unit (random) * FLT_MIN;
        // There are two draws here: the first sends roughly half the samples to -FLT_MAX, and the
        // rest get a second draw scaled to ±1e30.
        case hugeValues: return unit (random) < 0.0f ? -FLT_MAX : unit (random) * 1.0e30f;
        // random() % mixture is 0 to 3, so each sample comes from one of the four plain signals
        // and the recursion never reaches mixture again.
        case mixture: return sampleOf ((Signal) (random() % mixture), random);
        case silence:
        case numSignals: break;
    }

    return 0.0f;
}

// Gives a readable form for failure messages: one line per band, then the low and high cuts.
juce::String describe (const EQSettings& s)
{
    juce::String text;

    for (size_t i = 0; i < EQSettings::numBands; ++i)
        text << "band " << (int) i + 1 << ": " << s.bandGainDb[i] << " dB at " << s.bandFreq[i] << " Hz, Q " << s.bandQ[i]
             << (s.bandShelf[i] ? " shelf" : "") << "\n";

    text << "low cut " << (s.lowCutEnabled ? "on" : "off") << " at " << s.lowCutFreq << " Hz, slope " << s.lowCutQ << "\n";
    text << "high cut " << (s.highCutEnabled ? "on" : "off") << " at " << s.highCutFreq << " Hz, slope " << s.highCutQ;
    return text;
}
} // namespace

SessionPlayer::SessionPlayer (const uint8_t* bytes, size_t length) : data (bytes), size (length)
{
    processor.setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);
    processor.prepareToPlay (initialSampleRate, initialBlockSize);
}

juce::StringArray SessionPlayer::play()
{
    while (position < size)
        if (auto problems = playOperation (nextByte()); ! problems.isEmpty())
            return problems;

    // Steps are popped newest first, so they end in the reverse of the order they opened, before
    // the final save.
    while (! openSteps.empty())
        closeStep();

    // The buffer here is empty, so nonFiniteSamples finds nothing and only the save-and-restore
    // comparison can fail.
    return checks ({});
}

uint8_t SessionPlayer::nextByte()
{
    return position < size ? data[position++] : 0;
}

int SessionPlayer::nextSignedByte()
{
    // The byte is reinterpreted as signed, so indices run from -128 to 127 and negative or
    // too-large element numbers reach the model.
    return (int8_t) nextByte();
}

uint16_t SessionPlayer::nextWord()
{
    return (uint16_t) (nextByte() | nextByte() << 8);
}

uint32_t SessionPlayer::nextLong()
{
    return (uint32_t) nextWord() | (uint32_t) nextWord() << 16;
}

// Any bit pattern: NaNs, infinities and denormals included.
float SessionPlayer::nextFloat()
{
    const auto bits = nextLong();
    float value;
    // memcpy keeps the exact bit pattern that the two words formed.
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// What a mouse position or a typed number can give: any finite number.
float SessionPlayer::nextFiniteValue()
{
    const auto value = nextFloat();
    // Infinities and NaNs read as 0, so drag and setKnob only ever see finite numbers.
    return std::isfinite (value) ? value : 0.0f;
}

// The ends, the smallest step off them, and values on coarse and fine grids in between.
float SessionPlayer::nextNormalisedValue()
{
    switch (nextByte() % 6)
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return std::numeric_limits<float>::denorm_min();
        case 3: return std::nextafter (1.0f, 0.0f);
        // Gives steps of 1/255: byte 0 gives 0, 128 gives about 0.502, and 255 gives exactly 1.
        case 4: return (float) nextByte() / 255.0f;
        // Dividing by 2^32 - 1 in double covers 0 to 1 inclusive; the largest long gives exactly
        // 1.
        default: return (float) ((double) nextLong() / 4294967295.0);
    }
}

juce::StringArray SessionPlayer::playOperation (uint8_t code)
{
    auto& elements = processor.elements;
    using Knob = ElementControls::Knob;

    // Only the default case, processOp, returns its result; every other case falls through to the
    // empty list.
    switch (code % numOperations)
    {
        case setParameterOp: setParameter(); break;
        case setProgramOp: processor.setCurrentProgram (nextSignedByte()); break;
        case selectOp: elements.select (nextSignedByte()); break;
        case dragOp: drag(); break;
        case resetOp: elements.reset (nextSignedByte()); break;
        case toggleOp: elements.toggle (nextSignedByte()); break;
        case resetKnobOp: elements.resetKnob ((Knob) (nextByte() % 3)); break;
        case setKnobOp: setKnob(); break;
        case stepQOp: stepQ(); break;
        case setStoredQOp: setStoredQ(); break;
        case loadProgramOp: elements.loadProgram (nextSignedByte()); break;
        case beginEditOp: elements.beginEdit (nextSignedByte()); break;
        case endEditOp: elements.endEdit(); break;
        case openStepOp: openStep(); break;
        case closeStepOp: closeStep(); break;
        case undoOp: processor.history().undo(); break;
        case redoOp: processor.history().redo(); break;
        // Only the low bit matters: odd bytes switch to b, even bytes to a.
        case switchSlotOp: processor.compare.switchTo ((nextByte() & 1) != 0 ? SettingsCompare::Slot::b : SettingsCompare::Slot::a); break;
        case copyToOtherOp: processor.compare.copyToOther(); break;
        // Only one save is kept. A restoreOp before any stashOp hands setStateInformation an empty
        // block of size 0.
        case stashOp: stash = stateCheck::save (processor); break;
        case restoreOp: stateCheck::restore (processor, stash.getData(), stash.getSize()); break;
        case syncOp: elements.sync(); break;
        case prepareOp: prepare(); break;
        default: return playBlock();
    }

    return {};
}

// A host's write: inside a gesture, outside one, or as a host's automation arrives (the value
// set, then the listeners told).
void SessionPlayer::setParameter()
{
    const auto& parameters = processor.getParameters();
    // The index wraps modulo the parameter count, so every byte names some parameter.
    auto* parameter = parameters[nextByte() % parameters.size()];
    const auto how = nextByte() % 3;
    const auto value = nextNormalisedValue();

    if (how == 0)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
    else if (how == 1)
    {
        parameter->setValueNotifyingHost (value);
    }
    else
    {
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
}

void SessionPlayer::drag()
{
    // The arguments go into locals first because C++ leaves the order in which a call's arguments
    // are evaluated unspecified. Reading them inside one call could swap which bytes become the
    // element, the frequency and the value.
    const auto element = nextSignedByte();
    const auto frequency = nextFiniteValue();
    processor.elements.drag (element, frequency, nextFiniteValue());
}

void SessionPlayer::setKnob()
{
    // For the same reason the knob, taken from the byte modulo 3, is read before its value.
    const auto knob = (ElementControls::Knob) (nextByte() % 3);
    processor.elements.setKnob (knob, nextFiniteValue());
}

void SessionPlayer::stepQ()
{
    // The element is read before the step, for the same ordering reason as in drag.
    const auto element = nextSignedByte();
    processor.elements.stepQ (element, nextSignedByte());
}

void SessionPlayer::setStoredQ()
{
    // The element wraps into range, but the Q is any bit pattern, NaN and infinities included, so
    // rangeProblems sees whatever setStoredQ keeps.
    const auto element = nextByte() % ElementControls::numElements;
    processor.elements.setStoredQ (element, nextFloat());
}

void SessionPlayer::openStep()
{
    // Each ScopedStep stays alive in openSteps until closeStep destroys the newest one.
    if (openSteps.size() < maximumOpenSteps)
        openSteps.push_back (std::make_unique<EditHistory::ScopedStep> (processor.history()));
}

void SessionPlayer::closeStep()
{
    if (! openSteps.empty())
        openSteps.pop_back();
}

// As a host changes the rate, the block size or the channels: released, laid out, prepared.
void SessionPlayer::prepare()
{
    const auto rateCode = nextByte();
    // A byte below 128 picks from the list, so 10 gives 44100. Otherwise a word spreads linearly
    // from 22050 at word 0 to 192000 at word 65535.
    const auto sampleRate = rateCode < 128 ? sampleRates[rateCode % std::size (sampleRates)]
                                           : 22050.0 + (192000.0 - 22050.0) * nextWord() / 65535.0;
    // Block sizes run from 1 to 4096: word 0 gives 1, word 4095 gives 4096, and word 4096 wraps
    // back to 1.
    preparedBlockSize = 1 + nextWord() % maximumBlockSize;
    numChannels = (nextByte() & 1) != 0 ? 1 : 2;

    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    // Resources are released before the layout changes, and the rate details are set before
    // prepareToPlay, in the order a host uses.
    processor.releaseResources();
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
    processor.prepareToPlay (sampleRate, preparedBlockSize);
}

juce::StringArray SessionPlayer::playBlock()
{
    // Lengths run from 0 to the prepared size inclusive, so empty blocks happen. With 512
    // prepared, word 1000 gives 1000 % 513 = 487.
    const auto length = nextWord() % (preparedBlockSize + 1);
    const auto kind = nextByte();
    auto buffer = inputBlock (length, (Signal) (kind % numSignals), nextByte());
    juce::MidiBuffer midi;

    // kind % 5 picks the signal and the top bit picks bypass. For example, 131 gives 131 % 5 = 1,
    // which is full-scale noise, bypassed.
    if ((kind & 0x80) != 0)
        processor.processBlockBypassed (buffer, midi);
    else
        processor.processBlock (buffer, midi);

    return checks (buffer);
}

juce::AudioBuffer<float> SessionPlayer::inputBlock (int numSamples, int signal, uint8_t seed) const
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // Adding 1 to the seed byte gives seeds 1 to 256, so each byte always produces the same
    // samples.
    std::minstd_rand random (seed + 1u);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, sampleOf ((Signal) signal, random));

    return buffer;
}

// What a host hears must be finite, and what it saves must sound the same once restored.
juce::StringArray SessionPlayer::checks (const juce::AudioBuffer<float>& output)
{
    auto problems = stateCheck::nonFiniteSamples (output);
    const auto heard = processor.elements.route();
    const auto saved = stateCheck::save (processor);

    // The restored processor is a fresh, unprepared one, as when a host loads a saved state into a
    // new instance.
    VARNOXAudioProcessor restored;
    stateCheck::restore (restored, saved.getData(), saved.getSize());
    problems.addArray (stateCheck::rangeProblems (restored));

    // The comparison goes through route() rather than the saved bytes, so two states that differ
    // in bytes but route to the same settings pass.
    if (const auto restoredHears = restored.elements.route(); restoredHears != heard)
        problems.add ("restored from a save, a processor hears\n" + describe (restoredHears) + "\nwhere the saved one hears\n"
                      + describe (heard) + "\nThe saved state:\n" + stateCheck::stateText (saved));

    return problems;
}
