// Loads a built VARNOX bundle through JUCE's plug-in hosting, the way a host would, and checks
// what a host sees: the name, the parameters, the channel layouts and the level at defaults.
//
// Usage: varnox-host-check <VST3|LV2> <path to the .vst3 or .lv2 bundle> [part ...]

#include "AudioThreadWatch.h"
#include "HostEditor.h"
#include "HostInstance.h"
#include "HostReport.h"
#include "HostStress.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

namespace
{
// The name the instance must report; it is compared only in the basics part, and exactly, so case
// and spacing count.
const juce::String expectedName { "VARNOX" };
// findTypes asks JUCE's LV2 host for this URI, and hostVisibleId builds every LV2 parameter ID
// from it.
const juce::String lv2PluginUri { "https://varnox.audio/plugins/varnox" };

// Used for instantiation, for every prepareToPlay and for the sine's phase, so the test
// frequencies are exact at this rate.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// makeSine fills 40 × 512 = 20480 samples, and render feeds them to the plug-in as exactly 40 full
// blocks.
constexpr int numBlocks = 40;
// gainDb skips the first 10 × 512 = 5120 samples and measures the remaining 15360.
constexpr int numSettlingBlocks = 10;
constexpr double sineFrequency = 1000.0;
constexpr double sineAmplitude = 0.25;
constexpr double expectedGainDb = 3.0;
constexpr double gainToleranceDb = 0.05;

// One row for each parameter as a host should see it; id is the plug-in's own, and hostVisibleId
// turns it into what each format shows.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultValue;
    const char* defaultText; // as the plug-in shows it; JUCE's LV2 host shows plain numbers instead
};

// For VST3 the row order must match the plug-in's parameter order, and row i is compared with
// parameter i; for LV2 only the IDs tie rows to parameters.
constexpr ExpectedParameter expectedParameters[] {
    { "band1_gain", "Band 1 Gain", 0.0f, "0.0 dB" },
    { "band2_gain", "Band 2 Gain", 0.0f, "0.0 dB" },
    { "band3_gain", "Band 3 Gain", 0.0f, "0.0 dB" },
    { "band4_gain", "Band 4 Gain", 0.0f, "0.0 dB" },
    { "band5_gain", "Band 5 Gain", 0.0f, "0.0 dB" },
    { "band6_gain", "Band 6 Gain", 0.0f, "0.0 dB" },
    { "band7_gain", "Band 7 Gain", 0.0f, "0.0 dB" },
    { "band1_freq", "Band 1 Frequency", 60.0f, "60 Hz" },
    { "band2_freq", "Band 2 Frequency", 151.0f, "151 Hz" },
    { "band3_freq", "Band 3 Frequency", 381.0f, "381 Hz" },
    { "band4_freq", "Band 4 Frequency", 960.0f, "960 Hz" },
    { "band5_freq", "Band 5 Frequency", 2420.0f, "2.4 kHz" },
    { "band6_freq", "Band 6 Frequency", 6090.0f, "6.1 kHz" },
    { "band7_freq", "Band 7 Frequency", 6090.0f, "6.1 kHz" },
    { "q_global", "Q", 0.707f, "0.707" },
    { "gain_global", "dB", 0.0f, "0.0 dB" },
    { "freq_global", "hz", 1000.0f, "1.0 kHz" },
    { "tone", "Tone", 0.5f, "Neutral" },
    { "highcut_enabled", "High Cut Enabled", 0.0f, "Off" },
    { "highcut_freq", "High Cut Frequency", 16000.0f, "16.0 kHz" },
    { "highcut_q", "High Cut Q", 0.7f, "0.70" },
    { "lowcut_enabled", "Low Cut Enabled", 0.0f, "Off" },
    { "lowcut_freq", "Low Cut Frequency", 25.0f, "25 Hz" },
    { "lowcut_q", "Low Cut Q", 0.7f, "0.70" },
};

constexpr int numExpectedParameters = (int) std::size (expectedParameters);

// The order counts only for VST3; for LV2 both lists are sorted before they are compared.
const juce::StringArray expectedPrograms { "init", "high", "mid-high", "mid-low", "low", "telephone" };
// An index into expectedPrograms, not into the plug-in's list; checkPrograms finds that name's
// position among the names the instance reports.
constexpr int telephoneProgram = 5;

