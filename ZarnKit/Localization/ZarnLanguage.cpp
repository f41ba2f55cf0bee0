/*
 * Holds the table of interface languages, turns loose locale tags into them and decides which one
 * is in force. The stored preference goes through match(); when it is blank, "system" or
 * unmatched, the tags from the environment go through the same match() in order of preference,
 * with English as the last resort. A change is written first and announced afterwards; a
 * process-wide guard can hold back the write in setCurrent(), but not the announcement.
 */
#include "ZarnKit/Localization/ZarnLanguage.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include "ZarnKit/Localization/ZarnLanguagePreference.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

struct LanguageRecord {
    std::string_view code;
    std::string_view nativeName;
    std::string_view englishName;
    std::string_view shortCode;
    bool isRTL;
};

using C = ZarnLanguage::Case;

// In declaration order, which is alphabetical by code.
constexpr std::array<LanguageRecord, ZarnLanguage::caseCount> records{{
    {"ar", "العربية", "Arabic", "AR", true},
    {"az", "Azərbaycanca", "Azerbaijani", "AZ", false},
    {"bg", "Български", "Bulgarian", "BG", false},
    {"ca", "Català", "Catalan", "CA", false},
    {"cs", "Čeština", "Czech", "CS", false},
    {"da", "Dansk", "Danish", "DA", false},
    {"de", "Deutsch", "German", "DE", false},
    {"el", "Ελληνικά", "Greek", "EL", false},
    {"en", "English", "English", "EN", false},
    {"es", "Español", "Spanish", "ES", false},
    {"fa", "فارسی", "Persian", "FA", true},
    {"fi", "Suomi", "Finnish", "FI", false},
    {"fr", "Français", "French", "FR", false},
    {"he", "עברית", "Hebrew", "HE", true},
    {"hi", "हिन्दी", "Hindi", "HI", false},
    {"hr", "Hrvatski", "Croatian", "HR", false},
    {"hu", "Magyar", "Hungarian", "HU", false},
    {"id", "Bahasa Indonesia", "Indonesian", "ID", false},
    {"it", "Italiano", "Italian", "IT", false},
    {"ja", "日本語", "Japanese", "JA", false},
    {"ko", "한국어", "Korean", "KO", false},
    {"ms", "Bahasa Melayu", "Malay", "MS", false},
    {"nb", "Norsk Bokmål", "Norwegian Bokmål", "NB", false},
    {"nl", "Nederlands", "Dutch", "NL", false},
    {"pl", "Polski", "Polish", "PL", false},
    {"pt-BR", "Português (Brasil)", "Portuguese (Brazil)", "PT", false},
    {"pt-PT", "Português (Portugal)", "Portuguese (Portugal)", "PT-PT", false},
    {"ro", "Română", "Romanian", "RO", false},
    {"ru", "Русский", "Russian", "RU", false},
    {"sk", "Slovenčina", "Slovak", "SK", false},
    {"sv", "Svenska", "Swedish", "SV", false},
    {"th", "ไทย", "Thai", "TH", false},
    {"tr", "Türkçe", "Turkish", "TR", false},
    {"uk", "Українська", "Ukrainian", "UK", false},
    {"vi", "Tiếng Việt", "Vietnamese", "VI", false},
    {"zh-Hans", "简体中文", "Chinese (Simplified)", "ZH", false},
    {"zh-Hant", "繁體中文", "Chinese (Traditional)", "ZH-TW", false},
}};

// The enumeration value is the index: Case::de is 6 and finds the seventh row. A new language
// needs its row at the same position as its enumerator.
const LanguageRecord& recordOf(ZarnLanguage language) {
    return records[static_cast<std::size_t>(language.value())];
}

