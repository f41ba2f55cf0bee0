#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// How this build reached the user; selects link and message variants. A value type whose
// cases are the static constants; value() gives the enumeration for switch statements.
class ZarnDistributionChannel {
public:
    enum class Case : std::uint8_t { directWeb, appStore, googlePlay };

    static const ZarnDistributionChannel directWeb, appStore, googlePlay;

    constexpr ZarnDistributionChannel(Case value) noexcept : value_(value) {}
    constexpr Case value() const noexcept { return value_; }

    // "direct_web", "app_store", "google_play"; also the JSON form.
    std::string_view rawValue() const noexcept;
    // The exact raw value only: no trimming, no aliases.
    static std::optional<ZarnDistributionChannel> fromRawValue(std::string_view text) noexcept;
    // Trimmed, lower-cased and compared with every alias ("mas", "dmg", "play", ...).
    static std::optional<ZarnDistributionChannel> parse(std::string_view text);
    static const std::array<ZarnDistributionChannel, 3>& allCases() noexcept;

    // The runtime override, else the Info.plist key "ZarnDistributionChannel", else the
    // environment variable "ZARN_DISTRIBUTION_CHANNEL", else direct web; resolved on every read.
    static ZarnDistributionChannel current();
    // Nothing clears the override.
    static void setRuntimeOverride(std::optional<ZarnDistributionChannel> channel);

    // The same resolution on given inputs. An App Store sandbox and receipt do not exist on
    // Linux: an absent receipt flag reads as no receipt.
    static ZarnDistributionChannel detect(bool compileTimeAppStore, const std::optional<nlohmann::json>& infoDictionary,
                                          const std::map<std::string, std::string>& environment,
                                          std::optional<bool> hasMASReceipt, std::optional<bool> isAppSandboxed);

    static constexpr bool compiledForAppStore() noexcept { return false; }

    // The App Store build offers no links to the maker's web portal.
    bool allowsExternalWebTopUpLinks() const noexcept { return value_ != Case::appStore; }
    bool allowsExternalPortalManagementLinks() const noexcept { return value_ != Case::appStore; }

    constexpr bool operator==(const ZarnDistributionChannel&) const noexcept = default;

    static constexpr std::string_view infoKey = "ZarnDistributionChannel";
    static constexpr std::string_view environmentVariable = "ZARN_DISTRIBUTION_CHANNEL";
    static constexpr std::string_view sandboxVariable = "APP_SANDBOX_CONTAINER_ID";

private:
    Case value_;
};

inline constexpr ZarnDistributionChannel ZarnDistributionChannel::directWeb{Case::directWeb};
inline constexpr ZarnDistributionChannel ZarnDistributionChannel::appStore{Case::appStore};
inline constexpr ZarnDistributionChannel ZarnDistributionChannel::googlePlay{Case::googlePlay};

template <>
struct std::hash<ZarnDistributionChannel> {
    std::size_t operator()(const ZarnDistributionChannel& channel) const noexcept
    {
        return std::hash<std::string_view>{}(channel.rawValue());
    }
};

namespace nlohmann {
template <>
struct adl_serializer<ZarnDistributionChannel> {
    // Throws ZarnJSONError for anything but one of the three raw values.
    static ZarnDistributionChannel from_json(const json& value);
    static void to_json(json& value, const ZarnDistributionChannel& channel) { value = std::string(channel.rawValue()); }
};
} // namespace nlohmann
