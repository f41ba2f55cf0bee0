/*
 * Builds one set of menus and hangs the same QMenu objects on the bar of each window passed to
 * installMenuBar. Titles, visibility and enabled states come from closures kept in maps keyed by
 * action or menu, so they can be asked again instead of being stored. Opening a menu runs
 * menuNeedsUpdate, which refreshes its items or rebuilds a submenu; closing one, or a focus
 * change, runs refreshAllStates. Bound items run through handleMenuAction, which validates once
 * more, while standard items run their own closure. An action must leave the maps before it is
 * deleted, because the refresh passes dereference the keys.
 */
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Shell/ZarnQtTranslations.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"

namespace {

// A title as Qt shows it: "&" would mark a mnemonic, so it is doubled.
QString qt(const std::string& text) { return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&")); }

// Asks the active window for its focus child, which Qt remembers per window. With no active
// window, as when the program is in the background, the result is null and text commands count as
// unavailable. Subclasses of the three editor types match too.
QWidget* focusedTextWidget() {
    QWidget* window = QApplication::activeWindow();
    if (!window) return nullptr;
    QWidget* focus = window->focusWidget();
    if (!focus) return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
        return focus;
    }
    return nullptr;
}

// The standard editing command of the focused text widget (its slot of that name).
void sendStandardAction(const char* slot) {
    // QLineEdit, QTextEdit and QPlainTextEdit all have undo, redo, cut, copy, paste and selectAll
    // as slots, so one name serves whichever of them has the focus.
    if (QWidget* text = focusedTextWidget()) QMetaObject::invokeMethod(text, slot);
}

// The program's own windows that a window menu lists and acts on. Windows the window manager
// never manages (an XEmbed status-area icon is one, and it never closes) are not among them.
std::vector<QWidget*> programWindows() {
    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A minimised window still counts as visible to Qt, so it stays in the list; dialogs and
        // tool windows fail the type test.
        if (widget->isVisible() && widget->windowType() == Qt::Window &&
            !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
            windows.push_back(widget);
        }
    }
    return windows;
}

} // namespace

// The colours fill the markers by position: %1 bar ground, %2 text, %3 subtle lines, %4 highlight,
// %5 disabled text, %6 menu ground, %7 menu border. A new colour goes at the end of the argument
// list, or the later markers shift.
QString ZarnAppMenuController::glassStyleSheet() {
    // Dark glass whatever the desktop's theme: the bar a shade over the window's ground, the
    // menus an opaque dark plate (translucent popups turn black without a compositor).
    return QStringLiteral(
               "QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; padding: 2px 6px; }"
               "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 5px; }"
               "QMenuBar::item:selected, QMenuBar::item:pressed { background: %4; color: %2; }"
               "QMenuBar::item:disabled { color: %5; }"
               "QMenu { background: %6; color: %2; border: 1px solid %7; padding: 5px 0px; }"
               "QMenu::item { padding: 5px 22px 5px 18px; background: transparent; }"
               "QMenu::item:selected { background: %4; color: %2; }"
               "QMenu::item:disabled { color: %5; }"
               "QMenu::separator { height: 1px; background: %3; margin: 4px 10px; }"
               "QMenu::indicator { width: 12px; height: 12px; left: 4px; }"
               "QMenu::right-arrow { width: 8px; height: 8px; }")
        .arg(QStringLiteral("rgb(22, 16, 25)"), zarnCssColor(ZarnGlassTokens::textPrimary), zarnCssColor(ZarnGlassTokens::borderSubtle),
             zarnCssColor(ZarnGlassTokens::surface3), zarnCssColor(ZarnGlassTokens::textMuted), QStringLiteral("rgb(30, 23, 33)"),
             zarnCssColor(ZarnGlassTokens::borderStrong));
}

