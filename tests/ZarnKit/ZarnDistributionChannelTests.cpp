/*
 * Checks how the distribution channel is read from text and how it is chosen when several sources
 * could name it. The first tests use pure functions: parse() is lenient, fromRawValue() and JSON
 * decoding are strict, and detect() receives its inputs as arguments. The fixture tests then run
 * current(), which reads the runtime override, the main bundle's Info.plist and the process
 * environment. Those are shared by the whole process, so the fixture clears them around each test.
 */
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/ZarnError.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"

namespace {

using Channel = ZarnDistributionChannel;
using Environment = std::map<std::string, std::string>;

TEST(ZarnDistributionChannel, ParsesAliasesAfterTrimmingAndLowerCasing)
{
    // Surrounding white space and letter case are ignored, after which the whole text must equal
    // an alias. Inner characters are not normalised, so "app-store" and "app store" fail although
    // "app_store" passes, and "webb" shows that a matching prefix is not enough.
    const std::pair<const char*, std::optional<Channel>> cases[] = {
        {" App_Store \n", Channel::appStore}, {"appstore", Channel::appStore}, {"MAS", Channel::appStore},
        {"ios_app_store", Channel::appStore}, {"apple", Channel::appStore},    {"direct_web", Channel::directWeb},
        {"Direct", Channel::directWeb},       {"web", Channel::directWeb},      {"dmg", Channel::directWeb},
        {"standalone", Channel::directWeb},   {"google_play", Channel::googlePlay}, {"play_store", Channel::googlePlay},
        {"\tPLAY", Channel::googlePlay},      {"android", Channel::googlePlay}, {"app-store", std::nullopt},
        {"", std::nullopt},                   {"  ", std::nullopt},             {"app store", std::nullopt},
        {"webb", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Channel::parse(text), expected) << "'" << text << "'";
}

TEST(ZarnDistributionChannel, RawValuesAreExactAndCodeAsJSON)
{
    EXPECT_EQ(Channel::fromRawValue("app_store"), Channel::appStore);
    // The strict form takes neither padding nor an alias: "mas" gives nothing here although
    // parse() accepts it.
    EXPECT_EQ(Channel::fromRawValue(" app_store"), std::nullopt);
    EXPECT_EQ(Channel::fromRawValue("mas"), std::nullopt);
    for (Channel channel : Channel::allCases()) {
        const nlohmann::json coded = channel;
        EXPECT_EQ(coded, std::string(channel.rawValue()));
        EXPECT_EQ(coded.get<Channel>(), channel);
    }
    // Decoding follows fromRawValue() and not parse(), so an alias in JSON is an error.
    EXPECT_THROW(nlohmann::json("mas").get<Channel>(), ZarnError);
}

TEST(ZarnDistributionChannel, DetectionOrder)
{
    // Three plist contents: a usable alias, a value of the wrong type, and a string that is no
    // alias. The last two must act as if the key were absent and let detection go on.
    const nlohmann::json play = {{"ZarnDistributionChannel", "play"}};
    const nlohmann::json number = {{"ZarnDistributionChannel", 3}};
    const nlohmann::json noAlias = {{"ZarnDistributionChannel", "shop"}};
    const Environment sandbox = {{"APP_SANDBOX_CONTAINER_ID", "x"}};
    // This alias means appStore, which differs from the directWeb fallback. A row that falls
    // through to the variable can thus be told from one that ran out of sources.
    const Environment variable = {{"ZARN_DISTRIBUTION_CHANNEL", "mas"}};
    const Environment badVariable = {{"ZARN_DISTRIBUTION_CHANNEL", "nope"}};
    const struct {
        const char* label;
        bool compiledForStore;
        // No value means there is no plist at all, which is a separate row from a plist that is an
        // empty object.
        std::optional<nlohmann::json> info;
        Environment environment;
        // Unknown is not the same as true: the sandbox variable with an unknown receipt still
        // gives directWeb.
        std::optional<bool> receipt;
        // Without a value the sandbox state is taken from APP_SANDBOX_CONTAINER_ID in the
        // environment. An explicit false wins over that variable, as the last row shows.
        std::optional<bool> sandboxed;
        Channel expected;
    } cases[] = {
        {"nothing set", false, std::nullopt, {}, std::nullopt, std::nullopt, Channel::directWeb},
        {"plist beats a sandboxed receipt", false, play, sandbox, true, std::nullopt, Channel::googlePlay},
        {"plist beats the build flag", false, play, {}, std::nullopt, std::nullopt, Channel::googlePlay},
        {"build flag", true, std::nullopt, {}, std::nullopt, std::nullopt, Channel::appStore},
        {"build flag beats the variable", true, std::nullopt, {{"ZARN_DISTRIBUTION_CHANNEL", "web"}}, std::nullopt,
         std::nullopt, Channel::appStore},
        {"number in plist falls through", false, number, variable, std::nullopt, std::nullopt, Channel::appStore},
        {"no alias in plist falls through", false, noAlias, variable, std::nullopt, std::nullopt, Channel::appStore},
        {"empty plist", false, nlohmann::json::object(), variable, std::nullopt, std::nullopt, Channel::appStore},
        {"unparsable variable", false, std::nullopt, badVariable, std::nullopt, std::nullopt, Channel::directWeb},
        {"sandbox without receipt", false, std::nullopt, sandbox, false, std::nullopt, Channel::directWeb},
        {"sandbox, receipt unknown", false, std::nullopt, sandbox, std::nullopt, std::nullopt, Channel::directWeb},
        {"receipt without sandbox", false, std::nullopt, {}, true, std::nullopt, Channel::directWeb},
        {"sandbox variable and receipt", false, std::nullopt, sandbox, true, std::nullopt, Channel::appStore},
        {"sandbox flag and receipt", false, std::nullopt, {}, true, true, Channel::appStore},
        {"sandbox flag overrides variable", false, std::nullopt, sandbox, true, false, Channel::directWeb},
    };
    for (const auto& item : cases)
        EXPECT_EQ(Channel::detect(item.compiledForStore, item.info, item.environment, item.receipt, item.sandboxed),
                  item.expected)
            << item.label;
}

class ZarnDistributionChannelCurrent : public ::testing::Test {
protected:
    // Clears what the shell that runs the tests, or an earlier test, may have left behind. The
    // bundle is not touched here, so a test has to choose its own before calling current().
    void SetUp() override
    {
        Channel::setRuntimeOverride(std::nullopt);
        unsetenv("ZARN_DISTRIBUTION_CHANNEL");
    }
    void TearDown() override
    {
        Channel::setRuntimeOverride(std::nullopt);
        // Stops later tests in the same process from reading this test's temporary folder as their
        // main bundle.
        ZarnBundle::setMainOverride({});
        unsetenv("ZARN_DISTRIBUTION_CHANNEL");
        unsetenv("APP_SANDBOX_CONTAINER_ID");
    }

    // The value is a complete XML element, not plain text, so a test can also store a type other
    // than string.
    void useBundleWithChannel(const std::string& value)
    {
        const auto folder = sorvik::test::makeTemporaryDirectory("channel-bundle");
        sorvik::test::writeFile(folder / "Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>ZarnDistributionChannel</key>" + value + "</dict></plist>\n");
        ZarnBundle::setMainOverride(folder);
    }
};

TEST_F(ZarnDistributionChannelCurrent, ResolvesOverridePlistThenVariable)
{
    // This bundle has no Info.plist, so detection starts with nothing set. The steps that follow
    // build on each other: a variable stays set until the end of the test.
    ZarnBundle::setMainOverride(sorvik::test::makeTemporaryDirectory("plain-bundle"));
    EXPECT_EQ(Channel::current(), Channel::directWeb);
    EXPECT_TRUE(Channel::current().allowsExternalWebTopUpLinks());
    EXPECT_TRUE(Channel::current().allowsExternalPortalManagementLinks());

    // No App Store sandbox exists here: its variable alone changes nothing.
    setenv("APP_SANDBOX_CONTAINER_ID", "container", 1);
    EXPECT_EQ(Channel::current(), Channel::directWeb);

    // Padding and capitals show that the variable goes through the lenient parsing.
    setenv("ZARN_DISTRIBUTION_CHANNEL", " Play_Store ", 1);
    EXPECT_EQ(Channel::current(), Channel::googlePlay);

    // The plist now wins over the variable, which still says Google Play. With appStore both kinds
    // of external link are switched off.
    useBundleWithChannel("<string>apple</string>");
    EXPECT_EQ(Channel::current(), Channel::appStore);
    EXPECT_FALSE(Channel::current().allowsExternalWebTopUpLinks());
    EXPECT_FALSE(Channel::current().allowsExternalPortalManagementLinks());

    // An integer can't name a channel, so the variable set earlier decides again.
    useBundleWithChannel("<integer>1</integer>");
    EXPECT_EQ(Channel::current(), Channel::googlePlay);

    Channel::setRuntimeOverride(Channel::directWeb);
    EXPECT_EQ(Channel::current(), Channel::directWeb);
    // Removing the override brings back the earlier answer, so current() must not remember the
    // overridden one.
    Channel::setRuntimeOverride(std::nullopt);
    EXPECT_EQ(Channel::current(), Channel::googlePlay);
}

} // namespace