// The plug-in's own processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) overrides, by
// their mangled names: any class's outside JUCE's namespace.
bool isProcessBlockOverride (const juce::String& mangledName)
{
    // Only nested names match, and those in JUCE's namespace are left out, so the shared tail
    // picks out overrides in the plug-in's own classes.
    return mangledName.startsWith ("_ZN") && ! mangledName.startsWith ("_ZN4juce")
           && mangledName.contains ("12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE");
}

bool isVst3 (const juce::AudioPluginFormat& format)
{
    return format.getName() == juce::VST3PluginFormat::getFormatName();
}

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    // Names are compared case-sensitively; any other name gives null, which main treats as a usage
    // error.
    if (name == juce::VST3PluginFormat::getFormatName())
        return std::make_unique<juce::VST3PluginFormat>();

    if (name == juce::LV2PluginFormat::getFormatName())
        return std::make_unique<juce::LV2PluginFormat>();

    return nullptr;
}

juce::OwnedArray<juce::PluginDescription> findTypes (juce::AudioPluginFormat& format, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;

    if (isVst3 (format))
    {
        // A VST3 bundle is named by its path, so no search comes first.
        format.findAllTypesForFile (types, bundle.getFullPathName());
        return types;
    }

    // JUCE's LV2 host ignores LV2_PATH and looks plug-ins up by URI only, so the bundle's
    // folder has to be loaded into its world before the URI means anything.
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
    // Looked up by URI after the search, so runChecks' "one plug-in" check fails if the bundle's
    // folder did not provide that URI.
    format.findAllTypesForFile (types, lv2PluginUri);
    return types;
}

// An installed copy of the plug-in could shadow the bundle under test, so the code that runs
// must have been mapped from inside that bundle.
bool isLoadedFromBundle (const juce::File& bundle)
{
    // Linux's list of the files mapped into this process; the plug-in's library appears there only
    // once it is instantiated.
    const auto mappedFiles = juce::File ("/proc/self/maps").loadFileAsString();
    // The trailing slash requires a file inside the bundle folder, so a sibling folder whose name
    // merely starts with the bundle's name does not match.
    return mappedFiles.contains (bundle.getFullPathName() + "/");
}

// Hosts store these in sessions: a VST3 host sees JUCE's hash of the ID, an LV2 host the
// parameter's URI, which JUCE's LV2 host reports with a "des:" prefix.
juce::String hostVisibleId (const juce::AudioPluginFormat& format, const juce::String& id)
{
    if (isVst3 (format))
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

    // For example "band1_gain" becomes "des:", the URI, ":" and "band1_gain".
    return "des:" + lv2PluginUri + ":" + id;
}

bool showsDefault (const juce::AudioPluginFormat& format, const juce::AudioProcessorParameter& parameter,
                   const ExpectedParameter& expected)
{
    const auto text = parameter.getText (parameter.getDefaultValue(), 100);

    if (isVst3 (format))
        return text == expected.defaultText;

    // The tolerance is 0.1% of defaults above 1 and 0.001 at or below 1: 2420 allows 2.42 and 0.5
    // allows 0.001. A word such as "Off" parses as 0, which matches a default of 0.
    return std::abs (text.getFloatValue() - expected.defaultValue) <= 0.001f * std::max (1.0f, expected.defaultValue);
}

// What a host that stores or edits values as text gets back must show the same text.
juce::String firstTextNotReadBack (const juce::AudioProcessorParameter& parameter)
{
    // Tries 101 normalised values, 0.00 to 1.00 in steps of 0.01, and returns the first text that
    // changes on a round trip; an empty result means none did.
    for (int step = 0; step <= 100; ++step)
    {
        const auto text = parameter.getText ((float) step / 100.0f, 100);

        if (parameter.getText (parameter.getValueForText (text), 100) != text)
            return text;
    }

    return {};
}

