/*
 * Checks how a language is chosen: loose tags are matched to a fixed set of codes, the locale
 * variables supply an ordered tag list, and a stored preference takes precedence over that list.
 * Several tests touch process-wide state, namely environment variables, the shared user defaults,
 * the shared notification centre and ICU's default locale. LocaleEnvironment puts the variables
 * back when it leaves scope, whereas the stored preference outlives a test unless the test removes
 * it, so tests that rely on a preference set it first. The remaining tests cover the English and
 * Turkish text pair, case mapping, trimming and the system-or-explicit selection value.
 */
#include <any>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Notifications/ZarnNotificationCenter.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/Localization/ZarnLanguageSelection.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

using Variables = std::map<std::string, std::string>;

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnvironment {
public:
    // All four variables are handled, not just those in the map: a name missing from it is unset,
    // so the machine's own locale cannot leak into a test. Given only LANG, the other three are
    // cleared.
    explicit LocaleEnvironment(const Variables& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            // The old value is copied into a string before the variable changes, because setenv
            // may invalidate the pointer that getenv returned.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            const auto found = values.find(name);
            if (found != values.end()) ::setenv(name, found->second.c_str(), 1);
            else ::unsetenv(name);
        }
    }
    // A variable that did not exist before is unset again rather than set to an empty text, which
    // programs can tell apart.
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // An empty optional records that the variable was not set, as opposed to set but empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Maps a missing match to "none", so the tables below can state every expected result as a plain
// string.
std::string codeOf(std::optional<ZarnLanguage> language) {
    return language ? std::string(language->code()) : std::string("none");
}

} // namespace

TEST(ZarnLanguage, CasesAreTheThirtySevenCodesInAlphabeticalOrder) {
    const auto& cases = ZarnLanguage::allCases();
    ASSERT_EQ(cases.size(), 37u);
    std::set<std::string> codes;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        codes.insert(std::string(cases[index].code()));
        // Each code must lead back to the same case, so the raw value and the case stay
        // interchangeable.
        EXPECT_EQ(ZarnLanguage::fromRawValue(cases[index].code()), cases[index]);
        if (index > 0) {
            // The comparison is strict, so a duplicated code fails here as well as a misplaced
            // one.
            EXPECT_LT(cases[index - 1].code(), cases[index].code());
        }
    }
    EXPECT_EQ(codes.size(), 37u);
    // Raw values are compared exactly, unlike the loose tags given to match, which accepts "PT_br"
    // for pt-BR.
    EXPECT_EQ(ZarnLanguage::fromRawValue("pt-br"), std::nullopt);
    EXPECT_EQ(ZarnLanguage::fromRawValue("EN"), std::nullopt);
}

