/*
 * Hosts one LV2 plug-in through lilv so a benchmark can feed it audio block by block. UridMap
 * turns URIs into numbers for host and plug-in alike, and HostFeatures bundles that map with the
 * block-size and sample-rate options; Lv2Plugin keeps a reference to both and hands out their
 * addresses, so they must outlive it. Construction finds the plug-in, sizes its ports,
 * instantiates it, connects the control and atom buffers and activates it. Settings go in before
 * run(): port values, patch:Set messages that reach the plug-in on the next block only, presets,
 * or saved state.
 */
#include "Lv2Plugin.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace
{
// A lilv node that frees itself.
class Node
{
public:
    // Owns the node and frees it once; copying is deleted so two Nodes never free the same
    // pointer.
    explicit Node (LilvNode* nodeToOwn) : node (nodeToOwn) {}
    ~Node() { lilv_node_free (node); }

    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    // Converts implicitly so a Node passes straight to lilv; a temporary from uriNode lives to the
    // end of the full expression, so the call taking it finishes first.
    operator const LilvNode*() const { return node; }

private:
    LilvNode* node;
};

Node uriNode (LilvWorld* world, const std::string& uri)
{
    // Returned as a prvalue, which C++17's guaranteed elision allows without a copy constructor.
    return Node (lilv_new_uri (world, uri.c_str()));
}

uint32_t minimumAtomSize (LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port)
{
    const Node minimum (lilv_port_get (plugin, port, uriNode (world, LV2_RESIZE_PORT__minimumSize)));
    // An absent or negative minimum gives 0, which makeAtomPort raises to atomBufferSize.
    return minimum != nullptr ? (uint32_t) std::max (0, lilv_node_as_int (minimum)) : 0;
}
} // namespace

Lv2Plugin::AtomPort Lv2Plugin::makeAtomPort (uint32_t index, uint32_t minimumSize)
{
    const auto size = std::max (atomBufferSize, minimumSize);
    // Bytes are rounded up to whole 64-bit words, keeping atoms 8-byte aligned: 1000 bytes take
    // 125 words, 1001 take 126.
    return { index, std::vector<uint64_t> ((size + sizeof (uint64_t) - 1) / sizeof (uint64_t)) };
}

UridMap::UridMap()
{
    // The handles hold this object's address, so the features work only while this UridMap stays
    // where it is; captureless lambdas convert to the plain function pointers the LV2 structs
    // hold.
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridMap*> (handle)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Numbers start at 1 and 0 is never given: the first URI gets uris.size() + 1 = 1. A URI seen
    // before keeps its number and adds nothing, so both containers stay in step; the lock lets any
    // thread map.
    const auto [entry, isNew] = urids.try_emplace (uri, (LV2_URID) uris.size() + 1);

    if (isNew)
        uris.emplace_back (uri);

    return entry->second;
}

const char* UridMap::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> guard (lock);
    // 0 and numbers never handed out give nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

