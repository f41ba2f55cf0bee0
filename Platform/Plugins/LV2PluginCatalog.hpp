#pragma once

#include <memory>
#include <string>
#include <vector>

// One installed LV2 plugin that can run as a mono or stereo effect in our host.
struct LV2PluginDescription {
    std::string uri;
    std::string name;
    std::string authorName;
    std::string authorURI; // the maintainer's URI, else their homepage, else the project's URI
    std::string versionString;
    int audioInputCount = 0;
    int audioOutputCount = 0;
};

// The LV2 plugins on the standard search path (LV2_PATH, else ~/.lv2, /usr/local/lib/lv2 and
// /usr/lib/lv2), read through lilv. Only plugins with one or two audio inputs and outputs, no
// other port that must be connected, and no required feature beyond those the host offers.
class LV2PluginCatalog {
public:
    // Reads the search path afresh; never fails (an empty system gives an empty list).
    static std::vector<LV2PluginDescription> scanEffects();
};