// The language closure must be callable: the kit's own titles call it without a check, already
// during construction. The order of the calls below is the order of the menus on the bar:
// application, File if it has items, Edit, the custom menus, Window.
ZarnAppMenuController::ZarnAppMenuController(std::string appName, std::function<ZarnLanguage()> language,
                                             ZarnMenuElement::TitleClosure settingsTitle,
                                             ZarnMenuElement::Action onOpenSettings,
                                             std::vector<ZarnMenuElement> fileMenuItems,
                                             std::optional<ZarnEditMenuOverrides> editOverrides,
                                             std::vector<ZarnCustomMenu> customMenus,
                                             std::string closeWindowKeyEquivalent,
                                             Qt::KeyboardModifiers closeWindowModifiers)
    : appName_(std::move(appName)), language_(std::move(language)), mainMenu_(std::make_unique<QMenuBar>()) {
    // Application menu: its title is the program's name and never changes. Hide, Hide Others
    // and Show All have no meaning on Linux desktops and are left out.
    const std::string name = appName_;
    mainMenu_->setStyleSheet(glassStyleSheet());
    // Passing false keeps this title out of menuTitleUpdaters_, so neither an opening nor a
    // language change touches it.
    QMenu* applicationMenu = addTopLevelMenu([name] { return name; }, false);
    // Without a settings handler both the item and its separator are left out, so the menu starts
    // with the feedback item.
    if (onOpenSettings) {
        auto title = settingsTitle ? settingsTitle : kitTitle("Settings…", "Ayarlar…");
        addBoundItem(applicationMenu, ItemBinding{title, {}, {}, false, onOpenSettings}, ",", Qt::ControlModifier);
        applicationMenu->addSeparator();
    }
    addBoundItem(applicationMenu,
                 ItemBinding{kitTitle("Send Feedback & Ideas…", "Geri Bildirim & Fikir Gönder…"), {}, {}, false,
                             [this] {
                                 ZarnFeedbackService::openInBrowser(appName_, ZarnAppVersion::current(),
                                                                    ZarnFeedbackKind::feature, language_(),
                                                                    std::nullopt);
                             }},
                 "", {});
    applicationMenu->addSeparator();
    addStandardItem(applicationMenu, [name, currentLanguage = language_] {
        return zarnText("Quit " + name, name + " Uygulamasından Çık", currentLanguage());
    }, "q", Qt::ControlModifier, [] {
        // Quitting asks every window to close first, so one that holds unsaved work can refuse
        // by staying open.
        for (QWidget* window : programWindows()) {
            // Closing can delete the window, so the guarded pointer is tested before the window is
            // asked whether it is still visible.
            QPointer<QWidget> asked(window);
            window->close();
            // The first window that stays open ends the quit. With three windows of which the
            // second refuses, the first is already closed, the third is never asked and the
            // program runs on.
            if (asked && asked->isVisible()) return;
        }
        QCoreApplication::quit();
    }, false);

    if (!fileMenuItems.empty()) {
        QMenu* fileMenu = addTopLevelMenu(kitTitle("File", "Dosya"), true);
        appendElements(fileMenuItems, fileMenu);
    }

    QMenu* editMenu = addTopLevelMenu(kitTitle("Edit", "Düzen"), true);
    populateEditMenu(editMenu, editOverrides);

    for (const ZarnCustomMenu& custom : customMenus) {
        QMenu* menu = addTopLevelMenu(custom.title, true);
        appendElements(custom.elements, menu);
    }

    // windowsMenu_ has to be set before populateWindowMenu, which adds its items through that
    // member.
    windowsMenu_ = addTopLevelMenu(kitTitle("Window", "Pencere"), true);
    populateWindowMenu(closeWindowKeyEquivalent, closeWindowModifiers);

    // Shortcuts act without a menu opening: states follow the focus as well.
    connect(qApp, &QApplication::focusChanged, this, [this] { refreshAllStates(); });
    // Sets the first states before any focus change arrives; with no text widget focused, the
    // text-only items start disabled.
    refreshAllStates();
    ZarnQtTranslations::apply(language_());
}

ZarnAppMenuController::~ZarnAppMenuController() {
    // QMenuBar::addMenu takes no ownership and the top-level menus have no parent, so they are
    // deleted by hand once the bar that refers to them is gone.
    mainMenu_.reset();
    for (QMenu* menu : topLevelMenus_) delete menu;
}

// The closure holds both texts and a copy of the language closure, and picks between them at each
// call. A language change therefore shows at the next refresh without rebuilding the item.
ZarnMenuElement::TitleClosure ZarnAppMenuController::kitTitle(std::string en, std::string tr) const {
    return [en = std::move(en), tr = std::move(tr), currentLanguage = language_] {
        return zarnText(en, tr, currentLanguage());
    };
}

