// varnox-render run as a user runs it, on audio the tests write, with its output read back.

#include "LibFlacFormat.h"
#include "Renderer.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string_view>

// Passed to posix_spawn so that the renderer inherits this process's environment.
extern char** environ;

namespace
{
using Channels = std::vector<std::vector<float>>;

// Audio held in memory, one float vector per channel, all the same length. The rate and depth go
// with it into writeAudio and come back from readAudio.
struct Audio
{
    Channels channels;
    double sampleRate = 44100;
    int bitsPerSample = 16; // 32 in a WAV file is floating point
    bool isFloat = false;   // as read back
};

// exitCode stays -1 when the program could not be spawned or waited for; out and err hold what it
// wrote to stdout and stderr.
struct Outcome
{
    int exitCode = -1;
    juce::String out, err;
};

// The levels are measured over one second after half a second of settling.
constexpr double settleSeconds = 0.5;
// Half a second of settling plus the one-second window, so gainDb's window ends exactly where a
// tone ends: at 44.1 kHz it starts at 22050 and ends at 66150 = 1.5·44100.
constexpr double toneSeconds = 1.5;

// Each channel is the sum of sines at `frequencies`, scaled by that channel's amplitude.
Audio tones (std::vector<double> amplitudes, std::vector<double> frequencies, double sampleRate, int bits,
             double seconds = toneSeconds)
{
    // The channel count is the number of amplitudes; {0.25, 0.125} gives stereo with the second
    // channel about 6 dB quieter.
    Audio audio { {}, sampleRate, bits };
    // The length truncates seconds times rate; 1.5 s at 44.1 kHz is 66150 samples.
    const auto length = (size_t) (seconds * sampleRate);

    for (const auto amplitude : amplitudes)
    {
        std::vector<float> channel (length);

        for (const auto frequency : frequencies)
        {
            const auto partial = test::sine (frequency, sampleRate, length, amplitude);
            // The partials add sample by sample into the channel, so two partials of 0.2 can peak
            // near 0.4.
            std::transform (channel.begin(), channel.end(), partial.begin(), channel.begin(), std::plus<>());
        }

        audio.channels.push_back (std::move (channel));
    }

    return audio;
}

// Mono noise within ±0.2 from the fixed seed 7, so two calls with the same rate and length give
// identical samples and their renders can be compared exactly; the default 32 bits means float
// WAV.
Audio noise (double sampleRate, double seconds, int bits = 32)
{
    juce::Random random (7);
    std::vector<float> channel ((size_t) (seconds * sampleRate));

    for (auto& sample : channel)
        sample = (random.nextFloat() - 0.5f) * 0.4f;

    return { { channel }, sampleRate, bits };
}

// Chooses by extension: .flac uses LibFlacFormat, .aiff JUCE's AIFF, and anything else WAV.
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("flac"))
        return std::make_unique<LibFlacFormat>();

    if (file.hasFileExtension ("aiff"))
        return std::make_unique<juce::AiffAudioFormat>();

    return std::make_unique<juce::WavAudioFormat>();
}

// Throws if the file cannot be opened or the format refuses the rate, channel count or depth.
void writeAudio (const juce::File& file, const Audio& audio)
{
    const auto format = formatFor (file);
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream == nullptr ? nullptr
                          : format->createWriterFor (stream.get(), audio.sampleRate, (unsigned int) audio.channels.size(),
                                                     audio.bitsPerSample, {}, 0));

    if (writer == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    // Once the writer exists it holds the stream, so release() hands it over; when creation fails,
    // the unique_ptr still owns the stream and closes it.
    stream.release();
    std::vector<const float*> channels;

    for (const auto& channel : audio.channels)
        channels.push_back (channel.data());

    // The length is taken from the first channel, so every other channel must be at least as long.
    writer->writeFromFloatArrays (channels.data(), (int) channels.size(), (int) audio.channels.front().size());
}

// Opens the file with the same formats the renderer registers and reads all of it as floats. It
// keeps the reader's rate, depth and float flag, so tests check what the file itself declares. It
// throws if no reader accepts the file.
Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    Audio audio { {}, reader->sampleRate, (int) reader->bitsPerSample, reader->usesFloatingPointData };

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        audio.channels.emplace_back (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples());

    return audio;
}

// All zeros mean the bytes were not recognised as a FLAC stream header.
struct StreamInfo
{
    int sampleRate = 0, channels = 0, bitsPerSample = 0;
    juce::int64 totalSamples = 0;
};

// The stream header of a FLAC file, read from its bytes as the format lays them out rather
// than through the decoder under test.
StreamInfo flacStreamInfo (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());

    // Needs the 4-byte magic, a 4-byte block header and the 34-byte STREAMINFO body, 42 bytes in
    // all. The low seven bits of byte 4 must be block type 0, STREAMINFO, which FLAC puts first.
    if (bytes.getSize() < 42 || std::memcmp (data, "fLaC", 4) != 0 || (data[4] & 0x7f) != 0)
        return {};

    uint64_t packed = 0;

    // Bytes 18 to 25 come after the 10 bytes of block and frame sizes that begin at byte 8. Read
    // big-endian, they hold 20 bits of sample rate, 3 bits of channels minus one, 5 bits of bits
    // per sample minus one and 36 bits of samples per channel.
    for (size_t i = 18; i < 26; ++i)
        packed = (packed << 8) | data[i];

    // Each field is shifted down and masked, and two get one added back; stereo stores 1 and
    // 24-bit stores 23.
    return { (int) (packed >> 44), (int) ((packed >> 41) & 7) + 1, (int) ((packed >> 36) & 31) + 1,
             (juce::int64) (packed & 0xfffffffffULL) };
}

