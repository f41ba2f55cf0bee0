#pragma once

#include <QKeySequence>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// One entry of a declarative menu: a command, a separator or a submenu whose entries are
// produced afresh each time it opens. Titles and flags are closures read again whenever a menu
// opens, so one menu follows language and state changes without being rebuilt.
// Modifiers are Qt's: Command is written Qt::ControlModifier, Option Qt::AltModifier.
class ZarnMenuElement {
public:
    using TitleClosure = std::function<std::string()>;
    using FlagClosure = std::function<bool()>;
    using Action = std::function<void()>;

    struct Item {
        TitleClosure title;
        std::string keyEquivalent;
        Qt::KeyboardModifiers modifiers;
        FlagClosure isEnabled;  // empty: always enabled
        FlagClosure isHidden;   // empty: always shown
        bool skipWhenEditingText = false;
        Action action;
    };
    struct Divider {
        FlagClosure isHidden;
    };
    struct Submenu {
        TitleClosure title;
        std::function<std::vector<ZarnMenuElement>()> items;
    };

    static ZarnMenuElement item(TitleClosure title, std::string keyEquivalent, Qt::KeyboardModifiers modifiers,
                                FlagClosure isEnabled, FlagClosure isHidden, bool skipWhenEditingText,
                                Action action);
    static ZarnMenuElement divider(FlagClosure isHidden);
    static ZarnMenuElement submenu(TitleClosure title, std::function<std::vector<ZarnMenuElement>()> items);

    // The system language and every interface language; a choice is applied to the kit
    // (stored preference, catalog, change notice) before `onSelect` hears of it.
    static ZarnMenuElement languageSubmenu(std::function<ZarnLanguage()> current,
                                           std::function<void(ZarnLanguage)> onSelect);

    const std::variant<Item, Divider, Submenu>& value() const noexcept { return value_; }

private:
    explicit ZarnMenuElement(std::variant<Item, Divider, Submenu> value) : value_(std::move(value)) {}
    std::variant<Item, Divider, Submenu> value_;
};

// The shortcut of a key equivalent ("z", ",", " ") with its modifiers; Shift is added where the
// result would be one of the desktop's own shortcuts (Ctrl+Alt+T, Ctrl+Alt+L, Ctrl+Alt+Delete).
// An empty key gives no shortcut.
QKeySequence zarnMenuShortcut(const std::string& keyEquivalent, Qt::KeyboardModifiers modifiers);
