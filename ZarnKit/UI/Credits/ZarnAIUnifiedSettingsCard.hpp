#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Cloud/ZarnAIConfig.hpp"
#include "ZarnKit/Design/ZarnAICatalogViewStore.hpp"
#include "ZarnKit/Design/ZarnAIUnifiedSettingsUIState.hpp"
#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"
#include "ZarnKit/Design/ZarnUnifiedModelRowItem.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class ZarnButton;
namespace ZarnCreditsViewParts {
class Dot;
class PlainRowButton;
class Spinner;
}

// The kit's AI settings: the maker's account and wallet, quick model picks, the searchable model
// browser, the back-end with an own API key, and the catalog and manual endpoint. The host owns
// the configuration (handed back through `onConfigChanged`) and the key: the card hands a key to
// `onSaveAPIKey` with the origin it is for, and shows a saved key only for that origin.
class ZarnAIUnifiedSettingsCard : public QWidget {
    Q_OBJECT
public:
    struct Host {
        ZarnAIConfig config;
        std::function<void(const ZarnAIConfig&)> onConfigChanged;
        // The origin the host's saved key belongs to; none without a key.
        std::optional<std::string> savedAPIKeyOrigin;
        // Answer whether the keychain took (or removed) the key.
        std::function<bool(const std::string& key, const std::string& origin)> onSaveAPIKey;
        std::function<bool()> onClearAPIKey;
        std::function<void()> onConnectCogitra;
        QColor accentColor;
        std::optional<ZarnLanguage> language;
    };

    ZarnAIUnifiedSettingsCard(Host host, std::shared_ptr<ZarnCreditsViewStore> creditsStore,
                              std::shared_ptr<ZarnAICatalogViewStore> catalogStore, QWidget* parent = nullptr);
    ~ZarnAIUnifiedSettingsCard() override;

    const ZarnAIConfig& config() const { return host_.config; }
    // The host passes the saved key's origin again after storing or removing it.
    void setSavedAPIKeyOrigin(std::optional<std::string> origin);
    void setConfig(ZarnAIConfig config);
    ZarnLanguage language() const;
    const ZarnAIUnifiedSettingsUIState& uiState() const { return state_; }
    std::vector<ZarnUnifiedModelRowItem> rows() const;

    // The saved key is shown as saved: a key exists and it is for the configuration's origin.
    bool showsSavedKey() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string t(const std::string& en, const std::string& tr) const;
    void build();
    void sync();
    void writeConfig(ZarnAIConfig config);
    void selectProvider(ZarnAIProvider provider);
    void saveKey();
    void clearKey();
    // The outcome of a save or removal of the key; a success also empties the key field.
    void showKeyOutcome(bool succeeded, std::string success, std::string failure);
    QWidget* disclosure(const std::string& title, bool ZarnAIUnifiedSettingsUIState::*flag, QWidget* content,
                        QLabel** chevron, QLabel** titleLabel);

    Host host_;
    std::shared_ptr<ZarnCreditsViewStore> credits_;
    std::shared_ptr<ZarnAICatalogViewStore> catalog_;
    ZarnAIUnifiedSettingsUIState state_;
    ZarnLanguage builtLanguage_ = ZarnLanguage::en;
    std::vector<std::uint64_t> connections_;
    QVBoxLayout* root_;
    QWidget* body_ = nullptr;

    // Account section.
    ZarnCreditsViewParts::Dot* healthDot_ = nullptr;
    ZarnButton* refresh_ = nullptr;
    ZarnCreditsViewParts::Spinner* refreshSpinner_ = nullptr;
    QWidget* notConnected_ = nullptr;
    QWidget* signedIn_ = nullptr;
    QLabel* balance_ = nullptr;
    QLabel* dollars_ = nullptr;
    QLabel* email_ = nullptr;
    ZarnButton* spending_ = nullptr;
    QVBoxLayout* summaryHost_ = nullptr;
    QLabel* budgetChevron_ = nullptr;
    QWidget* budgetEditor_ = nullptr;
    QWidget* signedOut_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    QLabel* errorText_ = nullptr;
    // Quick picks.
    QLabel* activeCapsule_ = nullptr;
    QVBoxLayout* tilesHost_ = nullptr;
    // Browser.
    QLabel* browserChevron_ = nullptr;
    QLabel* browserTitle_ = nullptr;
    QWidget* browserContent_ = nullptr;
    QLineEdit* search_ = nullptr;
    ZarnButton* clearSearch_ = nullptr;
    QVBoxLayout* chipsHost_ = nullptr;
    QVBoxLayout* listHost_ = nullptr;
    // Own key.
    QLabel* ownKeyChevron_ = nullptr;
    QLabel* ownKeyTitle_ = nullptr;
    QWidget* ownKeyContent_ = nullptr;
    QVBoxLayout* providerTilesHost_ = nullptr;
    QWidget* keyBlock_ = nullptr;
    QWidget* savedMark_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    ZarnButton* saveKey_ = nullptr;
    ZarnButton* clearKey_ = nullptr;
    QLabel* keyFeedback_ = nullptr;
    QWidget* creditsRow_ = nullptr;
    QLabel* creditsRowIcon_ = nullptr;
    QLabel* creditsRowText_ = nullptr;
    // Advanced.
    QLabel* advancedChevron_ = nullptr;
    QLabel* advancedTitle_ = nullptr;
    QWidget* advancedContent_ = nullptr;
    QLabel* catalogStatus_ = nullptr;
    ZarnButton* updateCatalog_ = nullptr;
    QLineEdit* endpoint_ = nullptr;
    QLineEdit* model_ = nullptr;
};
