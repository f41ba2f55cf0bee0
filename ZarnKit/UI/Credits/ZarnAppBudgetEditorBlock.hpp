#pragma once

#include <QWidget>

#include <memory>

#include "ZarnKit/Design/ZarnBudgetEditorUIState.hpp"
#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QLabel;
class QLineEdit;
class ZarnButton;
namespace ZarnCreditsViewParts {
class PlainRowButton;
class Spinner;
}

// The running application's daily and monthly caps: a header that opens and closes the block,
// two cap fields, a message line, Save Caps and (while a cap is set) Clear.
class ZarnAppBudgetEditorBlock : public QWidget {
    Q_OBJECT
public:
    ZarnAppBudgetEditorBlock(std::shared_ptr<ZarnCreditsViewStore> store, ZarnLanguage language,
                             QWidget* parent = nullptr);
    ~ZarnAppBudgetEditorBlock() override;

    const std::shared_ptr<ZarnBudgetEditorUIState>& uiState() const { return state_; }

private:
    std::string t(const char* en, const char* tr) const;
    void sync();

    std::shared_ptr<ZarnCreditsViewStore> store_;
    std::shared_ptr<ZarnBudgetEditorUIState> state_;
    ZarnLanguage language_;
    std::uint64_t storeConnection_ = 0;
    std::uint64_t stateConnection_ = 0;

    ZarnCreditsViewParts::PlainRowButton* header_;
    QLabel* chevron_;
    QLabel* action_;
    QWidget* openPart_;
    QLineEdit* daily_;
    QLineEdit* monthly_;
    QLabel* message_;
    ZarnCreditsViewParts::Spinner* spinner_;
    ZarnButton* save_;
    ZarnButton* clear_;
};