HostFeatures::HostFeatures (UridMap& map_, double sampleRate, uint32_t blockSize)
    : uridMap (map_),
      maxBlockLength ((int32_t) blockSize),
      rate ((float) sampleRate)
{
    // Each option points at a field of this object, so the plug-in reads whatever those fields
    // hold when it looks.
    const auto intType = uridMap.map (LV2_ATOM__Int);
    const auto option = [this] (const char* key, const void* value, uint32_t size, LV2_URID type)
    {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, uridMap.map (key), size, type, value };
    };

    // The minimum is 1 because a file's last block may be short.
    options = { option (LV2_BUF_SIZE__minBlockLength, &minBlockLength, sizeof (int32_t), intType),
                option (LV2_BUF_SIZE__maxBlockLength, &maxBlockLength, sizeof (int32_t), intType),
                option (LV2_BUF_SIZE__nominalBlockLength, &maxBlockLength, sizeof (int32_t), intType),
                option (LV2_BUF_SIZE__sequenceSize, &sequenceSize, sizeof (int32_t), intType),
                option (LV2_PARAMETERS__sampleRate, &rate, sizeof (float), uridMap.map (LV2_ATOM__Float)),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    map = { LV2_URID__map, &uridMap.mapFeature };
    unmap = { LV2_URID__unmap, &uridMap.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // Carries no data: its presence alone promises that no block exceeds maxBlockLength.
    boundedBlockLength = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Both lists end in a null entry, the terminator LV2 expects, as the options list does.
    features = { &map, &unmap, &optionsFeature, &boundedBlockLength, nullptr };
}

Lv2Plugin::Lv2Plugin (LilvWorld* world_, HostFeatures& features_, const std::string& uri, double sampleRate)
    : world (world_),
      features (features_),
      uridMap (features_.uridMap),
      sequenceType (uridMap.map (LV2_ATOM__Sequence)),
      chunkType (uridMap.map (LV2_ATOM__Chunk))
{
    // Looks the URI up among every plug-in lilv has loaded; an unknown URI throws before anything
    // is allocated.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode (world, uri));

    if (plugin == nullptr)
        throw std::runtime_error ("no LV2 plug-in <" + uri + "> in LV2_PATH");

    // Ports are read from the description and need no instance; connecting them does, and
    // activation comes last, once every buffer is in place.
    allocatePorts();
    instance = lilv_plugin_instantiate (plugin, sampleRate, features.list());

    if (instance == nullptr)
        throw std::runtime_error ("<" + uri + "> could not be instantiated");

    connectPorts();
    lilv_instance_activate (instance);
}

Lv2Plugin::~Lv2Plugin()
{
    // Deactivated before it is freed, the reverse of construction.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

std::string Lv2Plugin::bundlePath() const
{
    // lilv allocates the parsed path, so it is copied into a string before lilv_free.
    auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
    const std::string result (path);
    lilv_free (path);
    return result;
}

void Lv2Plugin::allocatePorts()
{
    const auto audioPort = uriNode (world, LV2_CORE__AudioPort);
    const auto controlPort = uriNode (world, LV2_CORE__ControlPort);
    const auto atomPort = uriNode (world, LV2_ATOM__AtomPort);
    const auto inputPort = uriNode (world, LV2_CORE__InputPort);
    const auto optional = uriNode (world, LV2_CORE__connectionOptional);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts);
    minima.resize (numPorts);
    maxima.resize (numPorts);
    // lilv leaves NaN wherever the description gives no default, minimum or maximum.
    lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());
    // Sized for every port so that the vector index is the port index; ports of other kinds get a
    // slot too.
    controlValues.assign (numPorts, 0.0f);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputPort);

        if (lilv_port_is_a (plugin, port, audioPort))
            (isInput ? audioInputs : audioOutputs).push_back (index);
        else if (lilv_port_is_a (plugin, port, controlPort))
            controlValues[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
        else if (lilv_port_is_a (plugin, port, atomPort))
            (isInput ? atomInputs : atomOutputs).push_back (makeAtomPort (index, minimumAtomSize (world, plugin, port)));
        else if (! lilv_port_has_property (plugin, port, optional))
            throw std::runtime_error ("port " + symbolOf (index) + " is of a kind this host does not connect");
    }
}

// Audio ports are connected block by block in run().
void Lv2Plugin::connectPorts()
{
    // Every port first points at its float slot; atom ports are then repointed at their buffers,
    // and audio ports keep the slot until run().
    for (uint32_t index = 0; index < controlValues.size(); ++index)
        lilv_instance_connect_port (instance, index, &controlValues[index]);

    for (auto* ports : { &atomInputs, &atomOutputs })
        for (auto& port : *ports)
            lilv_instance_connect_port (instance, port.index, port.storage.data());

    clearInputSequences();
}

void Lv2Plugin::clearInputSequences()
{
    for (auto& port : atomInputs)
        *port.sequence() = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
}

std::string Lv2Plugin::symbolOf (uint32_t index) const
{
    return lilv_node_as_string (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, index)));
}

