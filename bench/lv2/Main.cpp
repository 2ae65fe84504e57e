/*
 * Runs in one of three modes: writing a pink-noise file, writing a sine file, or benchmarking one
 * or two LV2 plug-ins on an audio file. For a benchmark, benchmark reads the input and fixes the
 * measured window, then loads each plug-in through lilv with one shared URID map and host feature
 * set and applies its settings. runPasses then runs warm-up and timed passes, taking turns between
 * the contenders. report prints timing and gain, and any requested states are saved last.
 * Command-line mistakes end with exit code 2 and the usage text; any other exception ends with
 * exit code 1.
 */
#include "AudioFiles.h"
#include "Lv2Plugin.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace
{
// Printed alone for --help, and after the message of every UsageError.
const char* const usage = R"(Usage: varnox-lv2-bench --write-noise FILE [--seconds S]
       varnox-lv2-bench --write-sine FILE --frequency HZ [--seconds S]
       varnox-lv2-bench --input FILE [--passes N] [--warm-up N] [--block N]
                        [--from-ms MS] [--to-ms MS] PLUGIN [PLUGIN]

Times LV2 plug-ins on a stereo file as a host runs them, and measures their output level. PLUGIN
is --plugin URI followed by its settings, which apply in this order wherever they stand:
  --program LABEL       restore the plug-in's own preset of that rdfs:label
  --state FILE          restore a state from Turtle (with the file itself, <>, as its subject)
  --port SYMBOL=VALUE   set a control input port; the others keep their defaults
  --set PROPERTY=VALUE  send a patch:Set with an atom:Float in the first block
  --save-state FILE     after the measurement, save the plug-in's state properties as Turtle
                        (which --state reads back)

Plug-ins are found through LV2_PATH. The file runs through in blocks of --block frames (256),
--warm-up passes (3) first, then --passes timed passes (30), taking turns with two plug-ins.
Each pass is timed by the thread's CPU clock. Prints for each plug-in
  uri=URI bundle=DIR median_ns_per_frame=X min_ns_per_frame=X gain_db=X
where gain_db is the last pass's output RMS against the input's, in dB, both taken over the
frames from --from-ms (0) to --to-ms (the end) of the file; and then, for two plug-ins,
  ratio=X (the first plug-in's median over the second's).
With --warm-up 0 --passes 1, the window sees the first audio after the settings were applied.

--write-noise writes 48 kHz stereo pink noise, --write-sine a 48 kHz sine of --frequency Hz on
both channels, both at -20 dBFS RMS and 10 s long unless --seconds says otherwise.

Exit codes: 0 done, 1 a plug-in, setting or file failed or an output was not finite,
2 a wrong command line.
)";

// A separate type so that main can tell command-line mistakes (exit 2, usage shown) from run
// failures (exit 1).
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One --plugin and the settings that follow it. loadPlugin applies them as program, state, ports,
// then properties, whatever their order on the command line.
struct PluginSettings
{
    std::string uri, program, stateToRestore, stateToSave;
    std::vector<std::pair<std::string, float>> ports, properties;
};

// The defaults here are the ones the usage text promises.
struct Options
{
    std::string noiseFile, sineFile, input;
    double seconds = 10, frequency = 0, fromMs = 0;
    std::optional<double> toMs;
    long passes = 30, warmUpPasses = 3, blockSize = 256;
    std::vector<PluginSettings> plugins;
};

// stod's own exceptions (invalid_argument, out_of_range, both logic_errors) leave used at 0 and so
// become a UsageError. Trailing text is rejected because used must cover the whole string:
// "12.5ms" parses 4 of 6 characters and fails. "inf" and "nan" parse fully but fail the finiteness
// test.
double parseNumber (const std::string& text)
{
    size_t used = 0;
    double value = 0;

    try
    {
        value = std::stod (text, &used);
    }
    catch (const std::logic_error&)
    {
    }

    if (used == 0 || used != text.size() || ! std::isfinite (value))
        throw UsageError ("not a number: " + text);

    return value;
}