// "tr_TR.UTF-8" gives "tr-TR"; the C and POSIX locales name no language.
std::string tagFromLocaleName(std::string_view name) {
    // Cuts the encoding and the modifier, so "de_DE@euro" becomes "de_DE"; with neither mark the
    // whole name is kept.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string_view ZarnLanguage::code() const noexcept { return recordOf(*this).code; }
std::string_view ZarnLanguage::nativeName() const noexcept { return recordOf(*this).nativeName; }
std::string_view ZarnLanguage::englishName() const noexcept { return recordOf(*this).englishName; }
std::string_view ZarnLanguage::shortCode() const noexcept { return recordOf(*this).shortCode; }
bool ZarnLanguage::isRTL() const noexcept { return recordOf(*this).isRTL; }

// One step is the whole chain, since neither ptBR nor zhHans has a parent itself.
std::optional<ZarnLanguage> ZarnLanguage::fallbackParent() const noexcept {
    switch (value_) {
    case Case::ptPT: return ptBR;
    case Case::zhHant: return zhHans;
    default: return std::nullopt;
    }
}

std::string ZarnLanguage::displayName() const {
    const auto& record = recordOf(*this);
    if (ZarnUnicodeText::equalsIgnoringCase(record.nativeName, record.englishName)) {
        return std::string(record.nativeName);
    }
    return std::string(record.nativeName) + " (" + std::string(record.englishName) + ")";
}

// ZarnLanguage has no default constructor, so a language left out of this list stops the build.
const std::array<ZarnLanguage, ZarnLanguage::caseCount>& ZarnLanguage::allCases() noexcept {
    static const auto cases = [] {
        std::array<ZarnLanguage, caseCount> made{
            ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it, ja, ko, ms,
            nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant};
        return made;
    }();
    return cases;
}

std::vector<ZarnLanguage> ZarnLanguage::sortedCases() {
    std::vector<ZarnLanguage> sorted(allCases().begin(), allCases().end());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    // Without a usable collator the other branch sorts the lower-cased names by their bytes.
    if (U_SUCCESS(status) && collator) {
        // Secondary strength: accents count, letter case does not.
        collator->setStrength(icu::Collator::SECONDARY);
        std::stable_sort(sorted.begin(), sorted.end(), [&](ZarnLanguage left, ZarnLanguage right) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            const auto leftName = left.englishName();
            const auto rightName = right.englishName();
            return collator->compareUTF8(
                       icu::StringPiece(leftName.data(), static_cast<int32_t>(leftName.size())),
                       icu::StringPiece(rightName.data(), static_cast<int32_t>(rightName.size())),
                       compareStatus) == UCOL_LESS;
        });
    } else {
        std::stable_sort(sorted.begin(), sorted.end(), [](ZarnLanguage left, ZarnLanguage right) {
            return ZarnUnicodeText::lowercased(left.englishName()) < ZarnUnicodeText::lowercased(right.englishName());
        });
    }
    return sorted;
}

// Letter case counts here: "pt-br" finds nothing, while match() accepts it.
std::optional<ZarnLanguage> ZarnLanguage::fromRawValue(std::string_view code) noexcept {
    for (ZarnLanguage language : allCases()) {
        if (language.code() == code) return language;
    }
    return std::nullopt;
}

// Goes from the strictest test to the loosest: the whole tag, then the Chinese, Portuguese and
// Norwegian families, then the first subtag alone. "pt_PT" ends at the first, "zh-TW" at the
// second, "de-AT" at the third.
std::optional<ZarnLanguage> ZarnLanguage::match(std::string_view tag) {
    std::string normalized = ZarnUnicodeText::trimmed(tag);
    std::replace(normalized.begin(), normalized.end(), '_', '-');
    if (normalized.empty()) return std::nullopt;

    for (ZarnLanguage language : allCases()) {
        if (ZarnUnicodeText::equalsIgnoringCase(language.code(), normalized)) return language;
    }

    const std::string lower = ZarnUnicodeText::lowercased(normalized);
    const auto contains = [&](std::string_view piece) { return lower.find(piece) != std::string::npos; };
    const std::string_view view = lower;
    // "zh-HK" gives zhHant, while "zh-SG" and plain "zh" give zhHans. The hyphen in the prefix
    // keeps out longer codes that merely begin with zh.
    if (view == "zh" || view.starts_with("zh-")) {
        return contains("hant") || contains("-tw") || contains("-hk") || contains("-mo") ? zhHant : zhHans;
    }
    // A Portuguese tag that does not begin with "pt-pt" goes to ptBR, such as "pt-AO" or plain
    // "pt".
    if (view == "pt" || view.starts_with("pt-")) return view.starts_with("pt-pt") ? ptPT : ptBR;
    // Bokmål stands in for the other Norwegian codes: "no" and "nn-NO" both give nb. The hyphen
    // test at index 2 rejects longer codes such as "nob".
    for (std::string_view norwegian : {"no", "nb", "nn"}) {
        if (view == norwegian || (view.starts_with(norwegian) && view.size() > 2 && view[2] == '-')) return nb;
    }

    std::string_view base;
    std::string_view rest = lower;
    // Finds the first non-empty piece, so "-de-AT" still gives "de". A tag of hyphens alone leaves
    // base empty.
    while (!rest.empty()) {
        const auto hyphen = rest.find('-');
        const auto piece = rest.substr(0, hyphen);
        if (!piece.empty()) {
            base = piece;
            break;
        }
        if (hyphen == std::string_view::npos) break;
        rest.remove_prefix(hyphen + 1);
    }
    if (base.empty()) return std::nullopt;
    // These are the older ISO codes for Hebrew and Indonesian; the table lists only he and id, so
    // the loop below would miss them.
    if (base == "iw") return he;
    if (base == "in") return id;
    for (ZarnLanguage language : allCases()) {
        if (language.code() == base) return language; // the codes reachable here are lower case
    }
    return std::nullopt;
}