QMenu* ZarnAppMenuController::addTopLevelMenu(ZarnMenuElement::TitleClosure title, bool registerTitle) {
    // The title is read here, before it is moved into the map below; after that move the parameter
    // must not be called.
    auto* menu = new QMenu(qt(title()));
    menu->setStyleSheet(glassStyleSheet());
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    // An opening may leave items disabled because their isEnabled closure said no. Closing enables
    // them again, since Qt ignores the shortcut of a disabled action and the later check would
    // never be reached.
    connect(menu, &QMenu::aboutToHide, this, [this] { refreshAllStates(); });
    if (registerTitle) menuTitleUpdaters_[menu] = std::move(title);
    topLevelMenus_.push_back(menu);
    mainMenu_->addMenu(menu);
    return menu;
}

QMenuBar* ZarnAppMenuController::installMenuBar(QMainWindow& window) {
    auto* bar = new QMenuBar(&window);
    bar->setStyleSheet(glassStyleSheet());
    // The bars share the menus, so a title or state set once shows in each window. Destroying a
    // window takes its bar with it but not the menus.
    for (QMenu* menu : topLevelMenus_) bar->addMenu(menu);
    window.setMenuBar(bar);
    return bar;
}

// The item's title and visibility are read at once, but isEnabled is not; that is asked when a
// menu with fixed items opens and again when the action triggers.
QAction* ZarnAppMenuController::addBoundItem(QMenu* menu, ItemBinding binding, const std::string& key,
                                             Qt::KeyboardModifiers modifiers) {
    auto* action = new QAction(qt(binding.title()), menu);
    action->setShortcut(zarnMenuShortcut(key, modifiers));
    if (binding.isHidden) action->setVisible(!binding.isHidden());
    // The handler looks the binding up by action at trigger time, so an action whose binding has
    // been removed does nothing.
    connect(action, &QAction::triggered, this, [this, action] { handleMenuAction(action); });
    itemBindings_[action] = std::move(binding);
    menu->addAction(action);
    return action;
}

// Such an item has no entry in itemBindings_, so validateMenuItem does not apply to it. Its title
// is renewed through titleUpdaters_, and with needsText its enabled state follows the text focus
// through textActions_.
QAction* ZarnAppMenuController::addStandardItem(QMenu* menu, ZarnMenuElement::TitleClosure title,
                                                const std::string& key, Qt::KeyboardModifiers modifiers,
                                                std::function<void()> perform, bool needsText) {
    auto* action = new QAction(qt(title()), menu);
    action->setShortcut(zarnMenuShortcut(key, modifiers));
    connect(action, &QAction::triggered, this, [perform = std::move(perform), needsText] {
        // The shortcut may fire without the menu opening: the same test as the menu's.
        if (needsText && !isTextInputFocused()) return;
        perform();
    });
    titleUpdaters_[action] = std::move(title);
    // Nothing here takes entries out of textActions_ again, so a text item belongs in a menu that
    // is not rebuilt; otherwise the list would keep a deleted action.
    if (needsText) textActions_.push_back(action);
    menu->addAction(action);
    return action;
}

// Appends the elements in order and calls itself for submenus. It removes nothing, so a refill has
// to go through unregisterBindings first.
void ZarnAppMenuController::appendElements(const std::vector<ZarnMenuElement>& elements, QMenu* menu) {
    for (const ZarnMenuElement& element : elements) {
        if (const auto* item = std::get_if<ZarnMenuElement::Item>(&element.value())) {
            addBoundItem(menu,
                         ItemBinding{item->title, item->isEnabled, item->isHidden, item->skipWhenEditingText,
                                     item->action},
                         item->keyEquivalent, item->modifiers);
        } else if (const auto* divider = std::get_if<ZarnMenuElement::Divider>(&element.value())) {
            QAction* separator = menu->addSeparator();
            // Only a divider that can hide is recorded. Its closure is asked again when its menu
            // opens, not on focus changes.
            if (divider->isHidden) {
                separator->setVisible(!divider->isHidden());
                hiddenChecks_[separator] = divider->isHidden;
            }
        } else if (const auto* submenu = std::get_if<ZarnMenuElement::Submenu>(&element.value())) {
            auto* action = new QAction(qt(submenu->title()), menu);
            // As a child of the menu, the submenu inherits its style sheet.
            auto* child = new QMenu(qt(submenu->title()), menu);
            connect(child, &QMenu::aboutToShow, this, [this, child] { menuNeedsUpdate(child); });
            connect(child, &QMenu::aboutToHide, this, [this] { refreshAllStates(); });
            // The title is registered twice because it shows in two places: on the submenu itself
            // and on the action that opens it from the parent.
            menuTitleUpdaters_[child] = submenu->title;
            titleUpdaters_[action] = submenu->title;
            dynamicSubmenuBuilders_[child] = submenu->items;
            action->setMenu(child);
            // The submenu is filled now, not at its first opening, so that the shortcuts of its
            // items exist from the start.
            appendElements(submenu->items(), child);
            menu->addAction(action);
        }
    }
}

