/*
 * Renders the application's menus as still pictures, since open popups could not stand side by
 * side in one window. A preview widget builds a real menu controller with callbacks that do
 * nothing, puts its menus in a menu bar, then refreshes, sizes and grabs each one into a label
 * below. One flag narrows the pictures to the language submenu. The controller is a member because
 * the bar and the pictures draw on menus it supplies.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"

namespace {

// The studio's menus as a person sees them: the menu bar, and each menu as it looks open.
class MenuPreview : public QWidget {
public:
    explicit MenuPreview(bool languageOnly) {
        const auto language = [] { return ZarnLanguage::current(); };
        const auto title = [](std::string en, std::string tr) {
            // Captures copies of both strings, because the parameters are gone by the time a menu
            // asks for its title. The language is read at each call, so the title follows it.
            return [en, tr] { return zarnText(en, tr, ZarnLanguage::current()); };
        };
        std::vector<ZarnMenuElement> file{
            ZarnMenuElement::item(title("New Project", "Yeni Proje"), "n", Qt::ControlModifier, {}, {}, false, [] {}),
            ZarnMenuElement::item(title("Open…", "Aç…"), "o", Qt::ControlModifier, {}, {}, false, [] {}),
            ZarnMenuElement::divider({}),
            ZarnMenuElement::item(title("Export…", "Dışa Aktar…"), "e", Qt::ControlModifier | Qt::ShiftModifier,
                                  [] { return false; }, {}, false, [] {}),
        };
        std::vector<ZarnMenuElement> transport{
            ZarnMenuElement::item(title("Play / Pause", "Oynat / Duraklat"), " ", {}, {}, {}, true, [] {}),
            ZarnMenuElement::item(title("Record", "Kaydet"), "r", Qt::ControlModifier | Qt::AltModifier, {}, {},
                                  false, [] {}),
            ZarnMenuElement::divider({}),
            ZarnMenuElement::languageSubmenu(language, [](ZarnLanguage) {}),
        };
        ZarnEditMenuOverrides overrides{[] {}, [] { return true; }, [] {}, [] { return false; }, [] {}, [] {},
                                        [] {}, [] {}, [] {}};
        controller_ = std::make_unique<ZarnAppMenuController>(
            "Sorvik", language, ZarnMenuElement::TitleClosure{}, [] {}, file, overrides,
            std::vector<ZarnCustomMenu>{ZarnCustomMenu(title("Transport", "Aktarım"), transport)}, "w",
            Qt::ControlModifier);

        // On the dark window ground the menus are made for.
        setAutoFillBackground(true);
        QPalette ground = palette();
        ground.setColor(QPalette::Window, QColor(18, 14, 20));
        setPalette(ground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 12);
        auto* bar = new QMenuBar(this);
        bar->setStyleSheet(ZarnAppMenuController::glassStyleSheet());
        // QMenuBar lists a menu without taking ownership, so the menus still depend on the
        // controller.
        for (QMenu* menu : controller_->topLevelMenus()) bar->addMenu(menu);
        layout->addWidget(bar);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 8, 12, 0);
        row->setSpacing(14);
        std::vector<QMenu*> shown;
        if (languageOnly) {
            // Both positions count from 0. Within Transport, Play is 0, Record 1, the divider 2
            // and the language submenu 3. The line also relies on Transport being the fourth
            // top-level menu, so adding or moving entries means changing these numbers.
            shown.push_back(controller_->topLevelMenus().at(3)->actions().at(3)->menu());
        } else {
            shown = controller_->topLevelMenus();
        }
        for (QMenu* menu : shown) {
            // These menus are never popped up, so they are refreshed by hand first. Sizing comes
            // next, as it depends on the refreshed titles, and the grab last.
            controller_->menuNeedsUpdate(menu);
            menu->adjustSize();
            auto* picture = new QLabel;
            // grab() renders the hidden menu into a pixmap, so the label holds a picture and not
            // the menu itself.
            picture->setPixmap(menu->grab());
            row->addWidget(picture, 0, Qt::AlignTop);
        }
        row->addStretch();
        layout->addLayout(row);
        layout->addStretch();
    }

private:
    std::unique_ptr<ZarnAppMenuController> controller_;
};

const sorvik::screenshots::Registration menus{{
    "main-menu", "open-menus", [] { return std::make_unique<MenuPreview>(false); }, QSize(), {"en", "tr"}, {},
    QColor(236, 236, 236)}};

const sorvik::screenshots::Registration languageSubmenu{{
    "main-menu", "language-submenu", [] { return std::make_unique<MenuPreview>(true); }, QSize(), {"en", "tr"}, {},
    QColor(236, 236, 236)}};

} // namespace