// Any finite whole number from the minimum up to a million is accepted, so "2.0" and "1e3" count
// as 2 and 1000, while "2.5" fails.
long parseCount (const std::string& text, long minimum)
{
    const auto value = parseNumber (text);

    if (value != std::floor (value) || value < (double) minimum || value > 1.0e6)
        throw UsageError ("not a count of at least " + std::to_string (minimum) + ": " + text);

    return (long) value;
}

// Splits at the last '=', so a name may itself contain '=': "a=b=3" gives name "a=b" and value 3.
// An empty name is refused, and an empty value fails in parseNumber.
std::pair<std::string, float> parseAssignment (const std::string& text)
{
    const auto equals = text.rfind ('=');

    if (equals == std::string::npos || equals == 0)
        throw UsageError ("not NAME=VALUE: " + text);

    return { text.substr (0, equals), (float) parseNumber (text.substr (equals + 1)) };
}

// Returns false for a flag that is not a plug-in setting so that parseOption can report it.
// Repeating --program or a state flag keeps the last value, while --port and --set accumulate and
// are applied in the order given.
bool parsePluginSetting (PluginSettings& plugin, const std::string& flag, const std::string& value)
{
    if (flag == "--program")
        plugin.program = value;
    else if (flag == "--state")
        plugin.stateToRestore = value;
    else if (flag == "--save-state")
        plugin.stateToSave = value;
    else if (flag == "--port")
        plugin.ports.push_back (parseAssignment (value));
    else if (flag == "--set")
        plugin.properties.push_back (parseAssignment (value));
    else
        return false;

    return true;
}

// Global options are recognised anywhere, even between plug-ins. Any other flag is taken as a
// setting of the most recent --plugin.
void parseOption (Options& options, const std::string& flag, const std::string& value)
{
    if (flag == "--write-noise")
        options.noiseFile = value;
    else if (flag == "--write-sine")
        options.sineFile = value;
    else if (flag == "--frequency")
        options.frequency = parseNumber (value);
    else if (flag == "--seconds")
        options.seconds = parseNumber (value);
    else if (flag == "--input")
        options.input = value;
    else if (flag == "--passes")
        options.passes = parseCount (value, 1);
    else if (flag == "--warm-up")
        options.warmUpPasses = parseCount (value, 0);
    else if (flag == "--block")
        options.blockSize = parseCount (value, 1);
    else if (flag == "--from-ms")
        options.fromMs = parseNumber (value);
    else if (flag == "--to-ms")
        options.toMs = parseNumber (value);
    else if (flag == "--plugin")
        options.plugins.push_back ({ value, {}, {}, {}, {}, {} });
    else if (options.plugins.empty() || ! parsePluginSetting (options.plugins.back(), flag, value))
        throw UsageError ("unknown option, or a plug-in setting before --plugin: " + flag);
}

// Arguments are read strictly as flag/value pairs, so a flag left without a value is an error. The
// checks run after every pair is read; --seconds is validated in every mode, including benchmarks
// that do not use it.
Options parseCommandLine (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; i += 2)
    {
        if (i + 1 == argc)
            throw UsageError (std::string (argv[i]) + " needs a value");

        parseOption (options, argv[i], argv[i + 1]);
    }

    // Each bool promotes to 0 or 1, so the sum counts how many modes were named.
    const auto numModes = ! options.noiseFile.empty() + ! options.sineFile.empty() + ! options.input.empty();

    if (numModes != 1)
        throw UsageError ("give one of --write-noise, --write-sine and --input");

    if (! options.sineFile.empty() && options.frequency <= 0.0)
        throw UsageError ("--write-sine needs a positive --frequency");

    if (options.fromMs < 0.0 || (options.toMs && *options.toMs <= options.fromMs))
        throw UsageError ("--from-ms must be at least 0 and before --to-ms");

    if (! options.input.empty() && (options.plugins.empty() || options.plugins.size() > 2))
        throw UsageError ("give one or two plug-ins");

    if (options.seconds <= 0.0)
        throw UsageError ("--seconds must be positive");

    return options;
}

// CPU time consumed by this thread only, so time spent descheduled, or work done on other threads,
// is not counted.
double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

