/*
 * Drives a real settings card through mouse clicks and key presses, with fake credits and catalog
 * stores behind it and a host made of recording callbacks. The fixture fills the catalog with one
 * provider and one model, then make() builds and shows the card. Tests find widgets by object name
 * or by section title, act on them, and compare the visible result with what reached the host
 * callbacks and the stores. Events are processed after showing and after each helper click, so
 * that queued updates land before the checks.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKitUI/FakeCatalogViewStore.hpp"
#include "ZarnKitUI/FakeCreditsViewStore.hpp"
#include "ZarnKit/UI/Credits/ZarnAIUnifiedSettingsCard.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"

using sorvik::test::processUIEvents;

namespace {

// An origin is scheme, host and explicit port with no path; saved keys are compared in this form.
const std::string openAIOrigin = "https://api.openai.com:443";

struct CardFixture : ::testing::Test {
    std::shared_ptr<FakeCreditsViewStore> credits = std::make_shared<FakeCreditsViewStore>();
    std::shared_ptr<FakeCatalogViewStore> catalog = std::make_shared<FakeCatalogViewStore>();
    std::vector<ZarnAIConfig> written;
    std::vector<std::pair<std::string, std::string>> savedKeys;
    // Read when a callback runs, so a test can flip it after make() and the existing card starts
    // seeing refusals.
    bool keychainAccepts = true;
    // Declared last so it is destroyed first: its host callbacks capture the fixture and write to
    // the members above.
    std::unique_ptr<ZarnAIUnifiedSettingsCard> card;

    void SetUp() override {
        ZarnAIProviderSpec groq;
        groq.id = "groq";
        groq.apiFormat = "openai-compatible";
        groq.defaultBaseUrl = "https://api.groq.com/openai/v1";
        groq.chatPath = "/chat/completions";
        catalog->documentValue.providers = {groq};
        catalog->documentValue.catalogVersion = "2026.12";
        ZarnAIModelSpec llama;
        llama.id = "groq/llama";
        llama.providerId = "groq";
        llama.apiModelId = "llama-70b";
        llama.displayName = "Llama 70B";
        llama.deployment = "cloud";
        catalog->documentValue.models = {llama};
    }

    void make(ZarnAIConfig config, std::optional<std::string> savedOrigin = std::nullopt,
              ZarnLanguage language = ZarnLanguage::en) {
        ZarnAIUnifiedSettingsCard::Host host;
        host.config = std::move(config);
        host.onConfigChanged = [this](const ZarnAIConfig& value) { written.push_back(value); };
        host.savedAPIKeyOrigin = std::move(savedOrigin);
        host.onSaveAPIKey = [this](const std::string& key, const std::string& origin) {
            // Recorded before the answer is given, so refused keys are listed here too.
            savedKeys.emplace_back(key, origin);
            return keychainAccepts;
        };
        host.onClearAPIKey = [this] { return keychainAccepts; };
        host.accentColor = QColor(0xFF, 0x7A, 0x59);
        host.language = language;
        card = std::make_unique<ZarnAIUnifiedSettingsCard>(std::move(host), credits, catalog);
        card->resize(640, 900);
        card->show();
        processUIEvents();
    }
    template <typename T = QWidget>
    T* child(const QString& name) {
        // Searches the whole widget tree and returns null when no widget has both this name and
        // this type.
        return card->findChild<T*>(name);
    }
    void click(const QString& name) {
        auto* target = child<QAbstractButton>(name);
        // A fatal assertion only leaves this helper; the calling test carries on after the
        // failure.
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        processUIEvents();
    }
    void openSection(const char* title) {
        // The title must match exactly, counts in brackets included. The click goes to the label's
        // parent, and the search stops at the first match.
        for (auto* label : card->findChildren<QLabel*>())
            if (label->text() == title) {
                QTest::mouseClick(label->parentWidget(), Qt::LeftButton);
                processUIEvents();
                return;
            }
        FAIL() << "no section " << title;
    }
};

} // namespace

TEST_F(CardFixture, showingRefreshesTheAccountThenTheCatalog) {
    make({ZarnAIProvider::tindraluxCredits, "", "tindralux-auto"});
    EXPECT_EQ(credits->calls, std::vector<std::string>{"refreshIfStale(300)"});
    // Showing the card asks for an unforced refresh that also looks for local models. Comparing
    // the whole list also catches a repeated request.
    EXPECT_EQ(catalog->refreshes, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_TRUE(child("notConnected")->isVisible());
    EXPECT_FALSE(child("accountRefresh")->isVisible());
    EXPECT_FALSE(child("cardBalance")->isVisible());

    credits->signedIn = true;
    credits->publish();
    EXPECT_TRUE(child("accountRefresh")->isVisible()) << "signed in without a profile";
    EXPECT_FALSE(child("cardBalance")->isVisible());
    credits->profileValue = fakeProfile(1500000);
    credits->publish();
    // 1500000 micros at 1000 per credit is 1,500 credits; at a million micros to the dollar it is
    // $1.50.
    EXPECT_EQ(child<QLabel>("cardBalance")->text(), "1,500 cr");
    EXPECT_EQ(child<QLabel>("cardDollars")->text().toStdString(), "≈ $1.50");
}

TEST_F(CardFixture, ownKeyIsSavedForItsOriginAndFailuresSaySo) {
    make({ZarnAIProvider::tindraluxCredits, "", "tindralux-auto"});
    openSection("Use my own API key / provider (Optional)");
    click("provider:openAI");
    ASSERT_FALSE(written.empty());
    // Choosing the provider alone fills in a full endpoint and a default model.
    EXPECT_EQ(written.back(), (ZarnAIConfig{ZarnAIProvider::openAI, "https://api.openai.com/v1/chat/completions",
                                            "gpt-4o-mini"}));
    EXPECT_EQ(card->uiState().selectedCategory, ZarnAIModelFilterCategory::cloud);

    auto* field = child<QLineEdit>("apiKeyField");
    // The spaces around the key must be gone by the time it is saved, as the comparison with
    // "sk-abc" below shows.
    QTest::keyClicks(field, "  sk-abc  ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(savedKeys.empty()) << "Return saves nothing";
    click("saveKey");
    ASSERT_EQ(savedKeys.size(), 1u);
    EXPECT_EQ(savedKeys[0], std::make_pair(std::string("sk-abc"), openAIOrigin));
    EXPECT_EQ(child<QLabel>("keyFeedback")->text(), "API key saved.");
    EXPECT_EQ(field->text(), "");

    keychainAccepts = false;
    QTest::keyClicks(field, "sk-def");
    click("saveKey");
    EXPECT_EQ(child<QLabel>("keyFeedback")->text(), "The API key could not be saved to the keyring.");
    EXPECT_EQ(field->text(), "sk-def") << "a refused key stays in the field";
}

TEST_F(CardFixture, aRowPointingElsewhereAsksForTheKeyAgain) {
    // The endpoint is empty, yet the saved key is shown: the provider's default address counts as
    // its origin.
    make({ZarnAIProvider::openAI, "", "gpt-4o-mini"}, openAIOrigin);
    openSection("Use my own API key / provider (Optional)");
    EXPECT_TRUE(card->showsSavedKey());
    EXPECT_TRUE(child("savedMark")->isVisible());
    EXPECT_TRUE(child("clearKey")->isVisible());

    openSection("Browse & search all models (4 models)");
    // This row moves the endpoint from api.openai.com to api.groq.com, so the origin no longer
    // equals the saved one.
    click("model:groq/llama");
    EXPECT_EQ(card->config().endpointURL, "https://api.groq.com/openai/v1/chat/completions");
    EXPECT_FALSE(card->showsSavedKey()) << "the saved key belongs to another origin";
    EXPECT_FALSE(child("savedMark")->isVisible());
    EXPECT_FALSE(child("clearKey")->isVisible());
    EXPECT_EQ(child<QLineEdit>("apiKeyField")->placeholderText().toStdString(), "sk-…");

    keychainAccepts = false;
    // Returning to the opening config makes the origins match again, so there is a saved key to
    // clear; the host then refuses the removal.
    card->setConfig({ZarnAIProvider::openAI, "", "gpt-4o-mini"});
    click("clearKey");
    EXPECT_EQ(child<QLabel>("keyFeedback")->text(), "The API key could not be removed from the keyring.");
}

TEST_F(CardFixture, browserFiltersAndAdvancedFieldsWriteAsTyped) {
    make({ZarnAIProvider::ollamaLocal, "", ""});
    openSection("Browse & search all models (4 models)");
    // The list scrolls with the kit's thin bar, and only its rows paint.
    auto* list = child<QScrollArea>("modelList");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->widget()->autoFillBackground());
    ASSERT_TRUE(list->verticalScrollBar()->isVisibleTo(card.get()));
    EXPECT_TRUE(sorvik::test::isThinScrollBar(*list->verticalScrollBar()));
    QTest::keyClicks(child<QLineEdit>("modelSearch"), "zzz");
    // Typing directly bypasses click(), so the events have to be processed here.
    processUIEvents();
    EXPECT_NE(child("noModels"), nullptr);
    // The search is emptied first; otherwise "zzz" alone would explain the empty list under the
    // local filter.
    click("clearSearch");
    click("chip-local");
    EXPECT_EQ(card->uiState().selectedCategory, ZarnAIModelFilterCategory::local);
    // The fixture's one catalog model is deployed in the cloud and its discovered list is empty.
    EXPECT_NE(child("noModels"), nullptr) << "no local rows here";

    openSection("Advanced settings (Catalog sync & manual endpoint)");
    EXPECT_EQ(child<QLabel>("catalogStatus")->text(), "2026.12 · 4 models · 0 local installed");
    EXPECT_EQ(child<QLineEdit>("modelField")->placeholderText(), "llama3.2");
    QTest::keyClicks(child<QLineEdit>("endpointField"), "  ");
    // Unlike the API key, the endpoint reaches the host untrimmed, exactly as typed.
    EXPECT_EQ(written.back().endpointURL, "  ");
    click("updateCatalog");
    // The button forces the refresh, where showing the card did not.
    EXPECT_EQ(catalog->refreshes.back(), std::make_pair(true, true));
    catalog->syncing = true;
    catalog->changed.emit();
    EXPECT_FALSE(child("updateCatalog")->isEnabled());
}

// The manual fields' titles are shown whole in both languages ("Model Kimliği"), the fields lined up.
TEST_F(CardFixture, manualFieldTitlesAreShownWhole) {
    for (const ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        // Each pass replaces the card, so the lookups below only see widgets of the current
        // language.
        make({ZarnAIProvider::ollamaLocal, "", ""}, std::nullopt, language);
        openSection(language == ZarnLanguage::en ? "Advanced settings (Catalog sync & manual endpoint)"
                                                 : "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)");
        // A widget's own x() is relative to its parent; mapping to the card makes the two fields
        // comparable.
        const auto fieldLeft = [&](const char* name) { return child<QLineEdit>(name)->mapTo(card.get(), QPoint()).x(); };
        EXPECT_EQ(fieldLeft("endpointField"), fieldLeft("modelField"));
        const QString title = language == ZarnLanguage::en ? "Model ID" : "Model Kimliği";
        const QLabel* shown = nullptr;
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (label->text() == title) shown = label;
        ASSERT_NE(shown, nullptr) << language.code();
        // text() returns the full title even when it is painted cut off, so the room inside the
        // label is measured against the width the text needs.
        EXPECT_GE(shown->contentsRect().width(), shown->fontMetrics().horizontalAdvance(title)) << language.code();
    }
}
