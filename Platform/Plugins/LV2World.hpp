#pragma once

#include "Platform/Plugins/LV2PluginCatalog.hpp"

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A lilv world over the standard search path, with the nodes and host features both the
// catalog and the effect instances need. An instance keeps its world alive: lilv closes plugin
// libraries through it.
class LV2World {
public:
    LV2World();
    ~LV2World();
    LV2World(const LV2World&) = delete;
    LV2World& operator=(const LV2World&) = delete;

    LilvWorld* world() const noexcept { return world_; }
    const LilvPlugin* plugin(const std::string& uri) const;
    // The plugin as an effect, or nothing when our host cannot run it.
    std::optional<LV2PluginDescription> describeEffect(const LilvPlugin* plugin) const;
    const LV2_Feature* const* features() const noexcept { return featureList_.data(); }

    enum class PortKind { audioInput, audioOutput, controlInput, controlOutput, optional, unsupported };
    PortKind portKind(const LilvPlugin* plugin, const LilvPort* port) const;

private:
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);

    LilvWorld* world_;
    LilvNode* audioPort_;
    LilvNode* controlPort_;
    LilvNode* inputPort_;
    LilvNode* outputPort_;
    LilvNode* connectionOptional_;
    LilvNode* maintainer_;
    LilvNode* homepage_;
    LilvNode* minorVersion_;
    LilvNode* microVersion_;

    std::mutex uridMutex_;
    std::unordered_map<std::string, LV2_URID> urids_;
    std::vector<std::unique_ptr<std::string>> uridNames_;
    LV2_URID_Map mapFeatureData_;
    LV2_URID_Unmap unmapFeatureData_;
    LV2_Feature mapFeature_;
    LV2_Feature unmapFeature_;
    std::vector<const LV2_Feature*> featureList_;
};