// One plug-in under test. output receives each pass's result, overwriting the previous one, and
// nsPerFrame holds one entry per timed pass.
struct Contender
{
    PluginSettings settings;
    std::unique_ptr<Lv2Plugin> plugin;
    Audio output;
    std::vector<double> nsPerFrame;
};

// The channel check comes before any setting is applied. A preset or state restored first can then
// be partly overridden by later --port values, and queued patch:Set messages reach the plug-in
// only in the first block that runs.
std::unique_ptr<Lv2Plugin> loadPlugin (LilvWorld* world, HostFeatures& features, const PluginSettings& settings,
                                       const Audio& input)
{
    auto plugin = std::make_unique<Lv2Plugin> (world, features, settings.uri, input.sampleRate);

    if (plugin->numAudioInputs() != input.channels.size() || plugin->numAudioOutputs() != input.channels.size())
        throw std::runtime_error ("<" + settings.uri + "> does not have as many audio inputs and outputs as the file has channels");

    if (! settings.program.empty())
        plugin->loadPreset (settings.program);

    if (! settings.stateToRestore.empty())
        plugin->restoreState (settings.stateToRestore);

    for (const auto& [symbol, value] : settings.ports)
        plugin->setPort (symbol, value);

    for (const auto& [property, value] : settings.properties)
        plugin->queuePatchSet (property, value);

    return plugin;
}

// Nanoseconds per frame for one pass over the whole input.
double runPass (Lv2Plugin& plugin, const Audio& input, Audio& output, size_t blockSize)
{
    // Frames are handed over in blocks of blockSize, and the last block takes whatever remains:
    // 1000 frames in blocks of 256 run as 256, 256, 256 and 232. Each output channel must have at
    // least as many frames as the input.
    const auto numFrames = input.numFrames();
    std::vector<const float*> inputs (input.channels.size());
    std::vector<float*> outputs (output.channels.size());
    const auto start = threadCpuNanoseconds();

    for (size_t offset = 0; offset < numFrames; offset += blockSize)
    {
        for (size_t channel = 0; channel < inputs.size(); ++channel)
        {
            inputs[channel] = input.channels[channel].data() + offset;
            outputs[channel] = output.channels[channel].data() + offset;
        }

        plugin.run (inputs.data(), outputs.data(), (uint32_t) std::min (blockSize, numFrames - offset));
    }

    // benchmark has already refused an empty input, so numFrames is not zero here.
    return (threadCpuNanoseconds() - start) / (double) numFrames;
}

// Taking turns, and swapping who goes first every pass, spreads the machine's slow moments and
// what one plug-in leaves in the caches evenly over both.
void runPasses (std::vector<Contender>& contenders, const Audio& input, const Options& options)
{
    // Warm-up passes run exactly like timed ones, but their timings are dropped.
    for (long pass = 0; pass < options.warmUpPasses + options.passes; ++pass)
    {
        for (size_t turn = 0; turn < contenders.size(); ++turn)
        {
            // Even passes run the contenders in order and odd passes in reverse: with two
            // plug-ins, pass 0 runs 0 then 1 and pass 1 runs 1 then 0. With one plug-in the index
            // is always 0.
            auto& contender = contenders[pass % 2 == 0 ? turn : contenders.size() - 1 - turn];
            const auto nsPerFrame = runPass (*contender.plugin, input, contender.output, (size_t) options.blockSize);

            if (pass >= options.warmUpPasses)
                contender.nsPerFrame.push_back (nsPerFrame);
        }
    }
}

// Sorts a copy, so the caller's order is kept. With an even count it averages the two middle
// values: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives 2.5. At least one value is always present,
// since --passes is at least 1.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The frames gain_db is measured over.
struct Window
{
    size_t begin, end;
};

// Pools every channel into one RMS over the window's frames. measuredWindow guarantees a non-empty
// window, so the divisor is never zero.
double rms (const Audio& audio, Window window)
{
    double sumOfSquares = 0;

    for (const auto& channel : audio.channels)
        for (auto frame = window.begin; frame < window.end; ++frame)
            sumOfSquares += (double) channel[frame] * channel[frame];

    return std::sqrt (sumOfSquares / (double) ((window.end - window.begin) * audio.channels.size()));
}