TEST(ZarnLanguage, PropertiesOfTheRegionalAndRightToLeftCases) {
    struct Row {
        ZarnLanguage language;
        const char* shortCode;
        bool isRTL;
        // The language whose catalog is tried next. In this table only pt-PT and zh-Hant have one.
        std::optional<ZarnLanguage> parent;
        const char* displayName;
    };
    const std::vector<Row> rows{
        {ZarnLanguage::en, "EN", false, std::nullopt, "English"},
        {ZarnLanguage::tr, "TR", false, std::nullopt, "Türkçe (Turkish)"},
        {ZarnLanguage::de, "DE", false, std::nullopt, "Deutsch (German)"},
        {ZarnLanguage::ar, "AR", true, std::nullopt, "العربية (Arabic)"},
        {ZarnLanguage::fa, "FA", true, std::nullopt, "فارسی (Persian)"},
        {ZarnLanguage::he, "HE", true, std::nullopt, "עברית (Hebrew)"},
        {ZarnLanguage::ptBR, "PT", false, std::nullopt, "Português (Brasil) (Portuguese (Brazil))"},
        {ZarnLanguage::ptPT, "PT-PT", false, ZarnLanguage::ptBR, "Português (Portugal) (Portuguese (Portugal))"},
        {ZarnLanguage::zhHans, "ZH", false, std::nullopt, "简体中文 (Chinese (Simplified))"},
        {ZarnLanguage::zhHant, "ZH-TW", false, ZarnLanguage::zhHans, "繁體中文 (Chinese (Traditional))"},
        {ZarnLanguage::nb, "NB", false, std::nullopt, "Norsk Bokmål (Norwegian Bokmål)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.language.code()));
        EXPECT_EQ(row.language.shortCode(), row.shortCode);
        EXPECT_EQ(row.language.isRTL(), row.isRTL);
        EXPECT_EQ(row.language.fallbackParent(), row.parent);
        EXPECT_EQ(row.language.displayName(), row.displayName);
    }
    // Counting over all cases catches a language outside the table that is wrongly marked
    // right-to-left; ar, fa and he make three.
    int rightToLeft = 0;
    for (ZarnLanguage language : ZarnLanguage::allCases()) rightToLeft += language.isRTL() ? 1 : 0;
    EXPECT_EQ(rightToLeft, 3);
}

TEST(ZarnLanguage, MatchesLooseTags) {
    // Case, surrounding white space, a leading separator and the choice of "_" or "-" do not
    // matter. An unknown region falls back to its language, so "de-AT" gives de and "pt-AO" gives
    // pt-BR. For Chinese, TW, HK, MO or Hant select zh-Hant, and the other tags here give zh-Hans.
    // Older or related codes are mapped too: iw to he, in to id, no and nn to nb. The language
    // part must match as a whole, which is why "eng" and "zhx" find nothing.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"en-US", "en"},          {"  tr\n", "tr"},          {"PT_br", "pt-BR"},
        {"ZH-HANT", "zh-Hant"},   {"zh-Hant-TW", "zh-Hant"}, {"zh_TW", "zh-Hant"},
        {"zh-HK", "zh-Hant"},     {"zh-MO", "zh-Hant"},      {"zh_Hant_HK", "zh-Hant"},
        {"zh", "zh-Hans"},        {"zh-SG", "zh-Hans"},      {"zh-CN", "zh-Hans"},
        {"pt", "pt-BR"},          {"pt-pt-x", "pt-PT"},      {"pt-AO", "pt-BR"},
        {"no", "nb"},             {"nn-NO", "nb"},           {"nb_NO", "nb"},
        {"iw-IL", "he"},          {"in", "id"},              {"IN-ID", "id"},
        {"de-AT", "de"},          {"-fr", "fr"},             {"sr-Latn", "none"},
        {"", "none"},             {"-", "none"},             {" \t", "none"},
        {"xx", "none"},           {"eng", "none"},           {"zhx", "none"},
        // A Turkish dotted capital must not fold into an English "i".
        {"İT", "none"},           {"IT", "it"},
    };
    for (const auto& [tag, expected] : cases) {
        EXPECT_EQ(codeOf(ZarnLanguage::match(tag)), expected) << "tag '" << tag << "'";
    }
}

TEST(ZarnLanguage, ResolvesTheFirstMatchingTagElseEnglish) {
    // The order of the tags decides, and a tag without a match is skipped rather than ending the
    // search: "sr-RS" followed by "de" gives de. English is used only when no tag matches or the
    // list is empty.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"fr-CA", "en-US"}, "fr"},
        {{"sr-RS", "de"}, "de"},
        {{"sr-RS"}, "en"},
        {{}, "en"},
    };
    for (const auto& [tags, expected] : cases) {
        EXPECT_EQ(ZarnLanguage::resolve(tags).code(), expected);
    }
}

