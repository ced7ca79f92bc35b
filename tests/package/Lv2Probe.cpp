// vedura-lv2-probe URI: loads an LV2 plug-in as a host does (lilv, from the LV2
// search path), runs a few blocks of silence with every port connected and
// prints what a host learns: the bundle it came from, the latency it reports
// on its latency port once running, and its audio ports with their groups.
//   bundle file:///usr/lib/lv2/X.lv2/
//   latency 248
//   audio-input audio_in_3 Sidechain
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The sample rate goes to instantiation, and blockSize is used both as the advertised
// maxBlockLength and as the exact length of every run, which keeps the bounded-block promise made
// below. atomCapacity is the byte size of each atom port buffer.
constexpr double sampleRate = 48000.0;
constexpr int32_t blockSize = 512;
constexpr size_t atomCapacity = 8192;

// Maps URIs to integer IDs by linear search, handing out position plus one, so 0 is never returned
// and a repeated URI gets its first ID back.
struct UridMap
{
    std::vector<std::string> uris;

    // For example, the first distinct URI maps to 1 and the second to 2, and mapping the first
    // again returns 1 without growing the list.
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    // This is the C entry point the plug-in calls; the handle must be the UridMap the map feature
    // was built with.
    static LV2_URID callback (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); }
};

// Takes ownership of the node and frees it after copying its text, so a fresh lilv result can be
// passed straight in. A null node gives an empty string.
std::string text (LilvNode* node)
{
    std::string result = node != nullptr ? lilv_node_as_string (node) : "";
    lilv_node_free (node);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit status 2 means wrong usage, and 1 means the plug-in could not be found or instantiated.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vedura-lv2-probe PLUGIN_URI\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    // Every bundle on the LV2 search path is loaded before the lookup, so the URI can resolve to
    // any installed plug-in.
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "vedura-lv2-probe: no LV2 plug-in '%s' in the search path\n", argv[1]);
        return 1;
    }

    // What the framework's LV2 wrapper requires: urid:map, options with the
    // maximum block length, and the promise of bounded block lengths.
    UridMap urids;
    // The handle points at urids, which must outlive the instance because the plug-in may map URIs
    // at any time, not only during instantiation.
    LV2_URID_Map map { &urids, UridMap::callback };
    const int32_t maxBlock = blockSize;
    // The options array ends with an all-zero entry. Braced-list elements are evaluated left to
    // right, so maxBlockLength maps to 1 and atom:Int to 2. The value pointer refers to the local
    // maxBlock.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    // The cast is needed because LV2_Feature carries a non-const void pointer.
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    // This feature carries no data; it promises that no run exceeds maxBlock, which holds because
    // every run uses exactly blockSize.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The feature list must end with a null pointer.
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "vedura-lv2-probe: '%s' cannot be instantiated\n", argv[1]);
        return 1;
    }

    // These class and predicate nodes are created once for all port checks and freed together at
    // the end.
    LilvNode* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* groupPredicate = lilv_new_uri (world, LV2_PORT_GROUPS__group);
    LilvNode* namePredicate = lilv_new_uri (world, LV2_CORE__name);

    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    // Ports without a default come back as NaN, which the control branch turns into 0. Every
    // control value starts at 0, so an output port such as latency holds only what the plug-in
    // writes.
    std::vector<float> defaults (portCount), controls (portCount, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audio (portCount);
    // 8192 bytes become 1024 words, which gives the 8-byte alignment that atom headers need.
    std::vector<std::vector<uint64_t>> atoms (portCount); // 64-bit words keep atoms aligned
    std::vector<std::string> audioLines;

    // The buffers are rebuilt before every run because the plug-in may consume inputs and
    // overwrite outputs during a run.
    const auto resetAtomBuffers = [&] {
        for (uint32_t i = 0; i < portCount; ++i)
        {
            if (atoms[i].empty())
                continue;
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data());
            if (lilv_port_is_a (plugin, lilv_plugin_get_port_by_index (plugin, i), inputPort))
            {
                // An empty sequence's size covers only its body header, which holds the unit and
                // pad fields, both set to 0.
                sequence->atom.size = sizeof (LV2_Atom_Sequence_Body); // empty
                sequence->atom.type = urids.map (LV2_ATOM__Sequence);
                sequence->body = { 0, 0 };
            }
            else
            {
                // For output ports, the size field tells the plug-in how much it may write: 8192
                // minus the 8-byte atom header gives 8184 bytes.
                sequence->atom.size = atomCapacity - sizeof (LV2_Atom); // room for the plug-in to write
                sequence->atom.type = urids.map (LV2_ATOM__Chunk);
            }
        }
    };

    // Every port is connected before activation. Ports that are not audio, control or atom are
    // connected to null.
    for (uint32_t i = 0; i < portCount; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputPort);
        void* data = nullptr;
        if (lilv_port_is_a (plugin, port, audioPort))
        {
            // Each audio port gets its own block of silence, so inputs feed zeros and outputs have
            // room to write.
            audio[i].assign (static_cast<size_t> (blockSize), 0.0f);
            data = audio[i].data();
            LilvNode* group = lilv_port_get (plugin, port, groupPredicate);
            // The group's display name comes from the group node's lv2:name; an ungrouped port
            // prints "-".
            const std::string groupName = group != nullptr ? text (lilv_world_get (world, group, namePredicate, nullptr)) : "-";
            lilv_node_free (group);
            audioLines.push_back (std::string (input ? "audio-input " : "audio-output ")
                                  + lilv_node_as_string (lilv_port_get_symbol (plugin, port)) + " " + groupName);
        }
        else if (lilv_port_is_a (plugin, port, controlPort))
        {
            // A NaN default becomes 0.
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            data = &controls[i];
        }
        else if (lilv_port_is_a (plugin, port, atomPort))
        {
            // Zeroed here, then given its header by resetAtomBuffers before each run.
            atoms[i].assign (atomCapacity / sizeof (uint64_t), 0);
            data = atoms[i].data();
        }
        lilv_instance_connect_port (instance, i, data);
    }

    // Activation comes first, then four runs give the plug-in time to settle before its latency
    // output is read.
    lilv_instance_activate (instance);
    for (int block = 0; block < 4; ++block)
    {
        resetAtomBuffers();
        lilv_instance_run (instance, static_cast<uint32_t> (blockSize));
    }
    lilv_instance_deactivate (instance);

    std::printf ("bundle %s\n", lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)));
    if (lilv_plugin_has_latency (plugin))
        std::printf ("latency %g\n", static_cast<double> (controls[lilv_plugin_get_latency_port_index (plugin)]));
    else
        std::printf ("latency none\n");
    for (const auto& line : audioLines)
        std::printf ("%s\n", line.c_str());

    lilv_instance_free (instance);
    // The plugin pointer belongs to the world, so everything read from it has to be printed before
    // lilv_world_free.
    for (LilvNode* node : { audioPort, controlPort, atomPort, inputPort, groupPredicate, namePredicate, uri })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