// Converts milliseconds to rounded frame indices: at 48000 Hz, 10 ms is frame 480. A silent input
// window is refused because gain_db divides by the input's RMS.
Window measuredWindow (const Options& options, const Audio& input)
{
    const auto toFrame = [&input] (double ms) { return (size_t) std::lround (ms * input.sampleRate / 1000.0); };
    const Window window { toFrame (options.fromMs), options.toMs ? toFrame (*options.toMs) : input.numFrames() };

    if (window.end > input.numFrames() || window.begin >= window.end)
        throw std::runtime_error ("the measured window is not a part of the " + std::to_string (input.numFrames())
                                  + " frames of " + options.input);

    if (rms (input, window) == 0.0)
        throw std::runtime_error (options.input + " is silent in the measured window");

    return window;
}

bool isFinite (const Audio& audio)
{
    return std::all_of (audio.channels.begin(), audio.channels.end(), [] (const auto& channel)
                        { return std::all_of (channel.begin(), channel.end(), [] (float sample) { return std::isfinite (sample); }); });
}

// The line is printed before the finiteness check, so a plug-in with non-finite output still shows
// its figures before the run fails. gain_db is -inf when the output is silent in the window.
void report (const Contender& contender, const Audio& input, Window window)
{
    std::cout << "uri=" << contender.settings.uri << " bundle=" << contender.plugin->bundlePath()
              << std::fixed << std::setprecision (2)
              << " median_ns_per_frame=" << median (contender.nsPerFrame)
              << " min_ns_per_frame=" << *std::min_element (contender.nsPerFrame.begin(), contender.nsPerFrame.end())
              << " gain_db=" << 20.0 * std::log10 (rms (contender.output, window) / rms (input, window)) << std::endl;

    if (! isFinite (contender.output))
        throw std::runtime_error ("the output of <" + contender.settings.uri + "> is not finite");
}

// Declaration order matters. The world is declared first and the contenders last, so the plug-ins
// are destroyed before the features, the URID map and the world they use. The block size given to
// HostFeatures becomes the maximum block length promised to the plug-ins, and states are saved
// only after every report is printed.
void benchmark (const Options& options)
{
    const auto input = readAudio (options.input);

    if (input.numFrames() == 0)
        throw std::runtime_error (options.input + " is empty");

    const auto window = measuredWindow (options, input);

    const std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world (lilv_world_new(), &lilv_world_free);
    lilv_world_load_all (world.get());

    UridMap uridMap;
    HostFeatures features (uridMap, input.sampleRate, (uint32_t) options.blockSize);
    std::vector<Contender> contenders;

    for (const auto& settings : options.plugins)
        contenders.push_back ({ settings, loadPlugin (world.get(), features, settings, input), input, {} });

    runPasses (contenders, input, options);

    for (const auto& contender : contenders)
        report (contender, input, window);

    if (contenders.size() == 2)
        std::cout << "ratio=" << median (contenders[0].nsPerFrame) / median (contenders[1].nsPerFrame) << std::endl;

    for (const auto& contender : contenders)
        if (! contender.settings.stateToSave.empty())
            contender.plugin->saveState (contender.settings.stateToSave);
}
} // namespace

// --help is recognised only as the sole argument; anywhere else it is treated as an unknown
// option.
int main (int argc, char** argv)
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }

    try
    {
        const auto options = parseCommandLine (argc, argv);

        if (! options.noiseFile.empty())
            writePinkNoise (options.noiseFile, options.seconds);
        else if (! options.sineFile.empty())
            writeSine (options.sineFile, options.frequency, options.seconds);
        else
            benchmark (options);

        return 0;
    }
    catch (const UsageError& error)
    {
        std::cerr << "varnox-lv2-bench: " << error.what() << "\n\n" << usage;
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "varnox-lv2-bench: " << error.what() << '\n';
        return 1;
    }
}