// Names each instantiated case after its row's name, which must contain only letters, digits and
// underscores for gtest to accept it.
template <typename Case>
std::string nameOf (const ::testing::TestParamInfo<Case>& test)
{
    return test.param.name;
}

// Compares the amplitude at one frequency in output and input over the same one-second window
// after the settle time, starting at sample 24000 at 48 kHz. A result of 3.0 means the output is
// about 1.41 times the input at that frequency.
double gainDb (const std::vector<float>& input, const std::vector<float>& output, double frequency, double sampleRate)
{
    const auto start = (size_t) (settleSeconds * sampleRate);
    const auto span = (size_t) sampleRate;
    return 20.0 * std::log10 (test::amplitudeAt (output, frequency, sampleRate, start, span)
                              / test::amplitudeAt (input, frequency, sampleRate, start, span));
}

// Returns infinity when the channel counts or first-channel lengths differ, so a shape mismatch
// can never pass a zero check; otherwise it returns the largest absolute sample difference.
float largestDifference (const Audio& a, const Audio& b)
{
    if (a.channels.size() != b.channels.size() || a.channels[0].size() != b.channels[0].size())
        return std::numeric_limits<float>::infinity();

    auto largest = 0.0f;

    for (size_t channel = 0; channel < a.channels.size(); ++channel)
        for (size_t i = 0; i < a.channels[channel].size(); ++i)
            largest = std::max (largest, std::abs (a.channels[channel][i] - b.channels[channel][i]));

    return largest;
}

// Spawned directly and waited for, so that the exit status (and a crash) is seen exactly.
Outcome runRenderer (const juce::StringArray& args, const juce::File& logs)
{
    // stdout and stderr go to files in the logs folder, truncated on each run, and are read back
    // only after the process has ended.
    const auto outLog = logs.getChildFile ("stdout.txt");
    const auto errLog = logs.getChildFile ("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outLog.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errLog.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // argv[0] is the program path, followed by the arguments. The strings in words must outlive
    // argv, whose pointers point into them.
    std::vector<std::string> words { VARNOX_RENDER_PROGRAM };

    for (const auto& arg : args)
        words.push_back (arg.toStdString());

    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    // posix_spawn requires argv to end with a null pointer.
    argv.push_back (nullptr);
    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, VARNOX_RENDER_PROGRAM, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    int status = 0;

    // A failed spawn or wait returns the default Outcome, whose exit code is -1.
    if (! spawned || waitpid (pid, &status, 0) != pid)
        return {};

    // A process killed by a signal reports 128 plus the signal number, as shells do, so a crash
    // never looks like a clean exit or one of the expected error codes 1 and 2.
    const auto exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return { exitCode, outLog.loadFileAsString(), errLog.loadFileAsString() };
}

// Each test gets two fresh folders, root for its files and logs for the captured streams, and
// TearDown removes both. Keeping the logs apart means a snapshot of root sees only the files the
// renderer may touch.
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ctest runs tests side by side, each in its own process: the process ID keeps their folders apart.
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto suffix = "-" + juce::String (getpid());
        // With the name already taken, getNonexistentChildFile picks another, so a folder left by
        // an earlier run is never reused.
        root = temp.getNonexistentChildFile ("varnox-render-test" + suffix, "", false);
        logs = temp.getNonexistentChildFile ("varnox-render-logs" + suffix, "", false);
        // A failed ASSERT here stops the test before its body runs.
        ASSERT_TRUE (root.createDirectory() && logs.createDirectory());
    }

    void TearDown() override
    {
        root.deleteRecursively();
        logs.deleteRecursively();
    }

    juce::File file (const juce::String& name) const
    {
        return root.getChildFile (name);
    }

    Outcome render (const juce::StringArray& args) const
    {
        return runRenderer (args, logs);
    }

    // The output keeps the input's depth, so a 32-bit float input gives results that compare exactly.
    Audio renderAndRead (const juce::File& input, const juce::StringArray& options, const juce::String& name = "result.wav")
    {
        // The arguments are input, output, then options. A non-zero exit is reported but the
        // output is still read, and readAudio throws if nothing was written.
        const auto output = file (name);
        juce::StringArray args { input.getFullPathName(), output.getFullPathName() };
        args.addArray (options);
        const auto run = render (args);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return readAudio (output);
    }

    juce::File root, logs;
};

// One row per format combination; the output name's extension picks the output format.
struct LevelCase
{
    const char* name;
    double sampleRate;
    int numChannels, bits;
    const char* inputName;
    const char* outputName;
};