TEST(ZarnLanguage, SystemLanguagesComeFromTheLocaleVariables) {
    struct Row {
        std::map<std::string, std::string> environment;
        std::vector<std::string> tags;
        const char* resolved;
    };
    // LANGUAGE is a colon-separated list that comes ahead of the locale, which is the first one
    // set among LC_ALL, LC_MESSAGES and LANG. Encoding and modifier are cut off, so
    // "pt_PT.UTF-8@euro" becomes "pt-PT". C and POSIX give no tag, yet they still count as set:
    // with LC_ALL=C the German LANG is not consulted and the result is English.
    const std::vector<Row> rows{
        {{{"LANG", "tr_TR.UTF-8"}}, {"tr-TR"}, "tr"},
        {{{"LANGUAGE", "sr:de_DE:fr"}, {"LANG", "en_US.UTF-8"}}, {"sr", "de-DE", "fr", "en-US"}, "de"},
        {{{"LC_ALL", "pt_PT.UTF-8@euro"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}}, {"pt-PT"}, "pt-PT"},
        {{{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "fr_FR"}}, {"zh-TW"}, "zh-Hant"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE"}}, {}, "en"},
        {{{"LANG", "POSIX"}}, {}, "en"},
        {{{"LANGUAGE", "::"}, {"LANG", "C.UTF-8"}}, {}, "en"},
        {{}, {}, "en"},
    };
    for (const auto& row : rows) {
        // Scoped to the loop body, so each row's variables are undone before the next row sets its
        // own.
        LocaleEnvironment environment(row.environment);
        EXPECT_EQ(ZarnLanguage::systemPreferredLanguages(), row.tags);
        EXPECT_EQ(ZarnLanguage::systemResolved().code(), row.resolved);
    }
}

TEST(ZarnLanguage, StoredPreferenceDecidesTheCurrentLanguage) {
    // French is neither the English default nor a stored value below, so "fr" in a result can only
    // have come from the system.
    LocaleEnvironment environment(Variables{{"LANG", "fr_FR.UTF-8"}});
    struct Row {
        std::optional<std::string> stored;
        const char* preferenceCode;
        bool following;
        const char* current;
    };
    // A missing, empty or blank value reads as "system". Other values are trimmed but otherwise
    // returned as stored: "pt_BR" keeps its underscore although the current language is pt-BR. The
    // unknown "xx" does not count as following the system, yet the current language still falls
    // back to the system's fr.
    const std::vector<Row> rows{
        {std::nullopt, "system", true, "fr"},
        {"", "system", true, "fr"},
        {" \n\t", "system", true, "fr"},
        {"SYSTEM", "SYSTEM", true, "fr"},
        {"  de \n", "de", false, "de"},
        {"pt_BR", "pt_BR", false, "pt-BR"},
        {"en-GB", "en-GB", false, "en"},
        {"xx", "xx", false, "fr"},
    };
    auto& defaults = ZarnUserDefaults::shared();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.value_or("<missing>"));
        if (row.stored) {
            ASSERT_TRUE(defaults.set(ZarnLanguage::defaultsKey, *row.stored));
        } else {
            // The missing row needs an explicit removal, since the shared defaults may still hold
            // a value from an earlier test.
            defaults.remove(ZarnLanguage::defaultsKey);
        }
        EXPECT_EQ(ZarnLanguage::storedPreferenceCode(), row.preferenceCode);
        EXPECT_EQ(ZarnLanguage::isFollowingSystem(), row.following);
        EXPECT_EQ(ZarnLanguage::current().code(), row.current);
    }
    // A value of another type reads as missing.
    ASSERT_TRUE(defaults.set(ZarnLanguage::defaultsKey, 42));
    EXPECT_TRUE(ZarnLanguage::isFollowingSystem());
    // Removes the number so that later tests do not start from it.
    defaults.remove(ZarnLanguage::defaultsKey);
}

TEST(ZarnLanguage, ChangesStoreThePreferenceUnlessFollowingSystemSuppressesIt) {
    LocaleEnvironment environment(Variables{{"LANG", "fr_FR.UTF-8"}});
    ZarnLanguage::setCurrent(ZarnLanguage::de);
    EXPECT_EQ(ZarnLanguage::storedPreferenceCode(), "de");
    EXPECT_EQ(ZarnLanguage::current(), ZarnLanguage::de);
    EXPECT_FALSE(ZarnLanguage::isFollowingSystem());

    // The preference is already "system" when the body runs, and language changes made inside the
    // body do not overwrite it.
    ZarnLanguage::applyFollowSystem([] {
        EXPECT_EQ(ZarnLanguage::current(), ZarnLanguage::fr);
        ZarnLanguage::setCurrent(ZarnLanguage::de);
        EXPECT_EQ(ZarnLanguage::storedPreferenceCode(), "system");
        // Nested: the body may itself follow the system again.
        ZarnLanguage::applyFollowSystem([] { ZarnLanguage::setCurrent(ZarnLanguage::tr); });
        // The inner call has returned, but the outer one is still running and must go on
        // suppressing the store. A simple flag cleared by the inner call would let "ja" be saved
        // here.
        ZarnLanguage::setCurrent(ZarnLanguage::ja);
        EXPECT_EQ(ZarnLanguage::storedPreferenceCode(), "system");
    });
    EXPECT_TRUE(ZarnLanguage::isFollowingSystem());
    EXPECT_EQ(ZarnLanguage::current(), ZarnLanguage::fr);

    // Once the outermost call has ended, changes are stored again.
    ZarnLanguage::setCurrent(ZarnLanguage::de);
    EXPECT_EQ(ZarnLanguage::storedPreferenceCode(), "de");
    // Spelling the key out pins the name used in the defaults; under another name, choices already
    // saved would not be found.
    EXPECT_EQ(ZarnUserDefaults::shared().string("com.tindralux.preferredLanguage"), "de");
}

