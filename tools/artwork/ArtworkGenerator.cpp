// Draws every picture of the VARNOX editor, checks them against the editor's layout and
// composes a preview of the whole window.
//
// Usage: varnox-artwork generate <resources folder> <label font> <scale font> <name font>
//        varnox-artwork check <resources folder>
//        varnox-artwork preview <resources folder> <preview.png>

#include "Inspection.h"
#include "Pictures.h"

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream writes at the end of an existing file, so the old file is removed first;
    // otherwise the new image would be appended to the old bytes.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (stream.openedOk() && png.writeImageToStream (image, stream))
        return true;

    std::cerr << "Cannot write " << file.getFullPathName() << std::endl;
    return false;
}

juce::Typeface::Ptr loadTypeface (const juce::String& path)
{
    juce::MemoryBlock data;

    // A font that cannot be read gives null, and generate then stops before writing any picture.
    if (! juce::File (path).loadFileAsData (data))
    {
        std::cerr << "Cannot read the font " << path << std::endl;
        return nullptr;
    }

    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

int generate (const juce::File& folder, const juce::StringArray& fontPaths)
{
    // The three paths arrive in command-line order: label, scale, name.
    const Typefaces typefaces { loadTypeface (fontPaths[0]), loadTypeface (fontPaths[1]), loadTypeface (fontPaths[2]) };

    if (typefaces.label == nullptr || typefaces.scale == nullptr || typefaces.name == nullptr)
        return 1;

    folder.createDirectory();
    bool ok = true;

    // The shared base is drawn once and each variant is drawn from it, so variants differ only in
    // what drawBackground adds.
    const auto base = drawBackgroundBase (typefaces);

    for (const auto& variant : backgroundVariants)
        ok = writePng (drawBackground (base, variant, typefaces), folder.getChildFile (variant.fileName)) && ok;

    for (const auto& style : handleStyles)
        ok = writePng (drawHandle (juce::Colour (style.colour)), folder.getChildFile (style.fileName)) && ok;

    ok = writePng (drawGlowSilhouette(), folder.getChildFile ("glow_silhouette.png")) && ok;
    ok = writePng (drawKnobPointer(), folder.getChildFile ("knob_pointer.png")) && ok;
    ok = writePng (drawPresetList (typefaces), folder.getChildFile ("preset_list.png")) && ok;
    ok = writePng (drawPresetButton(), folder.getChildFile ("preset_button.png")) && ok;

    return ok ? 0 : 1;
}

struct CloseUp
{
    const char* name;
    // In the preview's own pixels.
    juce::Rectangle<int> area;
};

// Enlarged pieces of a preview, pixel for pixel, to judge edges and text.
bool writeCloseUps (const juce::Image& preview, const juce::File& file, std::initializer_list<CloseUp> pieces)
{
    // Each preview pixel becomes a 3 by 3 block, and low-quality resampling keeps those blocks
    // hard instead of smoothing them. For example, an area 410 by 140 becomes 1230 by 420.
    constexpr int zoom = 3;
    bool ok = true;

    for (const auto& piece : pieces)
    {
        juce::Image closeUp (juce::Image::ARGB, piece.area.getWidth() * zoom, piece.area.getHeight() * zoom, true);
        {
            juce::Graphics g (closeUp);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (preview.getClippedImage (piece.area), juce::AffineTransform::scale ((float) zoom));
        }

        // For output preview.png and piece knobs, this writes preview-knobs.png beside the output.
        ok = writePng (closeUp, file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + piece.name + ".png")) && ok;
    }

    return ok;
}

// Writes the window with the preset menu open, the same with it closed, close-ups, a sheet of
// the small pictures and a piece of a background at its own resolution.
int preview (const juce::File& folder, const juce::File& output)
{
    const auto artwork = loadArtwork (folder);
    const auto open = composePreview (artwork, true);
    const auto closed = composePreview (artwork, false);

    auto sibling = [&] (const char* suffix) { return output.getSiblingFile (output.getFileNameWithoutExtension() + suffix); };
    // A piece of the last background variant, taken at that picture's own resolution rather than
    // scaled to the window.
    const auto nativeDetail = artwork.backgrounds.back().getClippedImage ({ 600, 330, 700, 560 });

    // Unlike generate, this chain stops at the first failed write, and the later files are not
    // written.
    const auto ok = writePng (open, output) && writePng (closed, sibling ("-closed.png"))
                    && writePng (composeSheet (artwork), sibling ("-sheet.png")) && writePng (nativeDetail, sibling ("-native.png"))
                    && writeCloseUps (open, output, { { "knobs", { 140, 150, 410, 140 } }, { "scale", { 40, 280, 300, 270 } },
                                                      { "menu", { 500, 0, 194, 200 } } })
                    && writeCloseUps (closed, output, { { "top", { 250, 0, 444, 200 } } });
    return ok ? 0 : 1;
}

int usage()
{
    std::cerr << "Usage: varnox-artwork generate <resources folder> <label font> <scale font> <name font>\n"
                 "       varnox-artwork check <resources folder>\n"
                 "       varnox-artwork preview <resources folder> <preview.png>"
              << std::endl;
    // Returning 2 tells a usage error apart from 1, a run that failed.
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's GUI side stays initialised for the whole of main, before any image or font is made.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // StringArray returns an empty string for an index out of range, so too few arguments fall
    // through to usage.
    const auto command = args[0];
    // A relative path is taken from the working directory; an absolute path is used as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    if (command == "generate" && args.size() == 5)
        return generate (folder, { args[2], args[3], args[4] });

    if (command == "check" && args.size() == 2)
        return checkArtwork (loadArtwork (folder), folder) == 0 ? 0 : 1;

    if (command == "preview" && args.size() == 3)
        return preview (folder, juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));

    return usage();
}