void Lv2Plugin::setPort (const std::string& symbol, float value)
{
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, Node (lilv_new_string (world, symbol.c_str())));

    // Only a control input passes, so audio, atom and output ports throw by name.
    if (port == nullptr || ! lilv_port_is_a (plugin, port, uriNode (world, LV2_CORE__ControlPort))
        || ! lilv_port_is_a (plugin, port, uriNode (world, LV2_CORE__InputPort)))
        throw std::runtime_error ("no control input port \"" + symbol + "\"");

    // Where the description gave no range the bound is NaN, both comparisons below are false, and
    // any value passes.
    const auto index = lilv_port_get_index (plugin, port);

    // Catches a value in the wrong unit, such as decibels for a port that takes a linear gain.
    if (value < minima[index] || value > maxima[index])
        throw std::runtime_error ("port " + symbol + " takes " + std::to_string (minima[index]) + " to "
                                  + std::to_string (maxima[index]) + ", not " + std::to_string (value));

    // Reaches the plug-in at its next run, since the port is connected to this slot.
    controlValues[index] = value;
}

Lv2Plugin::AtomPort& Lv2Plugin::controlInput()
{
    const auto* port = lilv_plugin_get_port_by_designation (plugin, uriNode (world, LV2_CORE__InputPort),
                                                            uriNode (world, LV2_CORE__control));
    // UINT32_MAX matches no port, so a plug-in with no control designation meets the same throw as
    // one whose control port is not an atom input.
    const auto index = port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
    const auto isControlInput = [index] (const AtomPort& atomPort) { return atomPort.index == index; };
    const auto found = std::find_if (atomInputs.begin(), atomInputs.end(), isControlInput);

    if (found == atomInputs.end())
        throw std::runtime_error ("the plug-in has no atom input for control messages");

    return *found;
}

bool Lv2Plugin::isWritable (const std::string& propertyUri) const
{
    auto* writable = lilv_plugin_get_value (plugin, uriNode (world, LV2_PATCH__writable));
    // A plug-in listing no writable properties gives null and so false; the list lilv returns is
    // freed either way.
    const auto isListed = writable != nullptr && lilv_nodes_contains (writable, uriNode (world, propertyUri));
    lilv_nodes_free (writable);
    return isListed;
}

void Lv2Plugin::queuePatchSet (const std::string& propertyUri, float value)
{
    // The plug-in would ignore a property it does not have, without a word.
    if (! isWritable (propertyUri))
        throw std::runtime_error ("<" + propertyUri + "> is not a writable property of the plug-in");

    // 128 bytes hold the event: the forge writes frame time 0 first, then a patch:Set object with
    // property and value, so the buffer begins as an LV2_Atom_Event.
    std::array<uint64_t, 16> event {};
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_init (&forge, &uridMap.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (event.data()), sizeof (event));
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, uridMap.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, uridMap.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, uridMap.map (propertyUri.c_str()));
    lv2_atom_forge_key (&forge, uridMap.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);

    auto& port = controlInput();

    // The capacity passed excludes the sequence's atom header. Events pile up until the next
    // run(), so several sets can be queued before the buffer fills and this throws.
    if (lv2_atom_sequence_append_event (port.sequence(), port.capacity() - (uint32_t) sizeof (LV2_Atom),
                                        reinterpret_cast<const LV2_Atom_Event*> (event.data())) == nullptr)
        throw std::runtime_error ("too many messages for the first block");
}

void Lv2Plugin::requireStateInterface() const
{
    if (! lilv_plugin_has_extension_data (plugin, uriNode (world, LV2_STATE__interface)))
        throw std::runtime_error ("the plug-in has no state interface");
}

void Lv2Plugin::restore (const LilvState& state)
{
    // With no port-value callback only the state's properties are restored; ports stay as this
    // host set them.
    lilv_state_restore (&state, instance, nullptr, nullptr, 0, features.list());
}