TEST(ZarnLanguage, DecodesJSONTolerantlyAndEncodesTheCode) {
    // Japanese makes the fallback recognisable, as no row asks for it directly.
    LocaleEnvironment environment(Variables{{"LANG", "ja_JP.UTF-8"}});
    // Decoding does not throw on unknown codes, numbers, null or objects; they give the system
    // language, just as "system" and the empty text do.
    const std::vector<std::pair<nlohmann::json, std::string>> cases{
        {" tr ", "tr"},      {"system", "ja"},     {"SyStEm", "ja"},   {"", "ja"},
        {"pt-br", "pt-BR"},  {"zh-Hant", "zh-Hant"}, {"xx", "ja"},     {42, "ja"},
        {nullptr, "ja"},     {nlohmann::json::object(), "ja"},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(json.get<ZarnLanguage>().code(), expected) << json.dump();
    }
    // A language is written as a bare string, so it can stand directly inside arrays and settings.
    EXPECT_EQ(nlohmann::json(ZarnLanguage::ptPT).dump(), "\"pt-PT\"");
    const nlohmann::json list = std::vector<ZarnLanguage>{ZarnLanguage::en, ZarnLanguage::zhHans};
    EXPECT_EQ(list.dump(), R"(["en","zh-Hans"])");
}

TEST(ZarnLanguage, SortedCasesFollowTheEnglishNames) {
    const std::vector<std::string> expected{
        "Arabic", "Azerbaijani", "Bulgarian", "Catalan", "Chinese (Simplified)", "Chinese (Traditional)",
        "Croatian", "Czech", "Danish", "Dutch", "English", "Finnish", "French", "German", "Greek", "Hebrew",
        "Hindi", "Hungarian", "Indonesian", "Italian", "Japanese", "Korean", "Malay", "Norwegian Bokmål",
        "Persian", "Polish", "Portuguese (Brazil)", "Portuguese (Portugal)", "Romanian", "Russian", "Slovak",
        "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese"};
    std::vector<std::string> names;
    for (ZarnLanguage language : ZarnLanguage::sortedCases()) names.emplace_back(language.englishName());
    // This order differs from that of the codes: French comes before German although "de" sorts
    // before "fr".
    EXPECT_EQ(names, expected);
}


TEST(ZarnLanguage, EveryChangeIsAnnouncedWithTheNewLanguage) {
    LocaleEnvironment environment(Variables{{"LANG", "sv_SE.UTF-8"}});
    std::vector<std::string> seen;
    auto& centre = ZarnNotificationCenter::shared();
    // The observer captures the local list by reference, so it has to be removed before this test
    // returns.
    const auto token = centre.addObserver(std::string(ZarnLanguage::didChangeNotification),
                                          [&](const ZarnNotification& notification) {
                                              // The cast needs the object to hold exactly a
                                              // ZarnLanguage and throws otherwise; the same code
                                              // must also be present as text in the user info.
                                              seen.emplace_back(std::any_cast<ZarnLanguage>(notification.object).code());
                                              EXPECT_EQ(notification.userInfo.value("language", ""), seen.back());
                                          });
    ZarnLanguage::setCurrent(ZarnLanguage::de);
    // Setting the same language again is still announced, which accounts for the second "de"
    // below.
    ZarnLanguage::setCurrent(ZarnLanguage::de);
    ZarnLanguage::setFollowSystem();
    ZarnLanguage::applyFollowSystem([] { ZarnLanguage::setCurrent(ZarnLanguage::ja); });
    centre.removeObserver(token);
    // Following the system announces "sv" each time, and applyFollowSystem does so before it runs
    // its body. The body's "ja" is announced too, although it is not stored. The list is read
    // without waiting, so delivery must be finished when each call returns.
    EXPECT_EQ(seen, (std::vector<std::string>{"de", "de", "sv", "sv", "ja"}));
    EXPECT_TRUE(ZarnLanguage::isFollowingSystem());
}

