#pragma once

#include <QAbstractButton>

#include <functional>
#include <memory>

#include "ZarnKit/Design/ZarnLanguagePickerState.hpp"

class QMenu;

// A compact capsule (globe and short language code) for toolbars and headers that opens the
// language choices as a menu; the entry in force carries a check mark.
class ZarnLanguageMenuButton : public QAbstractButton {
public:
    ZarnLanguageMenuButton(ZarnLanguage language, std::function<void(ZarnLanguage)> onSelect,
                           QWidget* parent = nullptr);
    ~ZarnLanguageMenuButton() override;

    void setLanguage(ZarnLanguage language);
    ZarnLanguage language() const noexcept { return language_; }
    // The choices as they read now (rebuilt at every opening).
    QMenu* menu() const noexcept { return menu_.get(); }
    void rebuildMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ZarnLanguage language_;
    std::function<void(ZarnLanguage)> onSelect_;
    ZarnLanguagePickerState state_;
    std::unique_ptr<QMenu> menu_;
};
