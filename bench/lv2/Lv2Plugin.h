#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Bytes in each atom port's buffer (more where a port asks for more): room for a few hundred
// parameter messages, should a plug-in report every parameter at once.
constexpr uint32_t atomBufferSize = 65536;

// Serves the plug-ins' urid:map and urid:unmap. Locked, as a plug-in may map from its own threads.
class UridMap
{
public:
    UridMap();

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;

private:
    std::mutex lock;
    std::unordered_map<std::string, LV2_URID> urids;
    std::deque<std::string> uris;
};

// What both plug-ins get at instantiation: URID map and unmap, options and the promise of
// bounded block lengths (JUCE's LV2 wrapper refuses to load without the last two).
class HostFeatures
{
public:
    HostFeatures (UridMap& uridMap, double sampleRate, uint32_t blockSize);

    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    const LV2_Feature* const* list() const { return features.data(); }

    UridMap& uridMap;

private:
    int32_t minBlockLength = 1, maxBlockLength, sequenceSize = (int32_t) atomBufferSize;
    float rate;
    std::array<LV2_Options_Option, 6> options;
    LV2_Feature map, unmap, optionsFeature, boundedBlockLength;
    std::array<const LV2_Feature*, 5> features;
};

// A plug-in instance with every port connected to the host's own buffers, the audio ports
// block by block. Failures (no such plug-in, unknown port or property, value out of range, no
// state interface) throw std::runtime_error.
class Lv2Plugin
{
public:
    Lv2Plugin (LilvWorld* world, HostFeatures& features, const std::string& uri, double sampleRate);
    ~Lv2Plugin();

    Lv2Plugin (const Lv2Plugin&) = delete;
    Lv2Plugin& operator= (const Lv2Plugin&) = delete;

    std::string bundlePath() const;
    size_t numAudioInputs() const { return audioInputs.size(); }
    size_t numAudioOutputs() const { return audioOutputs.size(); }

    void setPort (const std::string& symbol, float value);

    // Delivered in the first block that runs.
    void queuePatchSet (const std::string& propertyUri, float value);

    // Restores the plug-in's own preset of that rdfs:label, as found beside it in LV2_PATH.
    void loadPreset (const std::string& label);
    void restoreState (const std::string& turtlePath);
    void saveState (const std::string& turtlePath);

    void run (const float* const* inputs, float* const* outputs, uint32_t numFrames);

private:
    struct AtomPort
    {
        uint32_t index;
        std::vector<uint64_t> storage; // 64-bit words keep the atoms aligned

        LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
        uint32_t capacity() const { return (uint32_t) (storage.size() * sizeof (uint64_t)); }
    };

    static AtomPort makeAtomPort (uint32_t index, uint32_t minimumSize);
    void allocatePorts();
    void connectPorts();
    void clearInputSequences();
    AtomPort& controlInput();
    std::string symbolOf (uint32_t index) const;
    bool isWritable (const std::string& propertyUri) const;
    void requireStateInterface() const;
    void restore (const LilvState& state);

    LilvWorld* world;
    HostFeatures& features;
    UridMap& uridMap;
    const LV2_URID sequenceType, chunkType;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<float> controlValues, minima, maxima;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<AtomPort> atomInputs, atomOutputs;
};
