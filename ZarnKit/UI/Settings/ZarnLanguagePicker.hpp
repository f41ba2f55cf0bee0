#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "ZarnKit/Design/ZarnLanguagePickerState.hpp"

class QComboBox;
class QLabel;

// A pop-up chooser of the interface language for settings forms: the system language first,
// a divider, then every language by English name. A choice is applied to the kit and handed to
// `onSelect`, also when it repeats the one in force. Laid out in the language's direction.
class ZarnLanguagePicker : public QWidget {
public:
    // A missing title is "Language" / "Dil" in `language`. Without the title shown the picker
    // is 190 to 260 points wide.
    ZarnLanguagePicker(std::optional<std::string> title, ZarnLanguage language, bool showTitle,
                       std::function<void(ZarnLanguage)> onSelect, QWidget* parent = nullptr);

    // The host's language after it changed (the picker also follows its own choices).
    void setLanguage(ZarnLanguage language);
    ZarnLanguage language() const noexcept { return language_; }
    const std::string& title() const noexcept { return title_; }
    bool isFollowingSystem() const noexcept { return state_.isFollowingSystem(); }
    QComboBox* comboBox() const noexcept { return combo_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void choose(int index);

    std::string title_;
    ZarnLanguage language_;
    bool showTitle_;
    std::function<void(ZarnLanguage)> onSelect_;
    ZarnLanguagePickerState state_;
    QLabel* label_ = nullptr;
    QComboBox* combo_;
};
