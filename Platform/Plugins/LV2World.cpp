/*
 * Loads the installed LV2 plugins into one lilv world and decides which of them can run here as
 * effects. The constructor loads the world first, then creates the URI nodes that portKind and
 * describeEffect query with, and last the URID feature structures, which point back into this
 * object. describeEffect checks required features, then ports, then gathers the names and version.
 * The URID table is the one part that changes after construction, and it has its own mutex.
 */
#include "Platform/Plugins/LV2World.hpp"

#include <set>

namespace {

// What our host offers: URID mapping, and properties that only ask for things it always does
// (separate input and output buffers, fixed maximum block length, real-time calls).
const std::set<std::string>& supportedFeatures() {
    // Compared by exact URI with what a plugin requires, so a new entry lets more plugins through.
    // Only the two URID entries have a structure in featureList_; the others are promises that
    // carry no data.
    static const std::set<std::string> features{
        LV2_URID__map,
        LV2_URID__unmap,
        "http://lv2plug.in/ns/lv2core#hardRTCapable",
        "http://lv2plug.in/ns/lv2core#inPlaceBroken",
        "http://lv2plug.in/ns/lv2core#isLive",
        "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength",
    };
    return features;
}

// Takes over the node and frees it, so it is only for nodes the caller owns. The text is copied
// first because lilv's pointer dies with the node. A missing node or one of another kind gives an
// empty string.
std::string takeString(LilvNode* node) {
    std::string text = node && (lilv_node_is_string(node) || lilv_node_is_uri(node) || lilv_node_is_literal(node))
                           ? lilv_node_as_string(node)
                           : "";
    lilv_node_free(node);
    return text;
}

// Frees the node like takeString; a missing or non-integer value counts as 0, so a plugin without
// version data reads "0.0".
int takeInteger(LilvNode* node) {
    const int value = node && lilv_node_is_int(node) ? lilv_node_as_int(node) : 0;
    lilv_node_free(node);
    return value;
}

} // namespace

LV2World::LV2World() : world_(lilv_world_new()) {
    lilv_world_load_all(world_);
    audioPort_ = lilv_new_uri(world_, LILV_URI_AUDIO_PORT);
    controlPort_ = lilv_new_uri(world_, LILV_URI_CONTROL_PORT);
    inputPort_ = lilv_new_uri(world_, LILV_URI_INPUT_PORT);
    outputPort_ = lilv_new_uri(world_, LILV_URI_OUTPUT_PORT);
    connectionOptional_ = lilv_new_uri(world_, "http://lv2plug.in/ns/lv2core#connectionOptional");
    maintainer_ = lilv_new_uri(world_, "http://usefulinc.com/ns/doap#maintainer");
    homepage_ = lilv_new_uri(world_, "http://xmlns.com/foaf/0.1/homepage");
    minorVersion_ = lilv_new_uri(world_, "http://lv2plug.in/ns/lv2core#minorVersion");
    microVersion_ = lilv_new_uri(world_, "http://lv2plug.in/ns/lv2core#microVersion");

    // The C callbacks carry no state of their own, so the object's address travels as the handle.
    // It must stay where it is for as long as a plugin may call them.
    mapFeatureData_ = {this, [](LV2_URID_Map_Handle handle, const char* uri) {
                           return static_cast<LV2World*>(handle)->map(uri);
                       }};
    unmapFeatureData_ = {this, [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
                             return static_cast<LV2World*>(handle)->unmap(urid);
                         }};
    mapFeature_ = {LV2_URID__map, &mapFeatureData_};
    unmapFeature_ = {LV2_URID__unmap, &unmapFeatureData_};
    // LV2 expects a null pointer at the end of the feature list. The entries point to members, not
    // copies.
    featureList_ = {&mapFeature_, &unmapFeature_, nullptr};
}

LV2World::~LV2World() {
    // The nodes belong to the world, so they go before it.
    for (LilvNode* node : {audioPort_, controlPort_, inputPort_, outputPort_, connectionOptional_, maintainer_,
                           homepage_, minorVersion_, microVersion_}) {
        lilv_node_free(node);
    }
    lilv_world_free(world_);
}

// Gives each distinct URI a number that stays the same for this object's life. The first URI gets
// 1, the second 2, and asking for the first again gives 1; LV2 reserves 0 for "no URID".
LV2_URID LV2World::map(const char* uri) {
    std::lock_guard lock(uridMutex_);
    const auto found = urids_.find(uri);
    if (found != urids_.end()) {
        return found->second;
    }
    // Each string has its own heap allocation, so pointers handed out by unmap stay valid when the
    // vector grows. Adding it before taking the size makes numbering start at 1.
    uridNames_.push_back(std::make_unique<std::string>(uri));
    const auto urid = static_cast<LV2_URID>(uridNames_.size());
    urids_.emplace(uri, urid);
    return urid;
}

