/*
 * Pins down the processor's saved-state format and its restore rules. It checks the byte layout of
 * the wrapped XML, byte-exact round trips of random states, partial documents that leave absent
 * values alone, unreadable blocks that change nothing, and clamping of odd values on restore.
 * Every test works through getStateInformation and setStateInformation by way of the save and
 * restore helpers. blockFromXml wraps hand-written XML the way the processor's own blocks are
 * wrapped. A test can then compare two processors with expectSameState, or compare the bytes of
 * two saves.
 */
#include "ParamIDs.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>


namespace
{
juce::MemoryBlock save (VARNOXAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (VARNOXAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The parse result is dereferenced without a check, so the text must be well-formed XML.
juce::MemoryBlock blockFromXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto element = juce::parseXML (xml);
    juce::AudioProcessor::copyXmlToBinary (*element, block);
    return block;
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    // The text skips the 8-byte header (4 magic bytes and a 4-byte length) and drops the trailing
    // NUL. A 100-byte block therefore yields 91 bytes of text.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// The dynamic_cast assumes every parameter is a RangedAudioParameter. Shelf flags and remembered
// Qs are compared only for elements 1 and 6, the only elements with root attributes for them.
void expectSameState (VARNOXAudioProcessor& a, VARNOXAudioProcessor& b)
{
    for (auto* parameter : a.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (test::rawValue (a, id), test::rawValue (b, id)) << id;
    }

    for (int i = 0; i < ElementControls::numElements; ++i)
        EXPECT_EQ (a.elements.storedQ (i), b.elements.storedQ (i)) << "bandQ" << i;

    EXPECT_EQ (a.elements.isShelf (1), b.elements.isShelf (1));
    EXPECT_EQ (a.elements.isShelf (6), b.elements.isShelf (6));
    EXPECT_EQ (a.elements.rememberedQ (1), b.elements.rememberedQ (1));
    EXPECT_EQ (a.elements.rememberedQ (6), b.elements.rememberedQ (6));
}
} // namespace

TEST (State, IsOneLineOfXmlInTheBinaryWrapper)
{
    VARNOXAudioProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // A block needs more than 9 bytes to hold any text: 8 bytes of header plus the terminating
    // NUL.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");
    // The length field counts the UTF-8 text without the NUL, so it is the block size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // There are 24 PARAM children. The 12 root attributes must appear in exactly this order, with
    // one bandQ for each of the 8 elements.
    EXPECT_EQ (xml->getNumChildElements(), 24);

    const juce::StringArray rootAttributes { "band1IsShelf", "band6IsShelf", "bandQ0", "bandQ1", "bandQ2", "bandQ3", "bandQ4",
                                             "bandQ5", "bandQ6", "bandQ7", "band1RememberedQ", "band6RememberedQ" };
    ASSERT_EQ (xml->getNumAttributes(), rootAttributes.size());

    for (int i = 0; i < rootAttributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), rootAttributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("band1IsShelf"), "0");
    EXPECT_EQ (xml->getChildByAttribute ("id", "band4_freq")->getDoubleAttribute ("value"), 960.0);
}

TEST (State, RoundTripsEveryValueExactly)
{
    // The fixed seed makes all 20 random states the same on every run.
    std::mt19937 random (11);

    for (int trial = 0; trial < 20; ++trial)
    {
        VARNOXAudioProcessor original;
        test::randomise (original, random);
        const auto block = save (original);
        EXPECT_EQ (save (original), block) << "saving twice must give the same bytes";

        VARNOXAudioProcessor restored;
        // A program and a selection are set before restoring, to show that a restore clears the
        // selection to noSelection but leaves the current program at 2.
        restored.setCurrentProgram (2);
        restored.elements.select (4);
        restore (restored, block);

        expectSameState (original, restored);
        // Saving the restored processor must reproduce the original bytes exactly, which is
        // stronger than matching the compared values.
        EXPECT_EQ (save (restored), block);
        EXPECT_EQ (restored.elements.selected(), ElementControls::noSelection);
        EXPECT_EQ (restored.getCurrentProgram(), 2);
    }
}

TEST (State, AbsentAttributesAndRecordsKeepTheirValues)
{
    VARNOXAudioProcessor processor;
    processor.elements.setShelf (1, true);
    processor.elements.setShelf (6, true);
    processor.elements.setStoredQ (3, 5.0f);
    processor.elements.setRememberedQ (1, 3.0f);

    // Lower-case root, parameters only.
    restore (processor, blockFromXml ("<parameters><PARAM id=\"band3_gain\" value=\"-4.5\"/></parameters>"));

    // Only band3_gain is named in the document. Values set earlier for shelves and Qs survive, and
    // rememberedQ(6), which was never set, stays at 0.707.
    EXPECT_FLOAT_EQ (test::rawValue (processor, ParamIDs::BAND3_GAIN), -4.5f);
    EXPECT_TRUE (processor.elements.isShelf (1));
    EXPECT_TRUE (processor.elements.isShelf (6));
    EXPECT_FLOAT_EQ (processor.elements.storedQ (3), 5.0f);
    EXPECT_FLOAT_EQ (processor.elements.rememberedQ (1), 3.0f);
    EXPECT_FLOAT_EQ (processor.elements.rememberedQ (6), 0.707f);
    // A lower-case root is accepted when reading, but saving always writes the capitalised root.
    EXPECT_TRUE (xmlText (save (processor)).contains ("<Parameters "));
}

TEST (State, UnreadableBlocksChangeNothing)
{
    // Each level hides a "/>" in an attribute, which a naive depth count would take as a close.
    const auto nested = [] (int depth)
    {
        // Each level adds an open tag whose attribute text contains "/>", and no level is ever
        // closed.
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += "<a x=\"/>\">";

        return juce::String::fromUTF8 (text.data(), (int) text.size());
    };

    const auto withHeader = [] (const juce::String& text, int declaredExtra = 0)
    {
        juce::MemoryOutputStream out;
        // Writes the same magic that saved blocks begin with, using JUCE's little-endian writeInt,
        // as the processor's blocks are written.
        out.writeInt (0x21324356);
        // declaredExtra makes the length field disagree with the real text. For the 30-byte text
        // "<Parameters band1IsShelf=\"1\"/>", -30 declares zero bytes, and 5000 declares far more
        // bytes than the block holds.
        out.writeInt ((int) text.getNumBytesAsUTF8() + declaredExtra);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    juce::Random random (5);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    auto wrongMagic = withHeader ("<Parameters band1IsShelf=\"1\"/>");
    // Only the first magic byte changes, so the rest of the block would still read as a valid
    // state.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Most documents set a flag or a gain that differs from the default. If any of them were
    // partly accepted, the saved bytes compared below would change.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", {} },
        { "shorter than the header", juce::MemoryBlock ("VC2!\x05", 5) },
        { "random bytes", noise },
        { "wrong magic", wrongMagic },
        { "zero length", withHeader ("<Parameters band1IsShelf=\"1\"/>", -30) },
        { "length beyond the block, text cut short", withHeader ("<Parameters band1IsShelf=\"1\"><PARAM", 5000) },
        { "length beyond the block, text whole", withHeader ("<Parameters band6IsShelf=\"1\"/>", 2) },
        { "another root", withHeader ("<Settings band1IsShelf=\"1\"><PARAM id=\"band1_gain\" value=\"3\"/></Settings>") },
        { "not XML", withHeader ("band1IsShelf=1") },
        { "nested 200000 deep", withHeader (nested (200000)) },
        { "nesting hidden from a tag count by comments", withHeader ("<Parameters>" + juce::String::repeatedString ("<a><!--</-->", 200000)) },
        { "broken UTF-8", juce::MemoryBlock ("VC2!\x04\0\0\0<a>\xff", 12) },
        { "recursive entities", withHeader ("<!DOCTYPE a [<!ENTITY e \"&&e;\">]><Parameters band1IsShelf=\"&e;\"/>") },
        { "a hexadecimal character reference cut off by the end", withHeader ("<Parameters band1IsShelf=\"1\"><a>&#x") },
        { "a hexadecimal character reference cut off in an attribute", withHeader ("<Parameters band1IsShelf=\"&#x") },
        { "an unknown entity that reads as a tag", withHeader ("<Parameters band1IsShelf=\"1\"><a>&<b;</a></Parameters>") },
        { "an instruction followed by text", withHeader ("<Parameters><?x?>b</Parameters>") },
        { "nested 200000 deep under the right root", withHeader ("<Parameters band1IsShelf=\"1\">" + nested (200000)) },
    };

    for (const auto& [name, block] : cases)
    {
        VARNOXAudioProcessor processor;
        const auto before = save (processor);
        // The raw pointer and size are passed directly so that the empty block arrives with size
        // 0.
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (save (processor), before) << name;
    }
}

// A stored Q the saved state could not hold would be heard one way and restored another.
TEST (State, StoredQsAreHeldAsASavedStateRestoresThem)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();