// The handlers are copied into the item closures, so the overrides need to live only until this
// call returns.
void ZarnAppMenuController::populateEditMenu(QMenu* menu, const std::optional<ZarnEditMenuOverrides>& overrides) {
    const auto standard = [this, menu](std::string en, std::string tr, const std::string& key,
                                       Qt::KeyboardModifiers modifiers, const char* slot) {
        addStandardItem(menu, kitTitle(std::move(en), std::move(tr)), key, modifiers,
                        [slot] { sendStandardAction(slot); }, true);
    };
    // Undo and Redo: the handler unless text is being edited, where the text widget undoes.
    const auto history = [this, menu, &standard](std::string en, std::string tr, Qt::KeyboardModifiers modifiers,
                                                 const char* slot, const ZarnMenuElement::Action& perform,
                                                 const ZarnMenuElement::FlagClosure& can) {
        if (!perform) return standard(std::move(en), std::move(tr), "z", modifiers, slot);
        // With a handler, the item is enabled while text is edited, whatever canUndo or canRedo
        // says, because the text widget then takes the command. Otherwise the closure decides, and
        // a missing one means enabled. So with canUndo false, Ctrl+Z still undoes typing in a
        // focused field but does nothing elsewhere.
        addBoundItem(menu,
                     ItemBinding{kitTitle(std::move(en), std::move(tr)),
                                 [can] { return isTextInputFocused() || !can || can(); }, {}, false,
                                 [perform, slot] {
                                     if (isTextInputFocused()) sendStandardAction(slot);
                                     else perform();
                                 }},
                     "z", modifiers);
    };
    const auto command = [this, menu, &standard](std::string en, std::string tr, const std::string& key,
                                                 const char* slot, const ZarnMenuElement::Action& perform) {
        // Without a handler the command is text-only and is disabled when no text widget has the
        // focus. With one it stays enabled, and the focus decides at the trigger who receives it.
        if (!perform) return standard(std::move(en), std::move(tr), key, Qt::ControlModifier, slot);
        addBoundItem(menu,
                     ItemBinding{kitTitle(std::move(en), std::move(tr)), {}, {}, false,
                                 [perform, slot] {
                                     if (isTextInputFocused()) sendStandardAction(slot);
                                     else perform();
                                 }},
                     key, Qt::ControlModifier);
    };
    // Missing overrides become an empty set of handlers, so each command below falls back to its
    // text-only form and Duplicate is left out.
    const ZarnEditMenuOverrides none;
    const ZarnEditMenuOverrides& handlers = overrides ? *overrides : none;
    history("Undo", "Geri Al", Qt::ControlModifier, "undo", handlers.undo, handlers.canUndo);
    history("Redo", "Yinele", Qt::ControlModifier | Qt::ShiftModifier, "redo", handlers.redo, handlers.canRedo);
    menu->addSeparator();
    command("Cut", "Kes", "x", "cut", handlers.cut);
    command("Copy", "Kopyala", "c", "copy", handlers.copy);
    command("Paste", "Yapıştır", "v", "paste", handlers.paste);
    // Duplicate has no counterpart in the text widgets and does not skip text editing, so Ctrl+D
    // runs the handler even while a field has the focus.
    if (handlers.duplicate) {
        addBoundItem(menu, ItemBinding{kitTitle("Duplicate", "Çoğalt"), {}, {}, false, handlers.duplicate}, "d",
                     Qt::ControlModifier);
    }
    command("Select All", "Tümünü Seç", "a", "selectAll", handlers.selectAll);
}