void checkParameters (Report& report, const juce::AudioPluginFormat& format, const juce::AudioPluginInstance& instance)
{
    const auto parameters = pluginParameters (instance);

    // The count is only reported; the loop below runs over the expected rows whatever it found.
    report.check (parameters.size() == numExpectedParameters, juce::String (numExpectedParameters) + " parameters",
                  "found " + juce::String (parameters.size()));

    juce::StringArray ids, duplicates;

    // Each repeat of an ID is added, so an ID found three times gives two entries.
    for (const auto* parameter : parameters)
        if (! ids.addIfNotAlreadyThere (idOf (*parameter)))
            duplicates.add (idOf (*parameter));

    // LV2 gives parameters no order and JUCE's LV2 host sorts them by URI, so there they are matched by ID.
    const auto keepsOrder = isVst3 (format);
    juce::StringArray mismatches, wrongDefaults, unstableTexts;

    for (int index = 0; index < numExpectedParameters; ++index)
    {
        const auto& expected = expectedParameters[index];
        const auto expectedId = hostVisibleId (format, expected.id);
        // For LV2 the expected ID is looked up, so a parameter missing from the plug-in is
        // reported as missing and not as a name mismatch.
        const auto* parameter = keepsOrder ? parameters[index] : findById (parameters, expectedId);

        if (parameter == nullptr)
        {
            mismatches.add ("#" + juce::String (index + 1) + " missing [" + expectedId + "]");
            continue;
        }

        const auto name = parameter->getName (100);
        const auto id = idOf (*parameter);

        // Name and ID are reported together in one entry, so a parameter with both wrong gives one
        // mismatch.
        if (name != expected.name || id != expectedId)
            mismatches.add ("#" + juce::String (index + 1) + " '" + name + "' [" + id + "] instead of '"
                            + expected.name + "' [" + expectedId + "]");

        if (! showsDefault (format, *parameter, expected))
            wrongDefaults.add (name + " shows '" + parameter->getText (parameter->getDefaultValue(), 100) + "'");

        if (const auto text = firstTextNotReadBack (*parameter); text.isNotEmpty())
            unstableTexts.add (name + " '" + text + "' reads back as '"
                               + parameter->getText (parameter->getValueForText (text), 100) + "'");
    }

    // All four checks are always reported, each listing every offending parameter.
    report.check (mismatches.isEmpty(), keepsOrder ? "parameter names and IDs in order" : "parameter names and IDs",
                  mismatches.joinIntoString ("; "));
    report.check (duplicates.isEmpty(), "parameter IDs unique", duplicates.joinIntoString (", "));
    report.check (wrongDefaults.isEmpty(), "default values", wrongDefaults.joinIntoString ("; "));
    report.check (unstableTexts.isEmpty(), "value texts read back as themselves (101 values each)",
                  unstableTexts.joinIntoString ("; "));
}

// One main input bus and one main output bus, the only shapes checkLayouts and checkLevel ask for.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

juce::String describe (const juce::AudioProcessor::BusesLayout& layout)
{
    return layout.getMainInputChannelSet().getDescription() + " in / "
           + layout.getMainOutputChannelSet().getDescription() + " out";
}

void checkLayouts (Report& report, const juce::AudioPluginFormat& format, juce::AudioPluginInstance& instance)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct LayoutCase
    {
        juce::AudioProcessor::BusesLayout layout;
        bool acceptedByVst3;
        bool acceptedByLv2; // LV2 ports are fixed, so only the declared stereo pair exists there
    };

    // Only matching mono or stereo pairs may pass, and mixed pairs must always be refused; LV2
    // accepts stereo alone.
    const LayoutCase cases[] {
        { makeLayout (mono, mono), true, false },
        { makeLayout (stereo, stereo), true, true },
        { makeLayout (mono, stereo), false, false },
        { makeLayout (stereo, mono), false, false },
    };

    for (const auto& layoutCase : cases)
    {
        const auto expected = isVst3 (format) ? layoutCase.acceptedByVst3 : layoutCase.acceptedByLv2;
        // Both the query and the real change must agree with the expectation. The instance keeps
        // whatever the last accepted layout was, so later checks set their own layout first.
        const auto supported = instance.checkBusesLayoutSupported (layoutCase.layout);
        const auto applied = instance.setBusesLayout (layoutCase.layout);

        report.check (supported == expected && applied == expected,
                      describe (layoutCase.layout) + (expected ? " accepted" : " refused"));
    }
}

juce::AudioBuffer<float> makeSine (int numChannels, double frequency = sineFrequency)
{
    // Every channel gets the same signal, amplitude 0.25, so each channel's gain is measured
    // against the same input.
    juce::AudioBuffer<float> sine (numChannels, numBlocks * blockSize);

    for (int sample = 0; sample < sine.getNumSamples(); ++sample)
    {
        // The phase comes from the absolute sample index rather than a running sum, so it does not
        // drift; at 1 kHz one cycle is 48 samples.
        const auto phase = juce::MathConstants<double>::twoPi * frequency * sample / sampleRate;

        for (int channel = 0; channel < numChannels; ++channel)
            sine.setSample (channel, sample, (float) (sineAmplitude * std::sin (phase)));
    }

    return sine;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    // The copy is processed in place, and the input stays unchanged as the reference for gainDb.
    auto output = input;
    juce::MidiBuffer midi;

    // Each call is a full prepare, process and release cycle, so each render in checkPrograms is
    // prepared again.
    instance.prepareToPlay (sampleRate, blockSize);

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The block aliases the output's channels from start; since the length is an exact
        // multiple of blockSize, no block runs past the end.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, blockSize);
        instance.processBlock (block, midi);
        // Cleared so that any events the plug-in put in are not fed back in with the next block.
        midi.clear();
    }

    instance.releaseResources();
    return output;
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            if (! std::isfinite (buffer.getSample (channel, sample)))
                return false;

    return true;
}

