#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguageLayout.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguageMenuButton.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguagePicker.hpp"

namespace {

// Both forms on a settings-like surface, with the menu button's choices as they open.
std::unique_ptr<QWidget> pickers() {
    const ZarnLanguage language = ZarnLanguage::current();
    auto root = std::make_unique<QWidget>();
    zarnContentLayoutDirection(*root, language);
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new ZarnLanguagePicker(std::nullopt, language, true, [](ZarnLanguage) {}));
    layout->addWidget(new ZarnLanguagePicker(std::nullopt, language, false, [](ZarnLanguage) {}));
    auto* row = new QHBoxLayout;
    auto* button = new ZarnLanguageMenuButton(language, [](ZarnLanguage) {});
    row->addWidget(button, 0, Qt::AlignTop);
    button->rebuildMenu();
    // Its full size as it pops up: adjustSize() would hold a window to two thirds of the
    // screen's width and cut the second column.
    button->menu()->resize(button->menu()->sizeHint());
    auto* menu = new QLabel;
    menu->setPixmap(button->menu()->grab());
    row->addWidget(menu, 0, Qt::AlignTop);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return root;
}

const sorvik::screenshots::Registration picker{{"language-picker", "forms", pickers, QSize(), {"en", "tr", "ar"}, {}}};

} // namespace