void Lv2Plugin::loadPreset (const std::string& label)
{
    requireStateInterface();
    const std::unique_ptr<LilvNodes, decltype (&lilv_nodes_free)> presets (
        lilv_plugin_get_related (plugin, uriNode (world, LV2_PRESETS__Preset)), &lilv_nodes_free);
    const auto rdfsLabel = uriNode (world, LILV_NS_RDFS "label");
    std::vector<const LilvNode*> matches;

    LILV_FOREACH (nodes, i, presets.get())
    {
        const auto* preset = lilv_nodes_get (presets.get(), i);
        // A preset's label lives in its own resource, which must be loaded before it can be found.
        lilv_world_load_resource (world, preset);
        auto* labels = lilv_world_find_nodes (world, preset, rdfsLabel, nullptr);

        LILV_FOREACH (nodes, j, labels)
            if (lilv_node_as_string (lilv_nodes_get (labels, j)) == label)
                matches.push_back (preset);

        lilv_nodes_free (labels);
    }

    // Zero matches and duplicate labels both throw with the count, such as 2 for a label used
    // twice.
    if (matches.size() != 1)
        throw std::runtime_error (std::to_string (matches.size()) + " presets labelled \"" + label + "\", not one");

    auto* state = lilv_state_new_from_world (world, &uridMap.mapFeature, matches.front());

    if (state == nullptr)
        throw std::runtime_error ("the preset \"" + label + "\" could not be read");

    restore (*state);
    lilv_state_free (state);
}

void Lv2Plugin::restoreState (const std::string& turtlePath)
{
    requireStateInterface();
    auto* state = lilv_state_new_from_file (world, &uridMap.mapFeature, nullptr, turtlePath.c_str());

    if (state == nullptr)
        throw std::runtime_error ("no state read from " + turtlePath);

    // Compares the plug-in URI stored in the state with this plug-in's; the state is freed on both
    // paths before the throw.
    const auto appliesHere = lilv_node_equals (lilv_state_get_plugin_uri (state), lilv_plugin_get_uri (plugin));

    if (appliesHere)
        restore (*state);

    lilv_state_free (state);

    if (! appliesHere)
        throw std::runtime_error ("the state in " + turtlePath + " is for another plug-in");
}

// Properties only: this host sets the ports itself. The file reads back with restoreState():
// lilv writes the state with the file's own URI as its subject, relative to the file (<>), and
// uses these prefixes without declaring them.
void Lv2Plugin::saveState (const std::string& turtlePath)
{
    requireStateInterface();
    // Built from the absolute path, as a file URI needs one.
    const Node fileUri (lilv_new_file_uri (world, nullptr, std::filesystem::absolute (turtlePath).c_str()));
    auto* state = lilv_state_new_from_instance (plugin, instance, &uridMap.mapFeature, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                features.list());
    auto* text = lilv_state_to_string (world, &uridMap.mapFeature, &uridMap.unmapFeature, state,
                                       lilv_node_as_uri (fileUri), lilv_node_as_uri (fileUri));
    std::ofstream file (turtlePath);
    file << "@prefix atom: <" LV2_ATOM_PREFIX "> .\n"
            "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
            "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n"
            "@prefix rdf: <" LILV_NS_RDF "> .\n"
            "@prefix rdfs: <" LILV_NS_RDFS "> .\n"
            "@prefix state: <" LV2_STATE_PREFIX "> .\n"
            "@prefix xsd: <" LILV_NS_XSD "> .\n\n"
         << text;
    lilv_free (text);
    lilv_state_free (state);

    // flush() reports a failed open or write, so a lost file throws instead of passing silently.
    if (! file.flush())
        throw std::runtime_error ("could not write " + turtlePath);
}

// inputs and outputs need at least as many channels as the plug-in has audio ports; they are
// reconnected every block, since the caller may pass new buffers each time.
void Lv2Plugin::run (const float* const* inputs, float* const* outputs, uint32_t numFrames)
{
    for (size_t i = 0; i < audioInputs.size(); ++i)
        lilv_instance_connect_port (instance, audioInputs[i], const_cast<float*> (inputs[i]));

    for (size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputs[i], outputs[i]);

    // A plug-in writes its output sequence up to the size found there, then sets what it wrote.
    for (auto& port : atomOutputs)
        port.sequence()->atom = { port.capacity() - (uint32_t) sizeof (LV2_Atom), chunkType };

    lilv_instance_run (instance, numFrames);

    // Queued messages go out once; every later block gets an empty sequence.
    clearInputSequences();
}