void ZarnAppMenuController::populateWindowMenu(const std::string& closeKey, Qt::KeyboardModifiers closeModifiers) {
    addStandardItem(windowsMenu_, kitTitle("Minimize", "Küçült"), "m", Qt::ControlModifier, [] {
        if (QWidget* window = QApplication::activeWindow()) window->showMinimized();
    }, false);
    // An empty key drops the modifiers too, so they are not passed on without a key.
    addStandardItem(windowsMenu_, kitTitle("Close Window", "Pencereyi Kapat"), closeKey,
                    closeKey.empty() ? Qt::KeyboardModifiers() : closeModifiers, [] {
        if (QWidget* window = QApplication::activeWindow()) window->close();
    }, false);
    windowsMenu_->addSeparator();
    addStandardItem(windowsMenu_, kitTitle("Bring All to Front", "Tümünü Öne Getir"), "", {}, [] {
        QWidget* active = QApplication::activeWindow();
        for (QWidget* window : programWindows()) window->raise();
        // Each raise puts a window above the others, so the window that was active is raised last
        // to end up on top.
        if (active) active->raise();
    }, false);
}

// The program's windows at the end of the Window menu, read afresh at each opening.
void ZarnAppMenuController::rebuildWindowList() {
    // The list includes the separator placed before the windows, so this loop brings the menu back
    // to its fixed items.
    for (QAction* action : windowListActions_) {
        windowsMenu_->removeAction(action);
        delete action;
    }
    windowListActions_.clear();
    const std::vector<QWidget*> windows = programWindows();
    // Returning here keeps a lone separator from ending the menu.
    if (windows.empty()) return;
    windowListActions_.push_back(windowsMenu_->addSeparator());
    for (QWidget* window : windows) {
        // A window without a title is listed under the program's name. Both texts pass through
        // qt(), so a window titled "A & B" does not lose its ampersand to a mnemonic.
        QAction* action = windowsMenu_->addAction(window->windowTitle().isEmpty() ? qt(appName_)
                                                                                   : qt(window->windowTitle().toStdString()));
        action->setCheckable(true);
        action->setChecked(window == QApplication::activeWindow());
        // The window may be destroyed after the list is built; the guarded pointer then turns the
        // action into a no-op.
        QPointer<QWidget> target(window);
        connect(action, &QAction::triggered, this, [target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            target->raise();
            target->activateWindow();
        });
        windowListActions_.push_back(action);
    }
}

// Titles on the bar are visible without any menu opening, so aboutToShow comes too late for them
// and a language change needs this call. The application menu has no entry in the map and keeps
// its name.
void ZarnAppMenuController::retitleTopLevelMenus() {
    // The shortcuts' key names ("Space") are Qt's texts, in its own catalog of the language.
    ZarnQtTranslations::apply(language_());
    for (QMenu* menu : topLevelMenus_) {
        if (auto title = menuTitleUpdaters_.find(menu); title != menuTitleUpdaters_.end()) menu->setTitle(qt(title->second()));
    }
}

