/*
 * Works out which distribution channel applies and converts channels to and from text. current()
 * gathers the live inputs and passes them to detect(), which only ranks what it is given and so
 * can be run on made-up inputs. A runtime override wins over all of them; it is shared by the
 * whole process and guarded by a mutex. Configuration text goes through the lenient parse(), while
 * JSON goes through the strict fromRawValue().
 */
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"

#include <cstdlib>
#include <mutex>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

struct Alias {
    std::string_view word;
    ZarnDistributionChannel channel;
};

// Words must be lower case, because parse() lower-cases its input before comparing. The three raw
// values are listed too, so parse() accepts whatever fromRawValue() accepts. The array size has to
// grow with the list.
constexpr std::array<Alias, 14> aliases{{
    {"app_store", ZarnDistributionChannel::appStore},
    {"appstore", ZarnDistributionChannel::appStore},
    {"mas", ZarnDistributionChannel::appStore},
    {"ios_app_store", ZarnDistributionChannel::appStore},
    {"apple", ZarnDistributionChannel::appStore},
    {"direct_web", ZarnDistributionChannel::directWeb},
    {"direct", ZarnDistributionChannel::directWeb},
    {"web", ZarnDistributionChannel::directWeb},
    {"dmg", ZarnDistributionChannel::directWeb},
    {"standalone", ZarnDistributionChannel::directWeb},
    {"google_play", ZarnDistributionChannel::googlePlay},
    {"play_store", ZarnDistributionChannel::googlePlay},
    {"play", ZarnDistributionChannel::googlePlay},
    {"android", ZarnDistributionChannel::googlePlay},
}};

// A local static is built on first use, so the override can be set or read even while other static
// objects are still being initialised.
std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<ZarnDistributionChannel>& runtimeOverride()
{
    static std::optional<ZarnDistributionChannel> channel;
    return channel;
}

} // namespace

std::string_view ZarnDistributionChannel::rawValue() const noexcept
{
    switch (value_) {
    case Case::directWeb: return "direct_web";
    case Case::appStore: return "app_store";
    case Case::googlePlay: return "google_play";
    }
    // Reached only for a value outside the enumeration.
    return "direct_web";
}

const std::array<ZarnDistributionChannel, 3>& ZarnDistributionChannel::allCases() noexcept
{
    static constexpr std::array<ZarnDistributionChannel, 3> cases{directWeb, appStore, googlePlay};
    return cases;
}

std::optional<ZarnDistributionChannel> ZarnDistributionChannel::fromRawValue(std::string_view text) noexcept
{
    for (ZarnDistributionChannel channel : allCases())
        if (channel.rawValue() == text)
            return channel;
    return std::nullopt;
}

std::optional<ZarnDistributionChannel> ZarnDistributionChannel::parse(std::string_view text)
{
    // " DMG " becomes "dmg" and gives directWeb; an unknown word gives nullopt, which lets
    // detect() go on to its next source.
    const std::string word = ZarnUnicodeText::lowercased(ZarnUnicodeText::trimmed(text));
    for (const Alias& alias : aliases)
        if (alias.word == word)
            return alias.channel;
    return std::nullopt;
}

void ZarnDistributionChannel::setRuntimeOverride(std::optional<ZarnDistributionChannel> channel)
{
    // Pairs with the lock in current(). An empty optional removes the override and brings
    // detection back.
    std::lock_guard lock(overrideMutex());
    runtimeOverride() = channel;
}

ZarnDistributionChannel ZarnDistributionChannel::current()
{
    {
        // The inner block frees the mutex before the bundle and the environment are read, so the
        // lock covers just the copy of the override.
        std::lock_guard lock(overrideMutex());
        if (runtimeOverride())
            return *runtimeOverride();
    }
    std::optional<nlohmann::json> info;
    // detect() takes a dictionary, so the single value is wrapped under its key. Without a value
    // info stays empty and that source is passed over.
    if (const auto value = ZarnBundle::main().infoValue(infoKey))
        info = nlohmann::json{{std::string(infoKey), *value}};
    std::map<std::string, std::string> environment;
    if (const char* value = std::getenv(std::string(environmentVariable).c_str()))
        environment.emplace(environmentVariable, value);
    // No App Store sandbox or receipt exists here.
    return detect(compiledForAppStore(), info, environment, false, false);
}

ZarnDistributionChannel ZarnDistributionChannel::detect(bool compileTimeAppStore,
                                                        const std::optional<nlohmann::json>& infoDictionary,
                                                        const std::map<std::string, std::string>& environment,
                                                        std::optional<bool> hasMASReceipt,
                                                        std::optional<bool> isAppSandboxed)
{
    // A text that is not a string or matches no alias does not fail; the next source decides.
    if (infoDictionary && infoDictionary->is_object() && !infoDictionary->empty()) {
        const auto entry = infoDictionary->find(infoKey);
        if (entry != infoDictionary->end() && entry->is_string())
            if (const auto channel = parse(entry->get_ref<const std::string&>()))
                return *channel;
    }
    // Ranks below the bundle entry but above the environment variable, so the environment cannot
    // change an App Store build.
    if (compileTimeAppStore)
        return appStore;
    if (const auto entry = environment.find(std::string(environmentVariable)); entry != environment.end())
        if (const auto channel = parse(entry->second))
            return *channel;
    // The environment is consulted only when the caller gives no flag. With the sandbox variable
    // set and a receipt flag of true the result is appStore; with the receipt flag absent it is
    // directWeb.
    const bool sandboxed = isAppSandboxed.value_or(environment.count(std::string(sandboxVariable)) > 0);
    // A bundle here has no App Store receipt.
    const bool receipt = hasMASReceipt.value_or(false);
    if (sandboxed && receipt)
        return appStore;
    return directWeb;
}

ZarnDistributionChannel nlohmann::adl_serializer<ZarnDistributionChannel>::from_json(const json& value)
{
    // get_ptr gives null for a value that is not a string, so a number and an unknown word end in
    // the same ZarnJSONError.
    const auto* text = value.get_ptr<const std::string*>();
    const auto channel = text ? ZarnDistributionChannel::fromRawValue(*text) : std::nullopt;
    if (!channel)
        throw ZarnJSONError("Invalid distribution channel: " + ZarnJSON::excerpt(value.dump()));
    return *channel;
}
