#pragma once

#include <QColor>
#include <QWidget>

#include <memory>
#include <string_view>

#include "ZarnKit/Design/ZarnCreditsAuthUIState.hpp"
#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QLabel;
class QLineEdit;
class ZarnButton;
namespace ZarnCreditsViewParts {
class CapsuleLabel;
class PlainRowButton;
class Spinner;
}

// Connecting the application to the maker's account: sign-in in the browser, by device code or
// with a pasted connection code; folded behind "Switch Account" while signed in. It shows no
// error of its own (the host shows the store's lastError).
class ZarnCreditsAuthBlock : public QWidget {
    Q_OBJECT
public:
    ZarnCreditsAuthBlock(std::shared_ptr<ZarnCreditsViewStore> store, QColor accentColor, ZarnLanguage language,
                         bool compact, QWidget* parent = nullptr);
    ~ZarnCreditsAuthBlock() override;

    const ZarnCreditsAuthUIState& uiState() const { return *state_; }
    // The first-letter prefix of the portal's connection codes, shown in the field's placeholder.
    static constexpr std::string_view connectionCodePrefix = "tlx_";

private:
    std::string t(const char* en, const char* tr) const;
    void sync();
    void saveToken();

    std::shared_ptr<ZarnCreditsViewStore> store_;
    std::shared_ptr<ZarnCreditsAuthUIState> state_;
    QColor accent_;
    ZarnLanguage language_;
    bool compact_;
    std::uint64_t storeConnection_ = 0;

    ZarnCreditsViewParts::PlainRowButton* switchAccount_;
    QLabel* switchChevron_;
    QWidget* controls_;
    ZarnCreditsViewParts::Spinner* browserSpinner_;
    ZarnButton* browser_;
    QWidget* waitingRow_;
    QLabel* waitingText_;
    ZarnButton* openBrowser_;
    QWidget* deviceRow_;
    ZarnCreditsViewParts::CapsuleLabel* userCode_;
    ZarnButton* copy_;
    ZarnButton* openVerification_;
    QLabel* otherChevron_;
    QWidget* options_;
    ZarnButton* deviceCode_;
    ZarnButton* connectionCode_;
    QWidget* tokenRow_;
    QLineEdit* tokenField_;
    ZarnButton* saveToken_;
};
