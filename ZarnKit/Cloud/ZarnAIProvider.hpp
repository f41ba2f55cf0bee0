#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The three chat back-ends. A value type whose cases are the static constants; value() gives
// the enumeration for switch statements.
class ZarnAIProvider {
public:
    enum class Case : std::uint8_t { ollamaLocal, openAI, tindraluxCredits };

    static const ZarnAIProvider ollamaLocal, openAI, tindraluxCredits;

    // The OpenAI chat-completions endpoint (a setting of the build).
    static constexpr std::string_view openAIChatCompletionsURL = "https://api.openai.com/v1/chat/completions";
    static constexpr std::string_view creditsChatPath = "/v1/ai/chat/completions";

    constexpr ZarnAIProvider(Case value) noexcept : value_(value) {}
    constexpr Case value() const noexcept { return value_; }

    // The case name; also the id and the JSON form.
    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }
    // Exactly a case name, letter case included.
    static std::optional<ZarnAIProvider> fromRawValue(std::string_view text) noexcept;
    static const std::array<ZarnAIProvider, 3>& allCases() noexcept;

    // In the current language and distribution channel, read anew each time.
    std::string displayName() const;
    // For the credits back-end the gateway address as it is configured now, plus the chat path.
    std::string defaultEndpoint() const;
    std::string_view defaultModel() const noexcept;

    constexpr bool operator==(const ZarnAIProvider&) const noexcept = default;

private:
    Case value_;
};

inline constexpr ZarnAIProvider ZarnAIProvider::ollamaLocal{Case::ollamaLocal};
inline constexpr ZarnAIProvider ZarnAIProvider::openAI{Case::openAI};
inline constexpr ZarnAIProvider ZarnAIProvider::tindraluxCredits{Case::tindraluxCredits};

template <>
struct std::hash<ZarnAIProvider> {
    std::size_t operator()(const ZarnAIProvider& provider) const noexcept {
        return std::hash<std::string_view>{}(provider.rawValue());
    }
};

namespace nlohmann {
template <>
struct adl_serializer<ZarnAIProvider> {
    // Throws ZarnJSONError for anything but one of the three raw values.
    static ZarnAIProvider from_json(const json& value);
    static void to_json(json& value, const ZarnAIProvider& provider) { value = std::string(provider.rawValue()); }
};
} // namespace nlohmann
