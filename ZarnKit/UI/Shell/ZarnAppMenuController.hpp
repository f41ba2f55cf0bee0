#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Shell/ZarnCustomMenu.hpp"
#include "ZarnKit/UI/Shell/ZarnEditMenuOverrides.hpp"
#include "ZarnKit/UI/Shell/ZarnMenuElement.hpp"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// Turns the declarative menu description into Qt menus: the application menu, File (when it
// has items), Edit, the caller's menus and Window. Every title and state is read again from
// its closure when its menu opens and before an action runs, so a disabled command never acts,
// not even through its shortcut. The menus are shared by every window's menu bar.
class ZarnAppMenuController : public QObject {
    Q_OBJECT
public:
    ZarnAppMenuController(std::string appName, std::function<ZarnLanguage()> language,
                          ZarnMenuElement::TitleClosure settingsTitle, ZarnMenuElement::Action onOpenSettings,
                          std::vector<ZarnMenuElement> fileMenuItems,
                          std::optional<ZarnEditMenuOverrides> editOverrides,
                          std::vector<ZarnCustomMenu> customMenus, std::string closeWindowKeyEquivalent,
                          Qt::KeyboardModifiers closeWindowModifiers);
    ~ZarnAppMenuController() override;

    // The controller's own menu bar (not shown by itself).
    QMenuBar* mainMenu() const noexcept { return mainMenu_.get(); }
    QMenu* windowsMenu() const noexcept { return windowsMenu_; }
    // The top-level menus, left to right.
    const std::vector<QMenu*>& topLevelMenus() const noexcept { return topLevelMenus_; }
    // Gives a window a menu bar of its own that holds the shared menus.
    QMenuBar* installMenuBar(QMainWindow& window);
    // The dark glass look of the bars and menus the controller makes.
    static QString glassStyleSheet();

    // Called as a menu is about to open.
    void menuNeedsUpdate(QMenu* menu);
    // The bar's titles in the current language (a window's bar shows them all the time; the
    // entries follow as each menu opens), and Qt's key names in the shortcuts with them.
    void retitleTopLevelMenus();
    bool validateMenuItem(QAction* item);
    void handleMenuAction(QAction* item);
    // A text widget holds the focus of the active window.
    static bool isTextInputFocused();

    std::size_t itemBindingCount() const noexcept { return itemBindings_.size(); }
    std::size_t titleUpdaterCount() const noexcept { return titleUpdaters_.size(); }
    std::size_t menuTitleUpdaterCount() const noexcept { return menuTitleUpdaters_.size(); }
    std::size_t dynamicSubmenuCount() const noexcept { return dynamicSubmenuBuilders_.size(); }

private:
    struct ItemBinding {
        ZarnMenuElement::TitleClosure title;
        ZarnMenuElement::FlagClosure isEnabled;
        ZarnMenuElement::FlagClosure isHidden;
        bool skipWhenEditingText = false;
        ZarnMenuElement::Action action;
    };

    QMenu* addTopLevelMenu(ZarnMenuElement::TitleClosure title, bool registerTitle);
    QAction* addBoundItem(QMenu* menu, ItemBinding binding, const std::string& key, Qt::KeyboardModifiers modifiers);
    QAction* addStandardItem(QMenu* menu, ZarnMenuElement::TitleClosure title, const std::string& key,
                             Qt::KeyboardModifiers modifiers, std::function<void()> perform, bool needsText);
    void appendElements(const std::vector<ZarnMenuElement>& elements, QMenu* menu);
    void populateEditMenu(QMenu* menu, const std::optional<ZarnEditMenuOverrides>& overrides);
    void populateWindowMenu(const std::string& closeKey, Qt::KeyboardModifiers closeModifiers);
    void rebuildWindowList();
    void unregisterBindings(QMenu* menu);
    void refreshAllStates();
    ZarnMenuElement::TitleClosure kitTitle(std::string en, std::string tr) const;

    std::string appName_;
    std::function<ZarnLanguage()> language_;
    std::unique_ptr<QMenuBar> mainMenu_;
    std::vector<QMenu*> topLevelMenus_;
    QMenu* windowsMenu_ = nullptr;
    std::vector<QAction*> windowListActions_;
    std::vector<QAction*> textActions_;  // standard Edit actions, enabled while text has the focus

    std::unordered_map<QAction*, ItemBinding> itemBindings_;
    std::unordered_map<QAction*, ZarnMenuElement::FlagClosure> hiddenChecks_;
    std::unordered_map<QAction*, ZarnMenuElement::TitleClosure> titleUpdaters_;
    std::unordered_map<QMenu*, ZarnMenuElement::TitleClosure> menuTitleUpdaters_;
    std::unordered_map<QMenu*, std::function<std::vector<ZarnMenuElement>()>> dynamicSubmenuBuilders_;
};