// Only the blocks after the filters have settled are measured.
double gainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel)
{
    const auto start = numSettlingBlocks * blockSize;
    const auto length = input.getNumSamples() - start;
    // The ratio of RMS levels over the settled part; for example, 1.4125 gives 3.0 dB.
    const auto ratio = (double) output.getRMSLevel (channel, start, length) / input.getRMSLevel (channel, start, length);
    return juce::Decibels::gainToDecibels (ratio);
}

void checkLevel (Report& report, juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels)
{
    const auto label = channels.getDescription() + ": ";

    // check returns its condition, so a refused layout skips the render and the gain checks for
    // it.
    if (! report.check (instance.setBusesLayout (makeLayout (channels, channels)), label + "layout set"))
        return;

    const auto input = makeSine (channels.size());
    const auto output = render (instance, input);

    // Gains are measured only from finite output, since one NaN would spoil the RMS.
    if (! report.check (isFinite (output), label + "output finite"))
        return;

    for (int channel = 0; channel < channels.size(); ++channel)
    {
        const auto gain = gainDb (input, output, channel);
        // One check per channel, each reporting the gain it measured.
        report.check (std::abs (gain - expectedGainDb) <= gainToleranceDb,
                      label + "channel " + juce::String (channel + 1) + " gain " + juce::String (expectedGainDb, 1)
                          + " +/- " + juce::String (gainToleranceDb, 2) + " dB",
                      "measured " + juce::String (gain, 3) + " dB");
    }
}

void checkPrograms (Report& report, const juce::AudioPluginFormat& format, juce::AudioPluginInstance& instance)
{
    juce::StringArray names;

    for (int index = 0; index < instance.getNumPrograms(); ++index)
        names.add (instance.getProgramName (index));

    // LV2 presets come without an order, so there only the set of names is compared.
    auto comparable = names;
    auto expected = expectedPrograms;

    if (! isVst3 (format))
    {
        // Sorted in place on copies, so the failure message still lists the names in the order the
        // plug-in gave them.
        comparable.sort (false);
        expected.sort (false);
    }

    report.check (comparable == expected, "programs " + expectedPrograms.joinIntoString (", "),
                  "found " + names.joinIntoString (", "));

    // The three telephone renders need stereo, and only channel 0 is measured.
    if (! report.check (instance.setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())),
                        "stereo layout set for the telephone program"))
        return;

    // The program is chosen by where the plug-in listed it, since LV2 may list presets in another
    // order.
    instance.setCurrentProgram (names.indexOf (expectedPrograms[telephoneProgram]));
    // Each call renders a fresh 40-block sine at that frequency and measures it after settling.
    const auto gainAt = [&instance] (double frequency)
    {
        const auto input = makeSine (2, frequency);
        return gainDb (input, render (instance, input), 0);
    };

    const auto middle = gainAt (1200.0);
    const auto low = gainAt (100.0);
    const auto high = gainAt (12000.0);
    // Both edges must sit more than 20 dB below the middle: with 1.2 kHz at -1 dB, 100 Hz and 12
    // kHz must fall below -21 dB.
    report.check (low < middle - 20.0 && high < middle - 20.0, "telephone program limits the band",
                  juce::String (low, 1) + " / " + juce::String (middle, 1) + " / " + juce::String (high, 1)
                      + " dB at 100 Hz / 1.2 kHz / 12 kHz");
}

struct Parts
{
    // These defaults, everything but editorThreads, apply when no part is named.
    bool basics = true, processing = true, automation = true, state = true, editor = true, editorThreads = false;
};