const char* LV2World::unmap(LV2_URID urid) {
    std::lock_guard lock(uridMutex_);
    // URID 1 is at index 0; 0 and numbers not yet given out answer null.
    return urid >= 1 && urid <= uridNames_.size() ? uridNames_[urid - 1]->c_str() : nullptr;
}

// The node is only the search key and is freed here. The plugin found belongs to the world and
// must not be freed; it is null when the URI is not installed.
const LilvPlugin* LV2World::plugin(const std::string& uri) const {
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return found;
}

// Audio and control are tested first, so connectionOptional matters only for ports of other types.
// An optional audio port still counts as audio.
LV2World::PortKind LV2World::portKind(const LilvPlugin* plugin, const LilvPort* port) const {
    const bool isInput = lilv_port_is_a(plugin, port, inputPort_);
    const bool isOutput = lilv_port_is_a(plugin, port, outputPort_);
    if (lilv_port_is_a(plugin, port, audioPort_)) {
        return isInput ? PortKind::audioInput : isOutput ? PortKind::audioOutput : PortKind::unsupported;
    }
    if (lilv_port_is_a(plugin, port, controlPort_)) {
        return isInput ? PortKind::controlInput : isOutput ? PortKind::controlOutput : PortKind::unsupported;
    }
    return lilv_port_has_property(plugin, port, connectionOptional_) ? PortKind::optional : PortKind::unsupported;
}

std::optional<LV2PluginDescription> LV2World::describeEffect(const LilvPlugin* plugin) const {
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    bool supported = true;
    LILV_FOREACH (nodes, index, required) {
        supported = supported && supportedFeatures().contains(lilv_node_as_uri(lilv_nodes_get(required, index)));
    }
    lilv_nodes_free(required);
    if (!supported) {
        return std::nullopt;
    }
    LV2PluginDescription description;
    const std::uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    for (std::uint32_t index = 0; index < portCount; ++index) {
        switch (portKind(plugin, lilv_plugin_get_port_by_index(plugin, index))) {
        case PortKind::audioInput: ++description.audioInputCount; break;
        case PortKind::audioOutput: ++description.audioOutputCount; break;
        // One port that cannot be left unconnected rules out the whole plugin. Control and
        // optional ports pass without being counted.
        case PortKind::unsupported: return std::nullopt;
        default: break;
        }
    }
    // Rules out generators with no audio input as well as anything with three or more channels on
    // a side.
    const auto accepts = [](int count) { return count == 1 || count == 2; };
    if (!accepts(description.audioInputCount) || !accepts(description.audioOutputCount)) {
        return std::nullopt;
    }
    // Borrowed from the plugin, so it is not freed, unlike the nodes from the name, project and
    // world queries below.
    const LilvNode* uri = lilv_plugin_get_uri(plugin);
    description.uri = lilv_node_as_uri(uri);
    description.name = takeString(lilv_plugin_get_name(plugin));
    description.authorName = takeString(lilv_plugin_get_author_name(plugin));
    LilvNode* project = lilv_plugin_get_project(plugin);
    LilvNode* maintainer = lilv_world_get(world_, uri, maintainer_, nullptr);
    if (!maintainer && project) {
        maintainer = lilv_world_get(world_, project, maintainer_, nullptr);
    }
    // The plugin's own maintainer comes before its project's. A maintainer that is not a URI, such
    // as a blank node, falls through to the homepage.
    if (maintainer && lilv_node_is_uri(maintainer)) {
        description.authorURI = lilv_node_as_uri(maintainer);
    } else if (std::string homepage = takeString(lilv_plugin_get_author_homepage(plugin)); !homepage.empty()) {
        description.authorURI = homepage;
    } else if (project && lilv_node_is_uri(project)) {
        description.authorURI = lilv_node_as_uri(project);
    }
    lilv_node_free(maintainer);
    lilv_node_free(project);
    // The major version is part of the plugin's URI; the data carries minor and micro.
    description.versionString = std::to_string(takeInteger(lilv_world_get(world_, uri, minorVersion_, nullptr))) + "." +
                                std::to_string(takeInteger(lilv_world_get(world_, uri, microVersion_, nullptr)));
    return description;
}
