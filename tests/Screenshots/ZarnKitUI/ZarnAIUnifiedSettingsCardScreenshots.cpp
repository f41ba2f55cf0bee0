// The AI settings card on fake account and catalog stores: collapsed and signed out, then signed
// in with every section open.
#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <memory>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKitUI/FakeCatalogViewStore.hpp"
#include "ZarnKitUI/FakeCreditsViewStore.hpp"
#include "ZarnKit/UI/Credits/ZarnAIUnifiedSettingsCard.hpp"

namespace {

using sorvik::screenshots::Registration;

// Makes one catalog entry. The deployment decides which optional part is filled: "local" gets a
// memory need and no price, and ignores input; other values get a price with output at four times
// the input, so 3 becomes 12 per million.
ZarnAIModelSpec model(const char* id, const char* provider, const char* api, const char* name, const char* vendor,
                      const char* deployment, double input, bool vision, bool reasoning, std::int64_t order) {
    ZarnAIModelSpec spec;
    spec.id = id;
    spec.providerId = provider;
    spec.apiModelId = api;
    spec.displayName = name;
    spec.vendor = vendor;
    spec.deployment = deployment;
    spec.sortOrder = order;
    spec.capabilities.vision = vision;
    spec.capabilities.reasoning = reasoning;
    spec.capabilities.toolCalling = true;
    // Turned into a std::string so that the text is compared, not the two pointers.
    if (std::string(deployment) == "local") {
        spec.localSpecs = ZarnAILocalModelSpecs{};
        spec.localSpecs->minRamGb = 7.5;
    } else {
        spec.pricing = ZarnAIModelPricing{};
        spec.pricing->inputPer1M = input;
        spec.pricing->outputPer1M = input * 4;
    }
    spec.summary.en = std::string("A ") + name + " model for everyday work.";
    spec.summary.tr = std::string("Günlük işler için ") + name + " modeli.";
    return spec;
}

// Returns a new store on each call, so clicks made for one picture cannot change the next.
std::shared_ptr<FakeCatalogViewStore> catalog() {
    auto fake = std::make_shared<FakeCatalogViewStore>();
    fake->documentValue.catalogVersion = "2026.12.1";
    fake->documentValue.models = {
        model("openai/gpt-5-mini", "openai", "gpt-5-mini", "GPT-5 mini", "OpenAI", "cloud", 0.25, true, true, 1),
        model("anthropic/claude-sonnet-4-5", "anthropic", "claude-sonnet-4-5", "Claude Sonnet 4.5", "Anthropic", "cloud", 3,
              true, true, 2),
        model("google/gemini-2.5-pro", "google", "gemini-2.5-pro", "Gemini 2.5 Pro", "Google", "cloud", 1.25, true, true, 3),
        model("ollama/qwen3:8b", "ollama", "qwen3:8b", "Qwen 3 8B", "Alibaba", "local", 0, false, true, 1)};
    // This model is absent from the document's list above, so the card has one local model known
    // to the catalog and one that was only discovered.
    fake->discovered = {{"ollama/llama3.2", "ollama", "llama3.2", "Llama 3.2", 2019393189, std::nullopt}};
    return fake;
}

class Holder : public QWidget {
public:
    // Fills the card's host with callbacks that do nothing or report success, so clicking through
    // the card saves and connects nothing.
    Holder(std::shared_ptr<FakeCreditsViewStore> credits, std::shared_ptr<FakeCatalogViewStore> catalog, ZarnAIConfig config,
           std::optional<std::string> savedOrigin)
        : credits_(std::move(credits)), catalog_(std::move(catalog)) {
        ZarnAIUnifiedSettingsCard::Host host;
        host.config = std::move(config);
        host.savedAPIKeyOrigin = std::move(savedOrigin);
        host.onSaveAPIKey = [](const std::string&, const std::string&) { return true; };
        host.onClearAPIKey = [] { return true; };
        host.onConnectCogitra = [] {};
        host.accentColor = QColor(0xFF, 0x7A, 0x59);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        // Pass the members here, not the parameters: those were moved from in the initialiser list
        // and are now null.
        layout->addWidget(new ZarnAIUnifiedSettingsCard(std::move(host), credits_, catalog_));
        setFixedWidth(620);
    }

private:
    std::shared_ptr<FakeCreditsViewStore> credits_;
    std::shared_ptr<FakeCatalogViewStore> catalog_;
};

// Activating the layout first makes the size hint count what has just changed. The width is kept
// and only the height follows the content.
void fit(QWidget& root) {
    root.layout()->activate();
    root.resize(root.width(), root.sizeHint().height());
}

// Opens every disclosure of the card by clicking its header.
void openAll(QWidget& root) {
    // Prefixes of both languages are tried; those of the language not shown match no label and are
    // passed over. Changing a header's wording means changing its prefix here, or that section
    // silently stays closed.
    for (const char* prefix : {"Browse", "Tüm modelleri", "Use my own", "Kendi API", "Advanced", "Gelişmiş"}) {
        // The labels are collected anew for each prefix, since a click may add or remove some. For
        // the same reason the loop stops at the first match and does not walk on through a list
        // that may be stale.
        for (auto* label : root.findChildren<QLabel*>()) {
            if (!label->text().startsWith(prefix)) continue;
            // The label's parent is expected to be the clickable header; if it is not a button the
            // cast gives null and nothing is clicked.
            if (auto* header = qobject_cast<QAbstractButton*>(label->parentWidget())) header->click();
            break;
        }
    }
    // Looked up by object name after the sections have been clicked open, then the window is
    // fitted last, once everything that adds height is there.
    if (auto* toggle = root.findChild<QAbstractButton*>("budgetToggle")) toggle->click();
    fit(root);
}

std::unique_ptr<QWidget> signedOut() {
    return std::make_unique<Holder>(std::make_shared<FakeCreditsViewStore>(), catalog(),
                                    ZarnAIConfig{ZarnAIProvider::tindraluxCredits, "", "tindralux-auto"}, std::nullopt);
}

// Gives the store a healthy account with 150 of 500 daily credits spent, and a saved key origin
// beside the OpenAI configuration, so the account and own-key sections both have something to
// show.
std::unique_ptr<QWidget> signedIn() {
    auto credits = std::make_shared<FakeCreditsViewStore>();
    credits->signedIn = true;
    credits->health = ZarnCreditsHealthStatus::healthy;
    ZarnAppBudgetStatus budget;
    budget.app = "Sorvik";
    budget.dailyLimitCredits = 500;
    budget.spentTodayCredits = 150;
    credits->profileValue = fakeProfile(18250500, budget);
    return std::make_unique<Holder>(credits, catalog(), ZarnAIConfig{ZarnAIProvider::openAI, "", "gpt-5-mini"},
                                    std::string("https://api.openai.com:443"));
}

const Registration collapsed{{"ai-settings-card", "signed-out", signedOut, {}, {"en", "tr"}, fit}};
const Registration expanded{{"ai-settings-card", "signed-in-open", signedIn, {}, {"en", "tr"}, openAll}};

} // namespace