// gtest prints a parameter through PrintTo when it shows a failing case; only the name is printed.
void PrintTo (const LevelCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderLevels : public RenderTest, public ::testing::WithParamInterface<LevelCase> {};

// At its defaults VARNOX is flat apart from its fixed +3 dB, on every channel, at any rate.
TEST_P (RenderLevels, DefaultsAddThreeDecibelsAtOneKilohertz)
{
    const auto& param = GetParam();
    // Two channels at 0.25 and 0.125; the resize drops the second one for mono cases.
    auto input = tones ({ 0.25, 0.125 }, { 1000.0 }, param.sampleRate, param.bits);
    input.channels.resize ((size_t) param.numChannels);
    writeAudio (file (param.inputName), input);

    const auto run = render ({ file (param.inputName).getFullPathName(), file (param.outputName).getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // A normal run must print nothing on either stream.
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    EXPECT_TRUE (run.out.isEmpty()) << run.out;

    const auto output = readAudio (file (param.outputName));
    ASSERT_EQ (output.channels.size(), (size_t) param.numChannels);
    EXPECT_EQ (output.sampleRate, param.sampleRate);
    EXPECT_EQ (output.bitsPerSample, param.bits);
    // Only 32-bit input comes back as floating point.
    EXPECT_EQ (output.isFloat, param.bits == 32);
    ASSERT_EQ (output.channels[0].size(), input.channels[0].size());

    for (size_t channel = 0; channel < output.channels.size(); ++channel)
        EXPECT_NEAR (gainDb (input.channels[channel], output.channels[channel], 1000.0, param.sampleRate), 3.0, 0.02)
            << "channel " << channel;
}

// Covers 44.1, 48 and 96 kHz at 16, 24 and 32 bits in mono and stereo, plus WAV to FLAC, FLAC to
// WAV and FLAC to FLAC.
constexpr LevelCase levelCases[] {
    { "mono16BitWav44k", 44100, 1, 16, "in.wav", "out.wav" },
    { "stereo24BitWav48k", 48000, 2, 24, "in.wav", "out.wav" },
    { "stereoFloatWav44k", 44100, 2, 32, "in.wav", "out.wav" },
    { "stereo24BitWav96k", 96000, 2, 24, "in.wav", "out.wav" },
    { "mono24BitWav96kToFlac", 96000, 1, 24, "in.wav", "out.flac" },
    { "stereo16BitFlac44kToWav", 44100, 2, 16, "in.flac", "out.wav" },
    { "stereo24BitFlac96k", 96000, 2, 24, "in.flac", "out.flac" },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderLevels, ::testing::ValuesIn (levelCases), nameOf<LevelCase>);

// The bounds apply to how far 100 Hz falls relative to 1 kHz; a flat result lies within ±0.05 dB.
struct ProgramCase
{
    const char* name;
    std::vector<const char*> options;
    double minimumCutDb, maximumCutDb; // of 100 Hz against 1 kHz
};

void PrintTo (const ProgramCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderPrograms : public RenderTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P (RenderPrograms, ShapeOneHundredHertzAgainstOneKilohertz)
{
    const auto& param = GetParam();
    // Mono float input with both partials at 0.2, so one render measures both frequencies.
    const auto input = tones ({ 0.2 }, { 100.0, 1000.0 }, 44100, 32);
    writeAudio (file ("in.wav"), input);

    const auto output = renderAndRead (file ("in.wav"), juce::StringArray (param.options.data(), (int) param.options.size()));
    ASSERT_EQ (output.channels.size(), 1u);
    // The cut is the 1 kHz gain minus the 100 Hz gain, so the fixed +3 dB appears in both and
    // cancels.
    const auto cut = gainDb (input.channels[0], output.channels[0], 1000.0, 44100)
                     - gainDb (input.channels[0], output.channels[0], 100.0, 44100);

    EXPECT_GE (cut, param.minimumCutDb);
    EXPECT_LE (cut, param.maximumCutDb);
}

// A program can be named in any case or given by its index. Switching the low cut on at 500 Hz
// alone must also cut 100 Hz by at least 20 dB.
const ProgramCase programCases[] {
    { "defaults", {}, -0.05, 0.05 },
    { "init", { "--program", "init" }, -0.05, 0.05 },
    { "telephoneByName", { "--program", "telephone" }, 20.0, 200.0 },
    { "telephoneByIndex", { "--program", "5" }, 20.0, 200.0 },
    { "telephoneAnyCase", { "--program", "Telephone" }, 20.0, 200.0 },
    { "lowCutSwitchedOn", { "--set", "lowcut_enabled=on", "--set", "lowcut_freq=500" }, 20.0, 200.0 },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderPrograms, ::testing::ValuesIn (programCases), nameOf<ProgramCase>);

struct BandGainCase
{
    const char* name;
    double gain, farTolerance;
};

void PrintTo (const BandGainCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderBandGain : public RenderTest, public ::testing::WithParamInterface<BandGainCase> {};

// Band 3 sits at 381 Hz by default; 6 kHz lies four octaves above, where only a large boost
// still reaches a little.
TEST_P (RenderBandGain, MovesItsOwnFrequency)
{
    const auto& param = GetParam();
    // Both partials have amplitude 0.1 at 48 kHz.
    const auto input = tones ({ 0.1 }, { 381.0, 6000.0 }, 48000, 32);
    writeAudio (file ("in.wav"), input);

    // juce::String turns -4.5 into "band3_gain=-4.5" on the command line.
    const auto output = renderAndRead (file ("in.wav"), { "--set", "band3_gain=" + juce::String (param.gain) });
    ASSERT_EQ (output.channels.size(), 1u);

    // At 381 Hz the band gain adds to the fixed 3 dB within 0.1 dB; boost6 expects 9 dB.
    EXPECT_NEAR (gainDb (input.channels[0], output.channels[0], 381.0, 48000), 3.0 + param.gain, 0.1);
    // At 6 kHz only the fixed 3 dB should remain, with 1 dB of leeway in the 30 dB case.
    EXPECT_NEAR (gainDb (input.channels[0], output.channels[0], 6000.0, 48000), 3.0, param.farTolerance);
}

const BandGainCase bandGainCases[] {
    { "cut12", -12.0, 0.3 },
    { "cut4point5", -4.5, 0.3 },
    { "boost6", 6.0, 0.3 },
    { "boost30", 30.0, 1.0 },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderBandGain, ::testing::ValuesIn (bandGainCases), nameOf<BandGainCase>);

// On a command line, "{telephone}" stands for a state saved from the telephone program and
// "{telephoneBand3Cut}" for one saved from it with band 3 at -9 dB.
class RenderWithState : public RenderTest
{
protected:
    // Both state files are saved at the start of each test by running the renderer with
    // --save-state and no audio files, so they exist before expand swaps in their paths.
    void SetUp() override
    {
        RenderTest::SetUp();
        saveState ("telephone", {});
        saveState ("telephoneBand3Cut", { "--set", "band3_gain=-9" });
    }

    // ASSERT inside a void helper returns only from the helper, but a failed save still marks the
    // test as failed.
    void saveState (const juce::String& name, const juce::StringArray& options) const
    {
        juce::StringArray args { "--program", "telephone", "--save-state", file (name + ".state").getFullPathName() };
        args.addArray (options);
        const auto saved = render (args);
        ASSERT_EQ (saved.exitCode, 0) << saved.err;
    }

    // Replaces both placeholders in each option with full paths and passes any other text through
    // unchanged.
    juce::StringArray expand (const std::vector<const char*>& options) const
    {
        juce::StringArray args;

        for (const auto* option : options)
            args.add (juce::String (option)
                          .replace ("{telephone}", file ("telephone.state").getFullPathName())
                          .replace ("{telephoneBand3Cut}", file ("telephoneBand3Cut.state").getFullPathName()));

        return args;
    }
};

struct EquivalenceCase
{
    const char* name;
    std::vector<const char*> options, sameAs;
};

void PrintTo (const EquivalenceCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderState : public RenderWithState, public ::testing::WithParamInterface<EquivalenceCase> {};

// Each pair must sound the same, and unlike the defaults, so that an ignored option cannot pass.
TEST_P (RenderState, GivesTheSameResultAs)
{
    const auto& param = GetParam();
    // The same half second of mono noise is rendered three times: with the options, with sameAs,
    // and with no options.
    writeAudio (file ("in.wav"), noise (44100, 0.5));
    const auto result = renderAndRead (file ("in.wav"), expand (param.options), "a.wav");
    const auto expected = renderAndRead (file ("in.wav"), expand (param.sameAs), "b.wav");
    const auto defaults = renderAndRead (file ("in.wav"), {}, "c.wav");

    // The pair must match sample for sample.
    EXPECT_EQ (largestDifference (result, expected), 0.0f);
    // The expected render must differ from the defaults by more than 0.01 somewhere.
    EXPECT_GT (largestDifference (expected, defaults), 0.01f);
}

// A saved state equals the program and set it came from. --state after --program init still gives
// the state, so the state is applied after the program. --set band3_gain=0 before the state undoes
// nothing, leaving the state's -9, so --set is applied after --state.
const EquivalenceCase equivalenceCases[] {
    { "restoresSettings", { "--state", "{telephoneBand3Cut}" }, { "--program", "telephone", "--set", "band3_gain=-9" } },
    { "comesAfterProgram", { "--state", "{telephoneBand3Cut}", "--program", "init" },
      { "--program", "telephone", "--set", "band3_gain=-9" } },
    { "comesBeforeSet", { "--set", "band3_gain=0", "--state", "{telephoneBand3Cut}" }, { "--state", "{telephone}" } },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderState, ::testing::ValuesIn (equivalenceCases), nameOf<EquivalenceCase>);

struct SetOrderCase
{
    const char* name;
    std::vector<const char*> options, reference;
    double changeDb; // at 2420 Hz, band 5's frequency, against the reference
};

void PrintTo (const SetOrderCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderSetOrder : public RenderWithState, public ::testing::WithParamInterface<SetOrderCase> {};

TEST_P (RenderSetOrder, AppliesSetsLastInTheirOwnOrder)
{
    const auto& param = GetParam();
    // A mono tone at 2420 Hz, amplitude 0.1, at 48 kHz.
    writeAudio (file ("in.wav"), tones ({ 0.1 }, { 2420.0 }, 48000, 32));
    const auto result = renderAndRead (file ("in.wav"), expand (param.options), "a.wav");
    const auto reference = renderAndRead (file ("in.wav"), expand (param.reference), "b.wav");

    // The result's gain relative to the reference at 2420 Hz must equal changeDb within 0.1 dB.
    EXPECT_NEAR (gainDb (reference.channels[0], result.channels[0], 2420.0, 48000), param.changeDb, 0.1);
}

// A --set placed before --program or --state still overrides them, and of two --set options on one
// parameter the later one applies; lastOneWins is compared with a render that has no options.
const SetOrderCase setOrderCases[] {
    { "afterProgram", { "--set", "band5_gain=-12", "--program", "telephone" }, { "--program", "telephone" }, -12.0 },
    { "afterState", { "--set", "band5_gain=-12", "--state", "{telephone}" }, { "--state", "{telephone}" }, -12.0 },
    { "lastOneWins", { "--set", "band5_gain=6", "--set", "band5_gain=-12" }, {}, -12.0 },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderSetOrder, ::testing::ValuesIn (setOrderCases), nameOf<SetOrderCase>);

// Saving with no audio files writes JUCE binary XML whose root tag is Parameters, with a child
// whose id is band3_gain and whose value is -4.5 within 1e-4.
TEST_F (RenderTest, SavedStateIsTheProcessorsOwnDocument)
{
    const auto state = file ("saved.state");
    const auto run = render ({ "--set", "band3_gain=-4.5", "--save-state", state.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    juce::MemoryBlock data;
    ASSERT_TRUE (state.loadFileAsData (data));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");

    const auto* band3 = xml->getChildByAttribute ("id", "band3_gain");
    ASSERT_NE (band3, nullptr);
    EXPECT_NEAR (band3->getDoubleAttribute ("value"), -4.5, 1.0e-4);
}

class RenderFlac : public RenderTest, public ::testing::WithParamInterface<int> {};

// FLAC and WAV at the same depth hold the same samples, and the FLAC header tells the truth.
TEST_P (RenderFlac, RoundTripsLosslessly)
{
    const auto bits = GetParam();
    // Stereo 1 kHz at 0.25 and 0.2 at 48 kHz, with the depth taken from the parameter.
    const auto input = tones ({ 0.25, 0.2 }, { 1000.0 }, 48000, bits);
    writeAudio (file ("in.wav"), input);

    // The same input rendered to FLAC and to WAV must hold identical samples.
    for (const auto* name : { "out.flac", "out.wav" })
        ASSERT_EQ (render ({ file ("in.wav").getFullPathName(), file (name).getFullPathName() }).exitCode, 0);

    // The header is read straight from the file's bytes and must give the rate, two channels, the
    // depth and the full length.
    const auto info = flacStreamInfo (file ("out.flac"));
    EXPECT_EQ (info.sampleRate, 48000);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.bitsPerSample, bits);
    EXPECT_EQ (info.totalSamples, (juce::int64) input.channels[0].size());
    EXPECT_EQ (largestDifference (readAudio (file ("out.flac")), readAudio (file ("out.wav"))), 0.0f);

    // Rendering the FLAC again adds a second +3 dB, 6 dB in total within 0.03 dB, and must keep
    // the depth.
    const auto again = render ({ file ("out.flac").getFullPathName(), file ("again.wav").getFullPathName() });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    const auto twice = readAudio (file ("again.wav"));
    EXPECT_EQ (twice.bitsPerSample, bits);

    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (gainDb (input.channels[channel], twice.channels[channel], 1000.0, 48000), 6.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P (Render, RenderFlac, ::testing::Values (16, 24));

// notesTheChange says whether stderr must mention "at most", a sign that the output depth differs
// from the input's.
struct DepthCase
{
    const char* name;
    const char* inputName;
    int inputBits;
    const char* outputName;
    int outputBits;
    bool notesTheChange;
};

void PrintTo (const DepthCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderBitDepth : public RenderTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P (RenderBitDepth, FollowsTheInputWhereTheFormatAllows)
{
    const auto& param = GetParam();
    writeAudio (file (param.inputName), tones ({ 0.25 }, { 1000.0 }, 44100, param.inputBits, 0.2));

    const auto run = render ({ file (param.inputName).getFullPathName(), file (param.outputName).getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err.contains ("at most"), param.notesTheChange) << run.err;

    const auto output = file (param.outputName);
    // A FLAC output's depth is read from its header; other outputs are read through readAudio.
    const auto bits = output.hasFileExtension ("flac") ? flacStreamInfo (output).bitsPerSample : readAudio (output).bitsPerSample;
    EXPECT_EQ (bits, param.outputBits);
}

// Each output keeps its input's depth, 8-bit WAV included, except float into FLAC, which becomes
// 24-bit with a note.
constexpr DepthCase depthCases[] {
    { "wav16ToWav", "in.wav", 16, "out.wav", 16, false },
    { "wav24ToWav", "in.wav", 24, "out.wav", 24, false },
    { "wavFloatToWav", "in.wav", 32, "out.wav", 32, false },
    { "wav8ToWav", "in.wav", 8, "out.wav", 8, false },
    { "wav16ToFlac", "in.wav", 16, "out.flac", 16, false },
    { "wav24ToFlac", "in.wav", 24, "out.flac", 24, false },
    { "wavFloatToFlac", "in.wav", 32, "out.flac", 24, true },
    { "flac16ToWav", "in.flac", 16, "out.wav", 16, false },
    { "flac24ToFlac", "in.flac", 24, "out.flac", 24, false },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderBitDepth, ::testing::ValuesIn (depthCases), nameOf<DepthCase>);

class RenderBlockSize : public RenderTest, public ::testing::WithParamInterface<int> {};

// The engine starts at its settings and ramps nowhere, so the block size cannot change a sample.
TEST_P (RenderBlockSize, DoesNotChangeTheResult)
{
    writeAudio (file ("in.wav"), noise (44100, 0.5));
    const juce::StringArray options { "--program", "telephone", "--set", "tone=0.8", "--set", "band3_gain=-6" };

    auto withBlock = options;
    withBlock.addArray ({ "--block", juce::String (GetParam()) });
    // The same options with and without --block N must give identical samples. 65536 is the
    // largest size used here, and 65537 is refused in the error table.
    const auto result = renderAndRead (file ("in.wav"), withBlock, "a.wav");
    const auto reference = renderAndRead (file ("in.wav"), options, "b.wav");

    EXPECT_EQ (largestDifference (result, reference), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Render, RenderBlockSize, ::testing::Values (1, 37, 4096, 65536));

struct ProgressCase
{
    const char* name;
    double seconds;
    std::vector<const char*> options;
    bool showsProgress;
};

void PrintTo (const ProgressCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderProgress : public RenderTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P (RenderProgress, ShowsABarForLongFilesOrWhenAsked)
{
    const auto& param = GetParam();
    // A mono 16-bit tone at 16 kHz, as long as the case asks.
    writeAudio (file ("in.wav"), tones ({ 0.1 }, { 1000.0 }, 16000, 16, param.seconds));

    juce::StringArray args { file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() };
    args.addArray (juce::StringArray (param.options.data(), (int) param.options.size()));
    const auto run = render (args);

    ASSERT_EQ (run.exitCode, 0) << run.err;
    // A bar shows "100%" on stderr, and without a bar stderr stays empty.
    EXPECT_EQ (run.err.contains ("100%"), param.showsProgress) << run.err;
    EXPECT_EQ (run.err.isEmpty(), ! param.showsProgress) << run.err;
}

// Without --progress a bar appears for 11 s but not for 9.9 s, so the threshold lies between the
// two; --progress forces a bar even for 1 s.
const ProgressCase progressCases[] {
    { "shortFile", 1.0, {}, false },
    { "shortFileAsked", 1.0, { "--progress" }, true },
    { "justUnderThreshold", 9.9, {}, false },
    { "longFile", 11.0, {}, true },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderProgress, ::testing::ValuesIn (progressCases), nameOf<ProgressCase>);

struct NoteCase
{
    const char* name;
    double amplitude;
    int bits;
    std::vector<const char*> options;
    const char* note; // empty: stderr stays empty
};

void PrintTo (const NoteCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderNotes : public RenderTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P (RenderNotes, SaySomethingOnlyWhenItMatters)
{
    const auto& param = GetParam();
    writeAudio (file ("in.wav"), tones ({ param.amplitude }, { 1000.0 }, 44100, param.bits, 0.2));

    juce::StringArray args { file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() };
    args.addArray (juce::StringArray (param.options.data(), (int) param.options.size()));
    const auto run = render (args);

    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (file ("out.wav").existsAsFile());

    // An empty note means stderr must stay empty; otherwise stderr must contain the note.
    if (juce::String (param.note).isEmpty())
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
    else
        EXPECT_TRUE (run.err.contains (param.note)) << run.err;
}

// At 16 bits, 0.9 times 1.4125 is about 1.27, above full scale, so it clips and earns a note,
// while 0.5 gives about 0.71; 32-bit float keeps 1.27 without comment. -4.57 is reported as taken
// as -4.6. Setting band 5 under high, which selects band 5, prints nothing.
const NoteCase noteCases[] {
    { "quietInput", 0.5, 16, {}, "" },
    { "clippedInIntegerOutput", 0.9, 16, {}, "clipped" },
    { "keptInFloatOutput", 0.9, 32, {}, "" },
    { "valueOffTheGrid", 0.5, 16, { "--set", "band3_gain=-4.57" }, "taken as -4.6" },
    { "selectedBandIsHeard", 0.5, 16, { "--program", "high", "--set", "band5_gain=2" }, "" },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderNotes, ::testing::ValuesIn (noteCases), nameOf<NoteCase>);

struct TextCase
{
    const char* name;
    const char* option;
    std::vector<const char*> fragments;
};

void PrintTo (const TextCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class RenderText : public RenderTest, public ::testing::WithParamInterface<TextCase> {};

// An informational option alone, with no files, must exit 0, print nothing on stderr and put every
// fragment on stdout.
TEST_P (RenderText, PrintsToStandardOutput)
{
    const auto run = render ({ GetParam().option });

    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;

    for (const auto* fragment : GetParam().fragments)
        EXPECT_TRUE (run.out.contains (fragment)) << fragment << " in\n" << run.out;
}

// The parameter list must show each ID in a padded column followed by its range.
const TextCase textCases[] {
    { "help", "--help", { "Usage: varnox-render <input> <output>", "--program", "telephone", "--set ID=VALUE", "--block N" } },
    { "parameterList", "--list-parameters", { "band3_gain        -30 to 30", "lowcut_freq       20 to 8000", "tone" } },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderText, ::testing::ValuesIn (textCases), nameOf<TextCase>);

struct ErrorCase
{
    const char* name;
    std::vector<const char*> args; // "{root}" stands for the folder holding the fixtures
    int exitCode;
    const char* message;
};

void PrintTo (const ErrorCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// Every file under a folder with its size and a hash of its bytes, hidden files included.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;

    // Walks the folder recursively, files and folders alike. Keys are paths relative to the
    // folder, so two snapshots compare as maps, and the "folder " or "file " prefix tells the two
    // kinds apart.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& found = entry.getFile();
        juce::MemoryBlock bytes;
        found.loadFileAsData (bytes);
        // Hashes the bytes viewed as a string_view; equal contents give equal hashes within one
        // run.
        const auto hash = std::hash<std::string_view>() ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });
        files[found.getRelativePathFrom (folder)] = (found.isDirectory() ? "folder " : "file ") + juce::String ((juce::int64) hash);
    }

    return files;
}

class RenderErrors : public RenderTest, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    // Fixtures for each failure: mono and three-channel WAV, an AIFF, a FLAC cut short, text
    // posing as WAV, an earlier output that must survive, a folder with a .wav name, and three
    // state files (raw bytes, XML with the wrong tag, an empty Parameters document).
    void SetUp() override
    {
        RenderTest::SetUp();
        writeAudio (file ("tone.wav"), tones ({ 0.2 }, { 1000.0 }, 44100, 16, 0.2));
        writeAudio (file ("three.wav"), tones ({ 0.2, 0.2, 0.2 }, { 1000.0 }, 44100, 16, 0.2));
        writeAudio (file ("tone.aiff"), tones ({ 0.2 }, { 1000.0 }, 44100, 16, 0.2));
        writeAudio (file ("cut.flac"), noise (44100, 2.0, 16));
        // Keeping 60% of the bytes leaves the header at the front but drops the end of the audio.
        truncate (file ("cut.flac"), 0.6);
        file ("text.wav").replaceWithText ("not audio at all");
        file ("existing.wav").replaceWithText ("an earlier render");
        file ("folder.wav").createDirectory();
        // 11 is the length of "not a state".
        writeBytes ("garbage.state", juce::MemoryBlock ("not a state", 11));
        writeBytes ("other.state", binaryXml (juce::XmlElement ("Other")));
        writeBytes ("empty.state", binaryXml (juce::XmlElement ("Parameters")));
    }

    // Shortens a file to a fraction of its size; 0.6 of 1000 bytes keeps 600.
    static void truncate (const juce::File& target, double fraction)
    {
        juce::MemoryBlock bytes;
        target.loadFileAsData (bytes);
        bytes.setSize ((size_t) ((double) bytes.getSize() * fraction));
        target.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Produces the same binary XML form in which the processor stores its state.
    static juce::MemoryBlock binaryXml (const juce::XmlElement& xml)
    {
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (xml, data);
        return data;
    }

    void writeBytes (const juce::String& name, const juce::MemoryBlock& data) const
    {
        file (name).replaceWithData (data.getData(), data.getSize());
    }

    juce::StringArray expand (const std::vector<const char*>& args) const
    {
        juce::StringArray expanded;

        for (const auto* arg : args)
            expanded.add (juce::String (arg).replace ("{root}", root.getFullPathName()));

        return expanded;
    }
};

// Every failure must use the expected exit code (1 for files and their contents, 2 for a bad
// command line), begin its message with "varnox-render: ", contain the case's text, and leave root
// exactly as it was: no new output and an existing output untouched.
TEST_P (RenderErrors, FailClearlyAndLeaveNothingBehind)
{
    const auto& param = GetParam();
    const auto before = snapshot (root);

    const auto run = render (expand (param.args));

    EXPECT_EQ (run.exitCode, param.exitCode) << run.err;
    EXPECT_TRUE (run.err.startsWith ("varnox-render: ")) << run.err;
    EXPECT_TRUE (run.err.contains (param.message)) << "expected \"" << param.message << "\" in: " << run.err;
    EXPECT_EQ (snapshot (root), before);
}

// programIndexTooHigh uses 6, one past the last program. blockTooLarge uses 65537, one past the
// largest block size that renders. The last two rows pass too few files to reach any other check.
const ErrorCase errorCases[] {
    { "missingInput", { "{root}/missing.wav", "{root}/out.wav" }, 1, "no such file" },
    { "inputIsAFolder", { "{root}", "{root}/out.wav" }, 1, "is a folder" },
    { "inputIsNotAudio", { "{root}/text.wav", "{root}/out.wav" }, 1, "not a WAV or FLAC file" },
    { "unsupportedInputFormat", { "{root}/tone.aiff", "{root}/out.wav" }, 1, "not a WAV or FLAC file" },
    { "threeChannels", { "{root}/three.wav", "{root}/out.wav" }, 1, "3 channels" },
    { "inputCutShort", { "{root}/cut.flac", "{root}/out.wav" }, 1, "damaged or cut short" },
    { "failureKeepsEarlierOutput", { "{root}/cut.flac", "{root}/existing.wav" }, 1, "damaged or cut short" },
    { "unsupportedOutputFormat", { "{root}/tone.wav", "{root}/out.mp3" }, 2, "must end in .wav or .flac" },
    { "outputFolderMissing", { "{root}/tone.wav", "{root}/nowhere/out.wav" }, 1, "does not exist" },
    { "outputUnderAFile", { "{root}/tone.wav", "{root}/text.wav/out.wav" }, 1, "is a file, not a folder" },
    { "outputIsAFolder", { "{root}/tone.wav", "{root}/folder.wav" }, 1, "is a folder" },
    { "unknownProgram", { "{root}/tone.wav", "{root}/out.wav", "--program", "karaoke" }, 2, "unknown program 'karaoke'" },
    { "programIndexTooHigh", { "{root}/tone.wav", "{root}/out.wav", "--program", "6" }, 2, "unknown program '6'" },
    { "negativeProgramIndex", { "{root}/tone.wav", "{root}/out.wav", "--program", "-1" }, 2, "unknown program '-1'" },
    { "unknownParameter", { "{root}/tone.wav", "{root}/out.wav", "--set", "band9_gain=1" }, 2, "unknown parameter 'band9_gain'" },
    { "gainAboveRange", { "{root}/tone.wav", "{root}/out.wav", "--set", "band3_gain=40" }, 2, "goes from -30 to 30" },
    { "frequencyBelowRange", { "{root}/tone.wav", "{root}/out.wav", "--set", "band1_freq=10" }, 2, "goes from 20 to 20000" },
    { "toneAboveRange", { "{root}/tone.wav", "{root}/out.wav", "--set", "tone=1.5" }, 2, "goes from 0 to 1" },
    { "switchNotOnOrOff", { "{root}/tone.wav", "{root}/out.wav", "--set", "lowcut_enabled=2" }, 2, "takes 0 or 1" },
    { "setWithoutValue", { "{root}/tone.wav", "{root}/out.wav", "--set", "band3_gain" }, 2, "--set takes ID=VALUE" },
    { "setWithEmptyValue", { "{root}/tone.wav", "{root}/out.wav", "--set", "band3_gain=" }, 2, "--set takes ID=VALUE" },
    { "setWithoutId", { "{root}/tone.wav", "{root}/out.wav", "--set", "=4" }, 2, "--set takes ID=VALUE" },
    { "setWithWords", { "{root}/tone.wav", "{root}/out.wav", "--set", "band3_gain=loud" }, 2, "'loud' is not a number" },
    { "setWithUnit", { "{root}/tone.wav", "{root}/out.wav", "--set", "band3_gain=4dB" }, 2, "'4dB' is not a number" },
    { "setWithNan", { "{root}/tone.wav", "{root}/out.wav", "--set", "band3_gain=nan" }, 2, "'nan' is not a number" },
    { "setMissingItsArgument", { "{root}/tone.wav", "{root}/out.wav", "--set" }, 2, "--set needs a value" },
    { "missingStateFile", { "{root}/tone.wav", "{root}/out.wav", "--state", "{root}/missing.state" }, 1, "cannot read the state file" },
    { "stateIsNotAState", { "{root}/tone.wav", "{root}/out.wav", "--state", "{root}/garbage.state" }, 1, "holds no state document" },
    { "stateOfAnotherKind", { "{root}/tone.wav", "{root}/out.wav", "--state", "{root}/other.state" }, 1, "<Other>, not <Parameters>" },
    { "stateWithoutParameters", { "{root}/tone.wav", "{root}/out.wav", "--state", "{root}/empty.state" }, 1, "holds no VARNOX parameter" },
    { "stateIsAnAudioFile", { "{root}/tone.wav", "{root}/out.wav", "--state", "{root}/tone.wav" }, 1, "not a saved VARNOX state" },
    { "savedStateFolderMissing", { "{root}/tone.wav", "{root}/out.wav", "--save-state", "{root}/nowhere/s.state" }, 1, "does not exist" },
    { "blockOfZero", { "{root}/tone.wav", "{root}/out.wav", "--block", "0" }, 2, "--block takes a whole number" },
    { "blockTooLarge", { "{root}/tone.wav", "{root}/out.wav", "--block", "65537" }, 2, "--block takes a whole number" },
    { "blockNotANumber", { "{root}/tone.wav", "{root}/out.wav", "--block", "big" }, 2, "--block takes a whole number" },
    { "unknownOption", { "{root}/tone.wav", "{root}/out.wav", "--wet" }, 2, "unknown option '--wet'" },
    { "noFiles", {}, 2, "expected an input and an output file" },
    { "oneFile", { "{root}/tone.wav" }, 2, "expected an input and an output file" },
};

INSTANTIATE_TEST_SUITE_P (Render, RenderErrors, ::testing::ValuesIn (errorCases), nameOf<ErrorCase>);
} // namespace