TEST(ZarnText, SamePairGivesTurkishOnlyUnderTurkish) {
    for (ZarnLanguage language : ZarnLanguage::allCases()) {
        // The pair holds just two languages, so every case other than Turkish gets the English
        // text.
        const std::string expected = language == ZarnLanguage::tr ? "Dışa aktar" : "Export";
        EXPECT_EQ(zarnText("Export", "Dışa aktar", language), expected) << language.code();
    }
    ZarnLanguage::setCurrent(ZarnLanguage::tr);
    // Without a language argument the helper uses the current language, which is why the
    // preference is set before each call.
    EXPECT_EQ(zarnText("Export", "Dışa aktar"), "Dışa aktar");
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    EXPECT_EQ(zarnText("Export", "Dışa aktar"), "Export");
}

// Case mapping is done in the root locale: under a Turkish default locale, "I" still lowers
// to "i" (not the dotless "ı"), so codes, tags and file extensions compare as in English.
TEST(ZarnLanguage, TurkishDefaultLocaleDoesNotChangeCaseMapping) {
    const icu::Locale previous = icu::Locale::getDefault();
    // ICU calls do nothing when the status passed in already holds an error, so it must start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(ZarnUnicodeText::lowercased("ID.JSON.LZFSE"), "id.json.lzfse");
    EXPECT_EQ(ZarnUnicodeText::uppercased("pt-br, it"), "PT-BR, IT");
    EXPECT_TRUE(ZarnUnicodeText::equalsIgnoringCase("SYSTEM", "system"));
    // Under Turkish rules the capital "I" would lower to a dotless letter, and "IT_IT" would no
    // longer match it.
    EXPECT_EQ(codeOf(ZarnLanguage::match("IT_IT")), "it");
    EXPECT_EQ(codeOf(ZarnLanguage::match("ZH-HANT-TW")), "zh-Hant");
    EXPECT_EQ(codeOf(ZarnLanguage::match("IN")), "id");
    icu::Locale::setDefault(previous, status);
}

TEST(ZarnUnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
    // Spaces that take several bytes in UTF-8 are trimmed as whole characters, and inner spaces
    // stay. The lone \xFF is not valid UTF-8 and must survive unchanged while the space after it
    // goes.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  de \n", "de"}, {"\t\r\n", ""}, {"\xC2\xA0tr\xE2\x80\x83", "tr"}, {"a b", "a b"}, {"", ""},
        {"\xE3\x80\x80x\xE3\x80\x80", "x"}, {"\xFF ", "\xFF"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ZarnUnicodeText::trimmed(text), expected) << text;
}

TEST(ZarnLanguageSelection, FollowsThePreferenceAndResolvesSystem) {
    LocaleEnvironment environment(Variables{{"LANGUAGE", "ko"}});
    ZarnLanguage::setFollowSystem();
    EXPECT_EQ(ZarnLanguageSelection::current(), ZarnLanguageSelection::system());
    // The selection itself stays "system"; the concrete language is worked out only on request,
    // here from LANGUAGE.
    EXPECT_EQ(ZarnLanguageSelection::current().resolvedLanguage(), ZarnLanguage::ko);
    ZarnLanguage::setCurrent(ZarnLanguage::hu);
    EXPECT_EQ(ZarnLanguageSelection::current(), ZarnLanguageSelection::explicitLanguage(ZarnLanguage::hu));
    EXPECT_EQ(ZarnLanguageSelection::current().resolvedLanguage(), ZarnLanguage::hu);
    // Both sides resolve to Korean here, but an explicit choice must stay distinct from following
    // the system.
    EXPECT_NE(ZarnLanguageSelection::explicitLanguage(ZarnLanguage::ko), ZarnLanguageSelection::system());
    EXPECT_NE(ZarnLanguageSelection::explicitLanguage(ZarnLanguage::ko), ZarnLanguageSelection::explicitLanguage(ZarnLanguage::hu));
}
