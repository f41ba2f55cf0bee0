/*
 * Ties each of the three chat back-ends to its raw name, label, default endpoint and default
 * model. Each lookup is a switch over the stored case, except fromRawValue, which searches the
 * case table by raw name. The JSON reader goes through fromRawValue, so text and JSON accept the
 * same names.
 */
#include "ZarnKit/Cloud/ZarnAIProvider.hpp"

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

namespace {

// A new back-end must be added here as well as to the enumeration: one missing from this table
// would still be written to JSON by its raw name but could not be read back.
constexpr std::array<ZarnAIProvider, 3> cases = {ZarnAIProvider::ollamaLocal, ZarnAIProvider::openAI,
                                                 ZarnAIProvider::tindraluxCredits};

} // namespace

std::string_view ZarnAIProvider::rawValue() const noexcept {
    switch (value_) {
    case Case::ollamaLocal: return "ollamaLocal";
    case Case::openAI: return "openAI";
    case Case::tindraluxCredits: return "tindraluxCredits";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compilers can warn when a case is left out.
    return {};
}

std::optional<ZarnAIProvider> ZarnAIProvider::fromRawValue(std::string_view text) noexcept {
    for (const auto provider : cases) {
        if (provider.rawValue() == text) return provider;
    }
    return std::nullopt;
}

const std::array<ZarnAIProvider, 3>& ZarnAIProvider::allCases() noexcept { return cases; }

std::string ZarnAIProvider::displayName() const {
    switch (value_) {
    case Case::ollamaLocal: return zarnText("Local Ollama (100% Offline)", "Yerel Ollama (%100 Çevrimdışı)");
    case Case::openAI: return zarnText("OpenAI-Compatible (BYO Key)", "OpenAI Uyumlu (Kendi Anahtarın)");
    case Case::tindraluxCredits:
        // The App Store channel gets the label without the portal's host name.
        if (ZarnDistributionChannel::current() == ZarnDistributionChannel::appStore) {
            return zarnText("Tindralux Credits", "Tindralux Kredisi");
        }
        return zarnText("Tindralux Credits (" + ZarnCreditsAccountManager::portalHostName() + ")",
                        "Tindralux Kredisi (" + ZarnCreditsAccountManager::portalHostName() + ")");
    }
    return {};
}

std::string ZarnAIProvider::defaultEndpoint() const {
    switch (value_) {
    case Case::ollamaLocal: return "http://127.0.0.1:11434/api/chat";
    case Case::openAI: return std::string(openAIChatCompletionsURL);
    case Case::tindraluxCredits:
        // Plain concatenation: the chat path begins with a slash, so the gateway address should
        // not end with one.
        return ZarnCreditsAccountManager::resolvedGatewayURL() + std::string(creditsChatPath);
    }
    return {};
}

std::string_view ZarnAIProvider::defaultModel() const noexcept {
    switch (value_) {
    case Case::ollamaLocal: return "llama3.2";
    case Case::openAI: return "gpt-4o-mini";
    case Case::tindraluxCredits: return "tindralux-auto";
    }
    return {};
}

// Returns the provider by value because the class has no default constructor, which the usual
// fill-in form of from_json needs.
ZarnAIProvider nlohmann::adl_serializer<ZarnAIProvider>::from_json(const json& value) {
    if (value.is_string()) {
        // get_ref throws on a type mismatch, hence the is_string test first.
        if (auto provider = ZarnAIProvider::fromRawValue(value.get_ref<const std::string&>())) return *provider;
    }
    throw ZarnJSONError("The AI provider is not one of \"ollamaLocal\", \"openAI\" and \"tindraluxCredits\".");
}
