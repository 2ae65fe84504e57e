/*
 * Checks a target path, then keeps a hidden temporary file beside it that commit() renames over
 * the target. The check runs in the initialiser list before the TemporaryFile member is built, so
 * a bad path throws before any temporary file is made.
 */
#include "PendingOutput.h"

#include "RenderError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
const juce::File& checkedTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        throw fileError ("cannot write " + quoted (target) + ": it is a folder");

    if (folder.existsAsFile())
        throw fileError ("cannot write " + quoted (target) + ": " + quoted (folder) + " is a file, not a folder");

    if (! folder.isDirectory())
        throw fileError ("cannot write " + quoted (target) + ": the folder " + quoted (folder) + " does not exist");

    if (! folder.hasWriteAccess())
        throw fileError ("cannot write " + quoted (target) + ": the folder " + quoted (folder) + " is not writable");

    return target;
}
} // namespace

PendingOutput::PendingOutput (const juce::File& targetFile)
    : target (checkedTarget (targetFile)),
      temporary (target, juce::TemporaryFile::useHiddenFile)
{
}

// rename() replaces the target in one step, where juce::File::moveFileTo deletes it first.
void PendingOutput::commit()
{
    // The temporary file lies in the target's own folder, so this rename never has to cross file
    // systems.
    if (std::rename (getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        throw fileError ("cannot write " + quoted (target) + ": " + juce::String (std::strerror (errno)));
}
