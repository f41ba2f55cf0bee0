/*
 * Opens a temporary LV2World, asks it to describe each installed plugin and keeps those it
 * accepts; the descriptions own their strings, so they outlive that world.
 */
#include "Platform/Plugins/LV2PluginCatalog.hpp"

#include "Platform/Plugins/LV2World.hpp"

std::vector<LV2PluginDescription> LV2PluginCatalog::scanEffects() {
    const LV2World world;
    std::vector<LV2PluginDescription> effects;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world.world());
    LILV_FOREACH (plugins, index, plugins) {
        if (auto description = world.describeEffect(lilv_plugins_get(plugins, index))) {
            effects.push_back(std::move(*description));
        }
    }
    return effects;
}
