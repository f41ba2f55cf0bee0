#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The interface language of every application built on the kit: a closed set of 37 languages.
// A value type; the cases are the static constants (`ZarnLanguage::tr`), `value()` gives the
// enumeration for switch statements.
class ZarnLanguage {
public:
    enum class Case : std::uint8_t {
        ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it, ja, ko, ms,
        nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant
    };
    static constexpr std::size_t caseCount = 37;

    constexpr explicit ZarnLanguage(Case value) noexcept : value_(value) {}

    static const ZarnLanguage ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu,
        id, it, ja, ko, ms, nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnLanguage, ZarnLanguage) noexcept = default;
    friend constexpr auto operator<=>(ZarnLanguage, ZarnLanguage) noexcept = default;

    // The code ("pt-BR"); also the identity and the JSON form. (`id` is a case, Indonesian.)
    std::string_view code() const noexcept;
    std::string_view rawValue() const noexcept { return code(); }
    std::string_view nativeName() const noexcept;
    std::string_view englishName() const noexcept;
    std::string_view shortCode() const noexcept;
    bool isRTL() const noexcept;
    // The locale identifier for ICU and formatters: the code itself.
    std::string_view locale() const noexcept { return code(); }
    std::optional<ZarnLanguage> fallbackParent() const noexcept;
    // "Deutsch (German)"; English alone for English.
    std::string displayName() const;

    // The case whose code equals the text exactly.
    static std::optional<ZarnLanguage> fromRawValue(std::string_view code) noexcept;
    // The case a loose tag (from the system, settings, file names) denotes.
    static std::optional<ZarnLanguage> match(std::string_view tag);
    // The first tag that matches, else English.
    static ZarnLanguage resolve(std::span<const std::string> tags);

    static const std::array<ZarnLanguage, caseCount>& allCases() noexcept;
    // Sorted by English name under the current locale's case-insensitive collation.
    static std::vector<ZarnLanguage> sortedCases();

    // The system's preferred languages, most preferred first: LANGUAGE (a colon list),
    // then LC_ALL, LC_MESSAGES and LANG, as tags ("tr_TR.UTF-8" gives "tr-TR"); C and POSIX skipped.
    static std::vector<std::string> systemPreferredLanguages();
    static ZarnLanguage systemResolved();

    // The stored preference: a language code or "system".
    static constexpr std::string_view defaultsKey = "com.tindralux.preferredLanguage";
    static constexpr std::string_view systemPreferenceCode = "system";
    // Posted on ZarnNotificationCenter::shared() after every change, on the changing thread;
    // the object is the new ZarnLanguage, userInfo {"language": code}.
    static constexpr std::string_view didChangeNotification = "com.tindralux.languageDidChange";

    static std::string storedPreferenceCode();
    static bool isFollowingSystem();
    // The language in force: the stored preference when it matches a language, else the system's.
    static ZarnLanguage current();

    // Stores the preference (unless suppressed), preloads the catalog, posts the change.
    static void setCurrent(ZarnLanguage language);
    // Stores "system", preloads the system language's catalog, posts the change with it.
    static void setFollowSystem();
    // setFollowSystem(), then runs the body while preference writes are suppressed.
    static void applyFollowSystem(const std::function<void()>& body);

private:
    Case value_;
};

inline constexpr ZarnLanguage ZarnLanguage::ar{Case::ar}, ZarnLanguage::az{Case::az},
    ZarnLanguage::bg{Case::bg}, ZarnLanguage::ca{Case::ca}, ZarnLanguage::cs{Case::cs},
    ZarnLanguage::da{Case::da}, ZarnLanguage::de{Case::de}, ZarnLanguage::el{Case::el},
    ZarnLanguage::en{Case::en}, ZarnLanguage::es{Case::es}, ZarnLanguage::fa{Case::fa},
    ZarnLanguage::fi{Case::fi}, ZarnLanguage::fr{Case::fr}, ZarnLanguage::he{Case::he},
    ZarnLanguage::hi{Case::hi}, ZarnLanguage::hr{Case::hr}, ZarnLanguage::hu{Case::hu},
    ZarnLanguage::id{Case::id}, ZarnLanguage::it{Case::it}, ZarnLanguage::ja{Case::ja},
    ZarnLanguage::ko{Case::ko}, ZarnLanguage::ms{Case::ms}, ZarnLanguage::nb{Case::nb},
    ZarnLanguage::nl{Case::nl}, ZarnLanguage::pl{Case::pl}, ZarnLanguage::ptBR{Case::ptBR},
    ZarnLanguage::ptPT{Case::ptPT}, ZarnLanguage::ro{Case::ro}, ZarnLanguage::ru{Case::ru},
    ZarnLanguage::sk{Case::sk}, ZarnLanguage::sv{Case::sv}, ZarnLanguage::th{Case::th},
    ZarnLanguage::tr{Case::tr}, ZarnLanguage::uk{Case::uk}, ZarnLanguage::vi{Case::vi},
    ZarnLanguage::zhHans{Case::zhHans}, ZarnLanguage::zhHant{Case::zhHant};

template <>
struct std::hash<ZarnLanguage> {
    std::size_t operator()(ZarnLanguage language) const noexcept {
        return static_cast<std::size_t>(language.value());
    }
};

// JSON: the code as one string. Reading is tolerant: blanks are trimmed, "system", an empty
// text or a value of another type gives the system language, a loose tag is matched.
nlohmann::json zarnLanguageToJSON(ZarnLanguage language);
ZarnLanguage zarnLanguageFromJSON(const nlohmann::json& json);

namespace nlohmann {
template <>
struct adl_serializer<ZarnLanguage> {
    static ZarnLanguage from_json(const json& value) { return zarnLanguageFromJSON(value); }
    static void to_json(json& value, const ZarnLanguage& language) { value = zarnLanguageToJSON(language); }
};
} // namespace nlohmann