void runChecks (Report& report, juce::AudioPluginFormat& format, const juce::File& bundle, Parts parts)
{
    const auto types = findTypes (format, bundle);

    if (! report.check (types.size() == 1, "one " + format.getName() + " plug-in in " + bundle.getFullPathName(),
                        "found " + juce::String (types.size())))
        return;

    // Each call makes a fresh instance and reports whether it was created; checkState and
    // checkEditor call it for instances of their own.
    const auto createInstance = [&]
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        report.check (instance != nullptr, "instantiated", error);
        return instance;
    };

    const auto instance = createInstance();

    if (instance == nullptr)
        return;

    // Checked only after instantiation, when the plug-in's library is mapped.
    report.check (isLoadedFromBundle (bundle), "code loaded from the bundle under test");

    auto processBlockCode = findLoadedFunctions (bundle, isProcessBlockOverride);
    report.check (! processBlockCode.empty(), "processBlock found in the plug-in's symbols");
    // Handed over before any part processes audio, so processing in the basics part is watched
    // too.
    AudioThreadWatch::watchCode (std::move (processBlockCode), findLoadedCode (bundle));

    if (parts.basics)
    {
        report.check (instance->getName() == expectedName, "name is " + expectedName, "found '" + instance->getName() + "'");
        checkParameters (report, format, *instance);
        checkLayouts (report, format, *instance);
        checkLevel (report, *instance, juce::AudioChannelSet::stereo());

        // A mono layout cannot be asked of an LV2 plug-in, whose ports are fixed.
        if (isVst3 (format))
            checkLevel (report, *instance, juce::AudioChannelSet::mono());

        checkPrograms (report, format, *instance);
    }

    // Runs between the basics and the processing parts, whichever parts were chosen.
    AudioThreadWatch::takeTallies();

    if (parts.processing)
        checkProcessing (report, *instance, isVst3 (format));

    if (parts.automation)
        checkAutomation (report, *instance);

    // Every function of the bundle is passed, and this runs once if either audio part ran.
    if (parts.processing || parts.automation)
        checkAudioThread (report, findLoadedFunctions (bundle, [] (const juce::String&) { return true; }));

    if (parts.state)
        checkState (report, *instance, createInstance);

    // Naming "editor" runs every editor case; "editor-threads" alone runs only those with a second
    // thread.
    if (parts.editor || parts.editorThreads)
        checkEditor (report, createInstance, parts.editor ? EditorCases::all : EditorCases::withOtherThreads);
}

const char* const usage = "Usage: varnox-host-check <VST3|LV2> <path to the .vst3 or .lv2 bundle> [part ...]\n"
                          "Parts: basics processing automation state editor editor-threads (all but the last when none\n"
                          "is named; editor-threads: only the editor's cases with a second thread)";

std::optional<Parts> partsFromArguments (int argc, char* argv[])
{
    // Three arguments means no part was named.
    if (argc == 3)
        return Parts {};

    // Only the parts that are named run: for example "state editor-threads" turns on just those
    // two, and naming a part twice does no harm.
    Parts parts { false, false, false, false, false, false };
    const std::pair<const char*, bool Parts::*> names[] {
        { "basics", &Parts::basics },         { "processing", &Parts::processing }, { "automation", &Parts::automation },
        { "state", &Parts::state },           { "editor", &Parts::editor },         { "editor-threads", &Parts::editorThreads },
    };

    for (int index = 3; index < argc; ++index)
    {
        const auto* name = std::find_if (std::begin (names), std::end (names),
                                         [&] (const auto& entry) { return juce::String (entry.first) == argv[index]; });

        // An unknown part name gives nullopt, which main answers with the usage text and exit code
        // 2.
        if (name == std::end (names))
            return std::nullopt;

        // Sets the field that the table pairs with the name.
        parts.*(name->second) = true;
    }

    return parts;
}

// The bundle's real path, so it can be recognised among the process's mapped files.
juce::File resolveBundle (const char* path)
{
    std::error_code error;
    // canonical resolves links to match the paths that /proc/self/maps lists; if it fails, for
    // example because the path is missing, the absolute path is used, and the checks then report
    // that no plug-in was found.
    const auto resolved = std::filesystem::canonical (path, error);
    return juce::File (juce::String (error ? std::filesystem::absolute (path).string() : resolved.string()));
}
} // namespace

int main (int argc, char* argv[])
{
    // Plug-ins are created and run on the message thread, as in a host.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The format is looked up only when a bundle path is given too, so fewer arguments count as a
    // usage error.
    const auto format = argc >= 3 ? makeFormat (argv[1]) : nullptr;
    const auto parts = partsFromArguments (argc, argv);

    if (format == nullptr || ! parts.has_value())
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    Report report;
    runChecks (report, *format, resolveBundle (argv[2]), *parts);
    // 0 when every check passed and 1 otherwise; 2 is kept for usage errors.
    return report.allPassed() ? 0 : 1;
}
