/*
 * Turns the render tool's argument list into RenderOptions and builds its usage text.
 * parseCommandLine walks the arguments once and hands each one to parseOption. parseOption checks
 * the flag table first, then the valued-option table, whose entries consume the next argument.
 * Anything that is not an option is collected in order as a file name, and setFiles checks the
 * count afterwards. Since options only fill fields, their position on the line does not matter,
 * and every problem is thrown as a usage RenderError.
 */
#include "CommandLine.h"

#include "RenderError.h"

namespace
{
// Relative paths resolve against the working directory; an absolute path is used as given.
juce::File fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

int parseBlockSize (const juce::String& text)
{
    // The six-digit limit keeps getIntValue away from int overflow before the range check. Signs
    // and decimals fail containsOnly, so "-1", "+8" or "512.0" become 0 and are rejected.
    const auto isWholeNumber = text.isNotEmpty() && text.length() <= 6 && text.containsOnly ("0123456789");
    const auto size = isWholeNumber ? text.getIntValue() : 0;

    if (size < 1 || size > maximumBlockSize)
        throw usageError ("--block takes a whole number of samples from 1 to " + juce::String (maximumBlockSize)
                          + ", not " + quoted (text));

    return size;
}

ParameterSetting parseSetting (const juce::String& text)
{
    // Splits at the first '=', so "a=b=c" gives id "a" and value "b=c".
    const auto equals = text.indexOfChar ('=');
    const auto id = text.substring (0, equals).trim();
    const auto value = text.substring (equals + 1).trim();

    // With no '=' at all, equals is -1 and the text is rejected. An empty side, as in
    // "band3_gain=", is rejected too.
    if (equals < 0 || id.isEmpty() || value.isEmpty())
        throw usageError ("--set takes ID=VALUE (for example band3_gain=-4.5), not " + quoted (text));

    return { id, value };
}

// A valued option's apply receives the argument that follows it.
struct ValuedOption
{
    const char* name;
    void (*apply) (RenderOptions&, const juce::String&);
};

// --set appends, so repeats accumulate in the order given; every other option overwrites, so its
// last repeat wins.
const ValuedOption valuedOptions[] {
    { "--program", [] (RenderOptions& options, const juce::String& value) { options.program = value; } },
    { "--state", [] (RenderOptions& options, const juce::String& value) { options.state = fileFromArgument (value); } },
    { "--set", [] (RenderOptions& options, const juce::String& value) { options.settings.push_back (parseSetting (value)); } },
    { "--save-state", [] (RenderOptions& options, const juce::String& value) { options.saveState = fileFromArgument (value); } },
    { "--block", [] (RenderOptions& options, const juce::String& value) { options.blockSize = parseBlockSize (value); } },
};

struct Flag
{
    const char* name;
    bool RenderOptions::*member;
};

// Flags only set their member to true, so repeating one changes nothing; "-h" is a second name for
// --help.
const Flag flags[] {
    { "--progress", &RenderOptions::alwaysShowProgress },
    { "--list-parameters", &RenderOptions::listParameters },
    { "--help", &RenderOptions::help },
    { "-h", &RenderOptions::help },
};

// Returns false when the argument is not an option.
bool parseOption (RenderOptions& options, const juce::StringArray& args, int& index)
{
    const auto& arg = args[index];

    for (const auto& flag : flags)
    {
        if (arg == flag.name)
        {
            options.*flag.member = true;
            return true;
        }
    }

    for (const auto& option : valuedOptions)
    {
        if (arg != option.name)
            continue;

        // An option that ends the line has no value to take.
        if (index + 1 >= args.size())
            throw usageError (arg + " needs a value");

        // Advancing index here makes parseCommandLine's loop skip the value. The value is taken
        // whatever it looks like, so "--block -5" hands "-5" to parseBlockSize, which rejects it.
        option.apply (options, args[++index]);
        return true;
    }

    // A lone "-" is not treated as an option and is kept as a file name.
    if (arg.startsWith ("-") && arg.length() > 1)
        throw usageError ("unknown option " + quoted (arg) + " (see --help)");

    return false;
}

void setFiles (RenderOptions& options, const juce::StringArray& files)
{
    // saveState differs from a default File only when --save-state was given.
    const auto needsNoFiles = options.help || options.listParameters || options.saveState != juce::File();

    if (files.size() == 2)
    {
        options.input = fileFromArgument (files[0]);
        options.output = fileFromArgument (files[1]);
    }
    else if (! (files.isEmpty() && needsNoFiles))
    {
        throw usageError ("expected an input and an output file, got " + juce::String (files.size())
                          + " file names (see --help)");
    }
}
} // namespace

RenderOptions parseCommandLine (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray files;

    // parseOption takes index by reference and may advance it past a consumed value.
    for (int index = 0; index < args.size(); ++index)
        if (! parseOption (options, args, index))
            files.add (args[index]);

    setFiles (options, files);
    return options;
}

juce::String usageText (const juce::StringArray& programNames)
{
    // programNames supplies both the listed names and the highest index shown.
    return "Usage: varnox-render <input> <output> [options]\n"
           "       varnox-render --save-state FILE [options]\n"
           "\n"
           "Runs a mono or stereo WAV or FLAC file through VARNOX at the file's own sample rate and\n"
           "writes the result as WAV or FLAC, chosen by the output's extension (.wav or .flac), at the\n"
           "input's bit depth where the output format has it.\n"
           "\n"
           "Options (applied in this order, wherever they stand on the line):\n"
           "  --program NAME|INDEX  start from a factory program, by name or by index from 0 to "
           + juce::String (programNames.size() - 1) + ":\n"
           "                        " + programNames.joinIntoString (", ") + "\n"
           "  --state FILE          then restore a saved state (the bytes a host stores for VARNOX)\n"
           "  --set ID=VALUE        then set a parameter in its own units, e.g. --set band3_gain=-4.5;\n"
           "                        repeatable, applied in the order given\n"
           "  --save-state FILE     write the resulting state to FILE, for --state or a host\n"
           "  --block N             process in blocks of N samples (1 to " + juce::String (maximumBlockSize) + ", default 512)\n"
           "  --progress            show the progress bar for files of 10 s or less too\n"
           "  --list-parameters     list the parameter IDs with their ranges and defaults\n"
           "  --help                show this text\n"
           "\n"
           "While a program leaves a band selected (high, mid-high, mid-low, low), that band follows\n"
           "gain_global, freq_global and q_global rather than its own gain and frequency.\n"
           "\n"
           "The output is written to a hidden file beside it and renamed into place once complete.\n"
           "Exit codes: 0 done, 1 a file could not be read or written, 2 a wrong command line,\n"
           "130 interrupted.\n";
}
