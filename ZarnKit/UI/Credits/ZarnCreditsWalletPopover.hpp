#pragma once

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"
#include "ZarnKit/Design/ZarnCreditsWalletPopoverUIState.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QLabel;
class QVBoxLayout;
class ZarnAppBudgetEditorBlock;
class ZarnButton;
class ZarnCreditsAuthBlock;
namespace ZarnCreditsViewParts {
class Dot;
class ElidedLabel;
class Spinner;
}

// The wallet panel the credits pill opens: health, balance with its dollar value and held
// amount, the application's spending and caps, the wallet actions, sign-in and the store's last
// error; an invitation to connect while signed out. Fixed 352 points wide on a dark ground.
class ZarnCreditsWalletPopover : public QWidget {
    Q_OBJECT
public:
    ZarnCreditsWalletPopover(std::shared_ptr<ZarnCreditsViewStore> store, QColor accentColor,
                             std::optional<ZarnLanguage> language, QWidget* parent = nullptr);
    ~ZarnCreditsWalletPopover() override;

    // The pill hands its resolved language on when that changes.
    void setLanguageOverride(std::optional<ZarnLanguage> language);
    ZarnLanguage language() const;

    // Its fixed width and the height its wrapped texts need there.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::string t(const char* en, const char* tr) const;
    void build();
    void sync();

    std::shared_ptr<ZarnCreditsViewStore> store_;
    ZarnCreditsWalletPopoverUIState state_;
    QColor accent_;
    std::optional<ZarnLanguage> languageOverride_;
    ZarnLanguage builtLanguage_ = ZarnLanguage::en;
    std::uint64_t storeConnection_ = 0;
    std::uint64_t languageConnection_ = 0;

    QVBoxLayout* root_;
    QWidget* body_ = nullptr;
    ZarnCreditsViewParts::Dot* dot_ = nullptr;
    ZarnCreditsViewParts::Spinner* refreshSpinner_ = nullptr;
    QLabel* refreshSymbol_ = nullptr;
    QWidget* refreshHeader_ = nullptr;
    QWidget* wallet_ = nullptr;
    QLabel* balance_ = nullptr;
    QLabel* dollars_ = nullptr;
    ZarnCreditsViewParts::ElidedLabel* email_ = nullptr;
    QLabel* held_ = nullptr;
    QVBoxLayout* summaryHost_ = nullptr;
    QWidget* summary_ = nullptr;
    ZarnButton* portal_ = nullptr;
    ZarnButton* refresh_ = nullptr;
    QLabel* invitation_ = nullptr;
    QWidget* invitationLinks_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
};
