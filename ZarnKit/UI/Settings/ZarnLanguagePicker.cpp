/*
 * Offers the languages in a combo box and keeps its rows in step with the stored preference. A
 * language set by the host and a choice by the user both end in rebuild(), which refills the rows
 * and works out the current one from state_ and language_. A choice goes through state_, which is
 * handed a callback that stores the language before it tells the host.
 */
#include "ZarnKit/UI/Settings/ZarnLanguagePicker.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguageLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Rows carry "system" or a language code.
constexpr int systemRow = 0;

} // namespace

ZarnLanguagePicker::ZarnLanguagePicker(std::optional<std::string> title, ZarnLanguage language, bool showTitle,
                                       std::function<void(ZarnLanguage)> onSelect, QWidget* parent)
    : QWidget(parent), title_(title ? *title : zarnText("Language", "Dil", language)), language_(language),
      showTitle_(showTitle), onSelect_(std::move(onSelect)), combo_(new QComboBox) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The label takes the place of the width limits and the leading stretch. Without it, this
    // stretch and the one added after the combo box keep the box in the middle.
    if (showTitle_) {
        label_ = new QLabel(qt(title_));
        label_->setFont(ZarnFonts::system(13));
        label_->setStyleSheet("color: " + zarnCssColor(ZarnGlassTokens::textPrimary) + ";");
        layout->addWidget(label_);
    } else {
        combo_->setMinimumWidth(190);
        combo_->setMaximumWidth(260);
        layout->addStretch();
    }
    combo_->setFont(ZarnFonts::system(13));
    combo_->setStyleSheet("QComboBox { color: " + zarnCssColor(ZarnGlassTokens::textPrimary) +
                          "; background: " + zarnCssColor(ZarnGlassTokens::surface2) + "; border: 1px solid " +
                          zarnCssColor(ZarnGlassTokens::borderSubtle) + "; border-radius: 7px; padding: 4px 10px; }" + ZarnKitViewParts::pickerPopupStyleSheet());
    combo_->setAccessibleName(qt(title_));
    layout->addWidget(combo_);
    if (!showTitle_) layout->addStretch();
    // `activated` also fires for the row already chosen, so a repeated choice is applied again.
    connect(combo_, &QComboBox::activated, this, [this](int index) { choose(index); });
    rebuild();
}

void ZarnLanguagePicker::setLanguage(ZarnLanguage language) {
    language_ = language;
    rebuild();
}

// Refills everything rather than only moving the selection, because the system entry's title and
// the layout direction depend on language_.
void ZarnLanguagePicker::rebuild() {
    zarnContentLayoutDirection(*this, language_);
    // Clearing and refilling move the current index several times. The blocker lasts to the end of
    // the function and keeps those steps from listeners attached through comboBox().
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    combo_->addItem(qt(ZarnLanguagePickerState::systemEntryTitle(language_)), QStringLiteral("system"));
    // The separator takes index 1, so the languages start at index 2 and the system entry stays at
    // systemRow.
    combo_->insertSeparator(1);
    for (const ZarnLanguage entry : ZarnLanguage::sortedCases()) {
        const std::string_view code = entry.code();
        combo_->addItem(qt(entry.displayName()), QString::fromUtf8(code.data(), qsizetype(code.size())));
    }
    const ZarnLanguageSelection selection = state_.selection(language_);
    if (selection.isSystem()) {
        combo_->setCurrentIndex(systemRow);
    } else {
        const std::string_view code = selection.explicitValue()->code();
        // The row is looked up by its code, not by position, so the sort order does not matter.
        // findData() gives -1 for a code that is not listed, which leaves no row chosen.
        combo_->setCurrentIndex(combo_->findData(QString::fromUtf8(code.data(), qsizetype(code.size()))));
    }
}

// The row's data is read first, because rebuild() clears the rows. Data that is not a known
// language code applies nothing, and the rebuild then puts the selection back to the one in force.
void ZarnLanguagePicker::choose(int index) {
    const QString code = combo_->itemData(index).toString();
    const auto onSelect = [this](ZarnLanguage chosen) {
        language_ = chosen;
        if (onSelect_) onSelect_(chosen);
    };
    if (index == systemRow) {
        state_.applySystem(onSelect);
    } else if (auto language = ZarnLanguage::fromRawValue(code.toStdString())) {
        state_.applyLanguage(*language, onSelect);
    }
    rebuild();
}

void ZarnLanguagePicker::showEvent(QShowEvent* event) {
    // A preference changed elsewhere while the picker was hidden shows when it comes back.
    if (state_.syncFromDefaults()) rebuild();
    QWidget::showEvent(event);
}
