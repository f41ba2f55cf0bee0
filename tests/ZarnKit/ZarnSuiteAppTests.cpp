/*
 * Checks the fixed list of suite applications and how one of them is found, raised or started on
 * the desktop. The plain tests cover names, order, symbols and JSON, which need no surroundings.
 * The others replace the shared application environment with a fake, tell it what is installed and
 * running, and then read back which activations and open requests it recorded.
 */
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"

using nlohmann::json;

namespace {

// The environment is shared by the whole process, so the one before is kept and put back after
// each test. GoogleTest builds a new fixture object per test, so every test starts with a fake
// that has recorded nothing.
class ZarnSuiteAppEnvironment : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ZarnApplicationEnvironment::setShared(fake); }
    void TearDown() override { ZarnApplicationEnvironment::setShared(previous_); }

    std::shared_ptr<ZarnFakeApplicationEnvironment> fake = std::make_shared<ZarnFakeApplicationEnvironment>();

private:
    std::shared_ptr<ZarnApplicationEnvironment> previous_;
};

} // namespace

TEST(ZarnSuiteApp, KeepsTheNamedRowsAtTheirPlaces) {
    // Position, name and symbol of ten applications are pinned. Inserting an application ahead of
    // one of them shifts its place and fails here; the applications between them are covered only
    // by the loop further down.
    const std::tuple<std::size_t, ZarnSuiteApp, const char*, const char*> rows[] = {
        {0, ZarnSuiteApp::haltwick, "Haltwick", "xmark.octagon.fill"},
        {1, ZarnSuiteApp::memrook, "Memrook", "memorychip.fill"},
        {2, ZarnSuiteApp::kelvane, "Kelvane", "waveform.path.ecg"},
        {6, ZarnSuiteApp::skelmar, "Skelmar", "timer"},
        {7, ZarnSuiteApp::dutaline, "Dutaline", "checklist.checked"},
        {25, ZarnSuiteApp::sorvik, "Sorvik", "waveform.path"},
        {27, ZarnSuiteApp::quorrin, "Quorrin", "music.note.list"},
        {29, ZarnSuiteApp::vantrel, "Vantrel", "slider.horizontal.3"},
        {30, ZarnSuiteApp::cogitra, "Cogitra", "brain.head.profile"},
        {48, ZarnSuiteApp::tavrenel, "Tavrenel", "bubble.left.and.bubble.right.fill"},
    };
    // This has to stop the test on failure, since the loop indexes the list up to position 48.
    ASSERT_EQ(ZarnSuiteApp::allCases().size(), 53u);
    for (const auto& [position, app, product, symbol] : rows) {
        EXPECT_EQ(ZarnSuiteApp::allCases()[position], app) << product;
        EXPECT_EQ(app.rawValue(), product);
        EXPECT_EQ(app.id(), product);
        EXPECT_EQ(app.symbolName(), symbol);
    }
    EXPECT_EQ(ZarnSuiteApp::sorvik.bundleIdentifier(), "com.tindralux.sorvik");
    EXPECT_EQ(ZarnSuiteApp::sorvik.lowercasedName(), "sorvik");

    // A set drops duplicates, so a size equal to the number of applications proves that no two
    // share a name, nor differ only in case.
    std::set<std::string> products, lowered;
    for (const auto app : ZarnSuiteApp::allCases()) {
        products.insert(std::string(app.rawValue()));
        lowered.insert(app.lowercasedName());
        EXPECT_FALSE(app.symbolName().empty());
    }
    // File and notification names are built from the lower-cased name, so it must stay unique.
    EXPECT_EQ(products.size(), 53u);
    EXPECT_EQ(lowered.size(), 53u);
}

// Decoding is strict where the search for running programs is not: case, surrounding blanks and
// the bundle identifier all count as a mismatch. From text that gives nullopt; from JSON it
// throws, as do values of another type, even an array that holds the right name.
TEST(ZarnSuiteApp, DecodesOnlyTheExactProductName) {
    EXPECT_EQ(ZarnSuiteApp::fromRawValue("Sorvik"), ZarnSuiteApp::sorvik);
    for (const char* text : {"sorvik", "SORVIK", " Sorvik", "Sorvik ", "", "com.tindralux.sorvik"})
        EXPECT_EQ(ZarnSuiteApp::fromRawValue(text), std::nullopt) << text;

    EXPECT_EQ(json(ZarnSuiteApp::memrook).dump(), "\"Memrook\"");
    EXPECT_EQ(json("Memrook").get<ZarnSuiteApp>(), ZarnSuiteApp::memrook);
    for (const json& value : {json("memrook"), json(1), json(nullptr), json::array({"Memrook"})})
        EXPECT_THROW(value.get<ZarnSuiteApp>(), ZarnJSONError) << value.dump();
}

TEST_F(ZarnSuiteAppEnvironment, MatchesRunningApplicationsByBundleIdentifierOrNameIgnoringCase) {
    struct Case {
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> name;
        bool running;
    };
    // Either field is enough, so a foreign identifier with the name "sORVIK" still counts. Both
    // are compared whole, which keeps "sorvik-cli" from passing as Sorvik, and a process with
    // neither field never matches.
    const Case cases[] = {
        {"COM.TINDRALUX.SORVIK", std::nullopt, true},
        {"org.example.player", "sORVIK", true},
        {std::nullopt, "Sorvik", true},
        {"com.tindralux.sorvik-cli", "sorvik-cli", false},
        {"com.tindralux.memrook", "Memrook", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& testCase : cases) {
        fake->setRunning({{100, testCase.bundleIdentifier, testCase.name}});
        EXPECT_EQ(ZarnSuiteApp::sorvik.isRunning(), testCase.running)
            << testCase.bundleIdentifier.value_or("-") << " / " << testCase.name.value_or("-");
    }
}

TEST_F(ZarnSuiteAppEnvironment, LaunchRaisesARunningInstanceElseStartsTheInstalledOne) {
    fake->setInstalled("com.tindralux.sorvik", "/usr/share/applications/com.tindralux.sorvik.desktop");
    EXPECT_EQ(ZarnSuiteApp::sorvik.installedURL(), "/usr/share/applications/com.tindralux.sorvik.desktop");
    EXPECT_TRUE(ZarnSuiteApp::sorvik.isInstalled());
    EXPECT_FALSE(ZarnSuiteApp::memrook.isInstalled());

    const ZarnRunningApplication running{200, std::nullopt, "Sorvik"};
    // Both 200 and 300 match, and only the first in the list is raised. The shell ahead of them
    // shows that the choice goes by name and not by position.
    fake->setRunning({{150, std::nullopt, "bash"}, running, {300, std::nullopt, "sorvik"}});
    EXPECT_TRUE(ZarnSuiteApp::sorvik.launch());
    EXPECT_EQ(fake->activations(), std::vector<ZarnRunningApplication>{running});
    EXPECT_TRUE(fake->openRequests().empty());

    // With nothing running, the same call has to open the installed desktop entry instead.
    fake->setRunning({});
    EXPECT_TRUE(ZarnSuiteApp::sorvik.launch());
    EXPECT_EQ(fake->openRequests(), (std::vector<ZarnFakeApplicationEnvironment::OpenRequest>{
                                        {"/usr/share/applications/com.tindralux.sorvik.desktop", true}}));

    // Memrook is neither running nor installed, so launch returns false. The fake keeps its
    // records through the whole test, so the counts of one show that this call added nothing.
    EXPECT_FALSE(ZarnSuiteApp::memrook.launch());
    EXPECT_EQ(fake->activations().size(), 1u);
    EXPECT_EQ(fake->openRequests().size(), 1u);
}