void ZarnAppMenuController::menuNeedsUpdate(QMenu* menu) {
    if (auto title = menuTitleUpdaters_.find(menu); title != menuTitleUpdaters_.end()) {
        menu->setTitle(qt(title->second()));
    }
    if (auto builder = dynamicSubmenuBuilders_.find(menu); builder != dynamicSubmenuBuilders_.end()) {
        // Old items leave before new ones arrive, or the submenu would hold both sets. The
        // submenu's own title and builder entries survive this call, so it can be rebuilt at the
        // next opening.
        unregisterBindings(menu);
        const auto produce = builder->second;
        appendElements(produce(), menu);
        // The fresh items have just read their titles and visibility, so the pass below is left to
        // menus with fixed items. Whether a fresh item may act is decided in handleMenuAction.
        return;
    }
    const bool editingText = isTextInputFocused();
    for (QAction* action : menu->actions()) {
        if (auto found = itemBindings_.find(action); found != itemBindings_.end()) {
            const ItemBinding& binding = found->second;
            action->setText(qt(binding.title()));
            if (binding.isHidden) {
                const bool hidden = binding.isHidden();
                action->setVisible(!hidden);
                // A hidden item is disabled as well and its isEnabled closure is not asked.
                if (hidden) {
                    action->setEnabled(false);
                    continue;
                }
            } else {
                action->setVisible(true);
            }
            // Text editing wins over the item's own closure, which is then not called.
            if (binding.skipWhenEditingText && editingText) action->setEnabled(false);
            else action->setEnabled(binding.isEnabled ? binding.isEnabled() : true);
        } else {
            // Besides standard items, this retitles the entries that open submenus, since their
            // actions are registered here too.
            if (auto title = titleUpdaters_.find(action); title != titleUpdaters_.end()) {
                action->setText(qt(title->second()));
            }
            if (auto hidden = hiddenChecks_.find(action); hidden != hiddenChecks_.end()) {
                action->setVisible(!hidden->second());
            }
            if (std::find(textActions_.begin(), textActions_.end(), action) != textActions_.end()) {
                action->setEnabled(editingText);
            }
        }
    }
    // The window entries come last and are in none of the maps, so the loop above has nothing to
    // refresh on them.
    if (menu == windowsMenu_) rebuildWindowList();
}

// Updates the title and visibility as a side effect but only returns the enabled state. The checks
// run in the order hidden, text editing, isEnabled, and an action without a binding passes.
bool ZarnAppMenuController::validateMenuItem(QAction* item) {
    const auto found = itemBindings_.find(item);
    if (found == itemBindings_.end()) return true;
    const ItemBinding& binding = found->second;
    item->setText(qt(binding.title()));
    if (binding.isHidden) {
        const bool hidden = binding.isHidden();
        item->setVisible(!hidden);
        if (hidden) return false;
    } else {
        item->setVisible(true);
    }
    if (binding.skipWhenEditingText && isTextInputFocused()) return false;
    return binding.isEnabled ? binding.isEnabled() : true;
}

void ZarnAppMenuController::handleMenuAction(QAction* item) {
    const auto found = itemBindings_.find(item);
    if (found == itemBindings_.end()) return;
    // Qt runs a shortcut without asking the menu: validate again so a disabled command never acts.
    if (!validateMenuItem(item)) return;
    // The copy keeps the handler alive while it runs, even if it causes the bindings to be
    // rebuilt.
    const auto action = found->second.action;
    if (action) action();
}

bool ZarnAppMenuController::isTextInputFocused() { return focusedTextWidget() != nullptr; }

// Clears a menu from the innermost submenu outwards. Map entries go first, while the actions still
// exist, because refreshAllStates would otherwise reach deleted ones. The entries of the menu
// passed in are left to the caller.
void ZarnAppMenuController::unregisterBindings(QMenu* menu) {
    std::vector<QMenu*> submenus;
    for (QAction* action : menu->actions()) {
        itemBindings_.erase(action);
        hiddenChecks_.erase(action);
        titleUpdaters_.erase(action);
        if (QMenu* submenu = action->menu()) {
            unregisterBindings(submenu);
            menuTitleUpdaters_.erase(submenu);
            dynamicSubmenuBuilders_.erase(submenu);
            submenus.push_back(submenu);
        }
    }
    // clear() deletes the actions the menu owns but not the child menus, which are separate
    // children of it. They were collected beforehand because the actions leading to them are gone
    // afterwards.
    menu->clear();
    for (QMenu* submenu : submenus) delete submenu;
}

// Between openings an action stays enabled unless text editing skips it, so its shortcut
// reaches handleMenuAction, which asks the closures at that moment.
void ZarnAppMenuController::refreshAllStates() {
    const bool editingText = isTextInputFocused();
    // This runs at each focus change and asks the isHidden closure of each bound item that has
    // one, so those closures should be quick and must not move the focus.
    for (auto& [action, binding] : itemBindings_) {
        const bool visible = binding.isHidden ? !binding.isHidden() : true;
        action->setVisible(visible);
        action->setEnabled(visible && !(binding.skipWhenEditingText && editingText));
    }
    for (QAction* action : textActions_) action->setEnabled(editingText);
}
