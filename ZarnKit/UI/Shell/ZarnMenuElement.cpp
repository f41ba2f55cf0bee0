/*
 * Builds menu descriptions and turns key equivalents into Qt shortcuts. The basic factories store
 * their closures in a variant without calling them, so titles, flags and submenu entries are
 * evaluated later by whoever reads the value. The language submenu is composed from those same
 * factories.
 */
#include "ZarnKit/UI/Shell/ZarnMenuElement.hpp"

#include <QList>
#include <QString>

#include "ZarnKit/Design/ZarnLanguagePickerState.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

ZarnMenuElement ZarnMenuElement::item(TitleClosure title, std::string keyEquivalent, Qt::KeyboardModifiers modifiers,
                                      FlagClosure isEnabled, FlagClosure isHidden, bool skipWhenEditingText,
                                      Action action) {
    return ZarnMenuElement(Item{std::move(title), std::move(keyEquivalent), modifiers, std::move(isEnabled),
                                std::move(isHidden), skipWhenEditingText, std::move(action)});
}

ZarnMenuElement ZarnMenuElement::divider(FlagClosure isHidden) {
    return ZarnMenuElement(Divider{std::move(isHidden)});
}

ZarnMenuElement ZarnMenuElement::submenu(TitleClosure title, std::function<std::vector<ZarnMenuElement>()> items) {
    return ZarnMenuElement(Submenu{std::move(title), std::move(items)});
}


ZarnMenuElement ZarnMenuElement::languageSubmenu(std::function<ZarnLanguage()> current,
                                                 std::function<void(ZarnLanguage)> onSelect) {
    auto title = [current] { return zarnText("Language", "Dil", current()); };
    auto items = [current, onSelect] {
        const ZarnLanguage language = current();
        // Following the system takes the check mark alone: with Turkish resolved from the system,
        // the system entry is marked and the Turkish entry is not, although it is the current
        // language.
        const bool followsSystem = ZarnLanguagePickerState::storedPreferenceFollowsSystem();
        std::vector<ZarnMenuElement> elements;
        const std::string systemTitle =
            std::string(followsSystem ? "✓ " : "") + ZarnLanguagePickerState::systemEntryTitle(language);
        // The title is fixed text with the mark already in it, so the mark moves only when this
        // list is produced again. With an empty key the Ctrl modifier has no effect, as
        // zarnMenuShortcut then returns no shortcut.
        elements.push_back(item([systemTitle] { return systemTitle; }, "", Qt::ControlModifier, {}, {}, false,
                                [onSelect] {
                                    // The system language is resolved inside the callback, not
                                    // when the menu was built.
                                    ZarnLanguage::applyFollowSystem(
                                        [onSelect] { onSelect(ZarnLanguage::systemResolved()); });
                                }));
        elements.push_back(divider({}));
        for (const ZarnLanguage entry : ZarnLanguage::sortedCases()) {
            const std::string entryTitle =
                std::string(!followsSystem && entry == language ? "✓ " : "") + entry.displayName();
            elements.push_back(item([entryTitle] { return entryTitle; }, "", Qt::ControlModifier, {}, {}, false,
                                    [entry, onSelect] {
                                        ZarnLanguage::setCurrent(entry);
                                        onSelect(entry);
                                    }));
        }
        return elements;
    };
    return submenu(std::move(title), std::move(items));
}

QKeySequence zarnMenuShortcut(const std::string& keyEquivalent, Qt::KeyboardModifiers modifiers) {
    if (keyEquivalent.empty()) return {};
    const QString text = QString::fromStdString(keyEquivalent);
    // Only the first code point counts, so "zx" acts like "z"; going through UCS-4 keeps a
    // surrogate pair whole.
    const char32_t character = text.toUcs4().value(0);
    int key = 0;
    switch (character) {
    case U'\r': case U'\n': key = Qt::Key_Return; break;
    case U'\t': key = Qt::Key_Tab; break;
    case U'\x1b': key = Qt::Key_Escape; break;
    case U'\b': key = Qt::Key_Backspace; break;
    case U'\x7f': key = Qt::Key_Delete; break;
    // Qt's codes for Latin letters are those of the capitals: "z" becomes 0x5A, which is
    // Qt::Key_Z, while "," stays as it is.
    default: key = int(QChar::toUpper(char32_t(character))); break;
    }
    // The mask ignores other flags such as the keypad one. A shortcut that already has Shift does
    // not match and passes unchanged.
    const bool desktopClash = (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) ==
                                  (Qt::ControlModifier | Qt::AltModifier) &&
                              (key == Qt::Key_T || key == Qt::Key_L || key == Qt::Key_Delete);
    if (desktopClash) modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}
