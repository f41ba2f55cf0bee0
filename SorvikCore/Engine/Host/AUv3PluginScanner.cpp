/*
 * Lists the installed LV2 effects as AUv3EffectInfo records and turns such a record back into a
 * running processor. A record holds hashed codes rather than the plugin URI, so each scan also
 * stores id and URI pairs in a map shared by the whole process. pluginURI reads that map, scanning
 * when the id is absent, and instantiateEffect builds on pluginURI.
 */
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"

#include "Platform/Plugins/LV2EffectInstance.hpp"
#include "Platform/Plugins/LV2PluginCatalog.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace {

// Guards urisByID; hold it for every access to that map, including reads.
std::mutex& uriMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every id a scan has seen, with its plugin URI.
std::map<std::string, std::string>& urisByID() {
    static std::map<std::string, std::string> uris;
    return uris;
}

// Adapts an LV2 plugin instance to the LiveEffectProcessor interface. It owns the instance, so
// both live and end together.
class LV2EffectProcessor final : public LiveEffectProcessor {
public:
    LV2EffectProcessor(const std::string& uri, double sampleRate, std::size_t maximumBlockFrames)
        : instance_(uri, sampleRate, maximumBlockFrames) {}
    void process(float* left, float* right, std::size_t frameCount) noexcept override {
        instance_.process(left, right, frameCount);
    }

private:
    LV2EffectInstance instance_;
};

// The codes are hashes of the plugin and author URIs, so the same plugin gets the same id in every
// run. pluginURI depends on this to find a record made in an earlier run.
AUv3EffectInfo recordOf(const LV2PluginDescription& plugin) {
    AUv3EffectInfo info;
    info.typeCode = AUv3PluginScanner::effectTypeCode;
    info.subTypeCode = AUv3PluginScanner::fnv1a(plugin.uri);
    info.manufacturerCode = AUv3PluginScanner::fnv1a(plugin.authorURI);
    info.id = AUv3EffectInfo::identifier(info.typeCode, info.subTypeCode, info.manufacturerCode);
    info.name = plugin.name;
    info.manufacturerName = plugin.authorName;
    info.versionString = plugin.versionString;
    // Plugins run inside our process with no sandbox between.
    info.isSandboxSafe = false;
    return info;
}

} // namespace

// 32-bit FNV-1a: XOR the byte in, then multiply, with overflow wrapping modulo 2^32. The cast to
// unsigned char keeps bytes above 127 from being sign-extended where char is signed. "a" gives
// 3826002220. Any change here gives plugins new ids.
std::uint32_t AUv3PluginScanner::fnv1a(std::string_view text) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const char character : text) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 16777619u;
    }
    return hash;
}

bool AUv3PluginScanner::isCorePluginURI(std::string_view uri) noexcept {
    return uri.starts_with("http://lv2plug.in/");
}

void AUv3PluginScanner::sortEffects(std::vector<AUv3EffectInfo>& effects,
                                    const std::function<bool(const AUv3EffectInfo&)>& isSystemEffect) {
    UErrorCode status = U_ZERO_ERROR;
    // The C locale maps to en_US_POSIX, whose collation orders by code point and so by case;
    // the root collation is the neutral choice there.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") {
        locale = icu::Locale::getRoot();
    }
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
        // Secondary strength: accents count, letter case does not.
        collator->setStrength(icu::Collator::SECONDARY);
    } else {
        // Without a usable collator the names are compared byte by byte, so upper and lower case
        // then sort apart.
        collator.reset();
    }
    const auto before = [&](const std::string& left, const std::string& right) {
        if (!collator) {
            return left < right;
        }
        // A fresh status for each comparison, because ICU calls do nothing once they are handed a
        // failed one.
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                                     icu::StringPiece(right.data(), static_cast<int32_t>(right.size())),
                                     compareStatus) == UCOL_LESS;
    };
    std::stable_sort(effects.begin(), effects.end(), [&](const AUv3EffectInfo& a, const AUv3EffectInfo& b) {
        if (a.manufacturerName == b.manufacturerName) {
            return before(a.name, b.name);
        }
        const bool systemA = isSystemEffect(a);
        const bool systemB = isSystemEffect(b);
        if (systemA != systemB) {
            // Exactly one of the two is a system effect here, and the other goes first: a precedes
            // b when b is the system one.
            return systemB;
        }
        return before(a.manufacturerName, b.manufacturerName);
    });
}

std::vector<AUv3EffectInfo> AUv3PluginScanner::scanInstalledEffects() {
    std::vector<AUv3EffectInfo> effects;
    std::set<std::string> seen;
    std::set<std::string> coreIDs;
    std::map<std::string, std::string> uris;
    for (const LV2PluginDescription& plugin : LV2PluginCatalog::scanEffects()) {
        AUv3EffectInfo info = recordOf(plugin);
        // The first plugin with an id wins and later ones are skipped, so the list and the URI map
        // agree on which plugin an id means.
        if (!seen.insert(info.id).second) {
            continue;
        }
        if (isCorePluginURI(plugin.uri)) {
            coreIDs.insert(info.id);
        }
        uris.emplace(info.id, plugin.uri);
        effects.push_back(std::move(info));
    }
    {
        std::lock_guard lock(uriMutex());
        // merge adds only ids that are not yet present, so an id keeps the URI from the first scan
        // that saw it. The catalog scan itself ran before the lock was taken.
        urisByID().merge(uris);
    }
    sortEffects(effects, [&](const AUv3EffectInfo& info) { return coreIDs.contains(info.id); });
    return effects;
}

AUv3PluginScanner::ComponentDescription AUv3PluginScanner::componentDescription(const AUv3EffectInfo& info) noexcept {
    return {info.typeCode, info.subTypeCode, info.manufacturerCode, 0, 0};
}

std::optional<std::string> AUv3PluginScanner::pluginURI(const AUv3EffectInfo& info) {
    {
        // This scope has to close before the scan below, which locks the same non-recursive mutex
        // and would otherwise deadlock.
        std::lock_guard lock(uriMutex());
        const auto found = urisByID().find(info.id);
        if (found != urisByID().end()) {
            return found->second;
        }
    }
    // Not scanned in this run yet: the codes are stable, so a scan finds it.
    scanInstalledEffects();
    std::lock_guard lock(uriMutex());
    const auto found = urisByID().find(info.id);
    return found != urisByID().end() ? std::optional(found->second) : std::nullopt;
}

// Can run a full plugin scan when the id is not in the map yet. Throws LV2EffectError if even that
// scan does not find it.
std::shared_ptr<LiveEffectProcessor> AUv3PluginScanner::instantiateEffect(const AUv3EffectInfo& info, double sampleRate,
                                                                          std::size_t maximumBlockFrames) {
    const std::optional<std::string> uri = pluginURI(info);
    if (!uri) {
        throw LV2EffectError("No installed LV2 plugin has the id " + info.id);
    }
    return std::make_shared<LV2EffectProcessor>(*uri, sampleRate, maximumBlockFrames);
}