    const struct
    {
        float written, held;
    } cases[] { { 25.0f, 20.0f }, { 0.01f, 0.03f }, { inf, 20.0f }, { -inf, 0.03f }, { -3.0f, 0.03f },
                { std::numeric_limits<float>::quiet_NaN(), 2.0f }, { 4.06f, 4.06f } };

    // The same cases run with element 3 selected as well as with no selection.
    for (const auto selection : { ElementControls::noSelection, 3 })
    {
        for (const auto& [written, held] : cases)
        {
            VARNOXAudioProcessor processor;
            processor.elements.select (selection);
            // Storing 2.0 first makes the NaN case show that a NaN keeps the earlier value. Finite
            // and infinite values are clamped to the range 0.03 to 20.
            processor.elements.setStoredQ (3, 2.0f);
            processor.elements.setStoredQ (3, written);
            EXPECT_EQ (processor.elements.storedQ (3), held) << written;

            VARNOXAudioProcessor restored;
            restore (restored, save (processor));
            // The restored processor must route the same as the original, so any stored Q can be
            // saved and restored without changing what is heard.
            EXPECT_EQ (restored.elements.route(), processor.elements.route()) << written << " with selection " << selection;
        }
    }
}

TEST (State, RestoredValuesAreFiniteAndInRange)
{
    VARNOXAudioProcessor processor;
    test::setParameter (processor, ParamIDs::BAND2_GAIN, 7.0f);
    processor.elements.setStoredQ (1, 2.0f);
    processor.elements.setStoredQ (2, 3.0f);

    // Finite values outside the range are clamped: gain 1e30 becomes 30, q_global -1 becomes 0.03,
    // bandQ3 becomes 20 and bandQ4 becomes 0.03. NaN gain and Q leave the values set above (7,
    // 2.0). 1e999 also leaves bandQ2's 3.0. Text that cannot be read, empty text and the absent
    // bandQ7 end at 0.707, while " 2.5 " is read with its spaces. band3_freq "-inf" must end at
    // 381.
    restore (processor, blockFromXml (
        "<Parameters bandQ0=\"abc\" bandQ1=\"nan\" bandQ2=\"1e999\" bandQ3=\"1e9\" bandQ4=\"-5\" bandQ5=\" 2.5 \" bandQ6=\"\""
        " band1RememberedQ=\"inf\" band6RememberedQ=\"0.001\">"
        "<PARAM id=\"band1_gain\" value=\"1e30\"/><PARAM id=\"band2_gain\" value=\"nan\"/>"
        "<PARAM id=\"band3_freq\" value=\"-inf\"/><PARAM id=\"tone\" value=\"oops\"/>"
        "<PARAM id=\"q_global\" value=\"-1\"/></Parameters>"));

    EXPECT_FLOAT_EQ (test::rawValue (processor, ParamIDs::BAND1_GAIN), 30.0f);
    EXPECT_FLOAT_EQ (test::rawValue (processor, ParamIDs::BAND2_GAIN), 7.0f);
    EXPECT_FLOAT_EQ (test::rawValue (processor, ParamIDs::BAND3_FREQ), 381.0f);
    EXPECT_FLOAT_EQ (test::rawValue (processor, ParamIDs::TONE), 0.5f);
    EXPECT_FLOAT_EQ (test::rawValue (processor, ParamIDs::Q_GLOBAL), 0.03f);

    const float expectedQ[] { 0.707f, 2.0f, 3.0f, 20.0f, 0.03f, 2.5f, 0.707f, 0.707f };

    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (processor.elements.storedQ (i), expectedQ[i]) << "bandQ" << i;

    EXPECT_FLOAT_EQ (processor.elements.rememberedQ (1), 0.707f);
    EXPECT_FLOAT_EQ (processor.elements.rememberedQ (6), 0.03f);

    // After the restore, every parameter's normalised value must also lie within 0 to 1.
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (50);
    }
}
