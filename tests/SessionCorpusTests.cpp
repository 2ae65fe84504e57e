#include "fuzz/SessionPlayer.h"

#include <gtest/gtest.h>

// The session fuzzer's committed seeds and the reproducers of what it found, played through the
// fuzzer's own decoding and checks, so that they keep passing in every ordinary build.

TEST (SessionCorpus, EverySessionPlaysWithFiniteOutputAndSavesWhatIsHeard)
{
    auto files = juce::File (VARNOX_SESSION_CORPUS_DIR).findChildFiles (juce::File::findFiles, false);
    files.sort();
    ASSERT_GE (files.size(), 5) << "corpus missing from " << VARNOX_SESSION_CORPUS_DIR;

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

        const auto problems = SessionPlayer (static_cast<const uint8_t*> (block.getData()), block.getSize()).play();
        EXPECT_TRUE (problems.isEmpty()) << file.getFileName() << ":\n" << problems.joinIntoString ("\n");
    }
}