// The order of the tags decides: {"xx", "fr-CA", "de"} gives fr, as the first tag matches nothing.
// An empty span gives English.
ZarnLanguage ZarnLanguage::resolve(std::span<const std::string> tags) {
    for (const auto& tag : tags) {
        if (auto language = match(tag)) return *language;
    }
    return en;
}

std::vector<std::string> ZarnLanguage::systemPreferredLanguages() {
    std::vector<std::string> tags;
    const auto add = [&](std::string tag) {
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
    };
    const std::string list = environmentValue("LANGUAGE");
    // With "de:en_GB" (size 8) the rounds take 0 to 2 and 3 to 8, then start is 9 and the loop
    // ends. An empty list makes one round, whose empty tag add() drops.
    for (std::size_t start = 0; start <= list.size();) {
        const auto colon = std::min(list.find(':', start), list.size());
        add(tagFromLocaleName(std::string_view(list).substr(start, colon - start)));
        start = colon + 1;
    }
    // The messages locale in force: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = environmentValue(variable);
        // An empty variable counts as unset. The first one with a value ends the search even when
        // it names no language, so LC_ALL=C hides LANG.
        if (value.empty()) continue;
        add(tagFromLocaleName(value));
        break;
    }
    return tags;
}

ZarnLanguage ZarnLanguage::systemResolved() {
    const auto tags = systemPreferredLanguages();
    return resolve(tags);
}

// A missing preference and a blank one both read as "system", so callers need not handle an empty
// code.
std::string ZarnLanguage::storedPreferenceCode() {
    const std::string stored = ZarnUnicodeText::trimmed(ZarnLanguagePreference::read().value_or(""));
    return stored.empty() ? std::string(systemPreferenceCode) : stored;
}

bool ZarnLanguage::isFollowingSystem() {
    return ZarnUnicodeText::equalsIgnoringCase(storedPreferenceCode(), systemPreferenceCode);
}

ZarnLanguage ZarnLanguage::current() {
    const std::string stored = storedPreferenceCode();
    if (!ZarnUnicodeText::equalsIgnoringCase(stored, systemPreferenceCode)) {
        if (auto language = match(stored)) return *language;
    }
    return systemResolved();
}

// The write comes first, so that a listener that calls current() already finds the new preference.
// While writes are suppressed the announcement still names this language, but the stored
// preference stays as it was.
void ZarnLanguage::setCurrent(ZarnLanguage language) {
    if (!ZarnLanguagePreference::writesSuppressed()) ZarnLanguagePreference::write(language.code());
    ZarnLanguagePreference::announce(language);
}

// Writes without asking the guard, so "system" is stored even while writes are suppressed.
void ZarnLanguage::setFollowSystem() {
    ZarnLanguagePreference::write(systemPreferenceCode);
    ZarnLanguagePreference::announce(systemResolved());
}

// A body that calls setCurrent(de) announces German but leaves "system" stored. The guard ends
// with the scope, also when the body throws; its depth is shared by the process, so it holds back
// setCurrent() on other threads meanwhile.
void ZarnLanguage::applyFollowSystem(const std::function<void()>& body) {
    setFollowSystem();
    ZarnLanguagePreference::SuppressedWrites suppressed;
    if (body) body();
}

nlohmann::json zarnLanguageToJSON(ZarnLanguage language) { return std::string(language.code()); }

ZarnLanguage zarnLanguageFromJSON(const nlohmann::json& json) {
    // A value that is not a string is treated as empty text. Unknown text such as "xx" also ends
    // at the system language instead of failing.
    const std::string text = ZarnUnicodeText::trimmed(json.is_string() ? json.get_ref<const std::string&>() : std::string());
    if (text.empty() || ZarnUnicodeText::equalsIgnoringCase(text, ZarnLanguage::systemPreferenceCode)) {
        return ZarnLanguage::systemResolved();
    }
    if (auto exact = ZarnLanguage::fromRawValue(text)) return *exact;
    if (auto matched = ZarnLanguage::match(text)) return *matched;
    return ZarnLanguage::systemResolved();
}
