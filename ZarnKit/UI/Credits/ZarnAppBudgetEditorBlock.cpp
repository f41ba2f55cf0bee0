/*
 * Builds the collapsible editor for spending caps and keeps its widgets in step with two shared
 * objects: the credits store, which supplies the current budget and the saving flag, and a UI
 * state created here, which holds the typed text, the open flag and the messages. User input goes
 * to the state, never straight to another widget. A change signal from either object runs one full
 * refresh, which copies their values back into the widgets. The constructor must create every
 * widget and subscribe before its first refresh, and the destructor ends both subscriptions.
 */
#include "ZarnKit/UI/Credits/ZarnAppBudgetEditorBlock.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassInputField.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using ZarnCreditsViewParts::qt;
using ZarnKitViewParts::label;

// The parameter is moved into store_, so the body must use store_; the parameter is null by then.
// Captions are translated once here, in the language given.
ZarnAppBudgetEditorBlock::ZarnAppBudgetEditorBlock(std::shared_ptr<ZarnCreditsViewStore> store, ZarnLanguage language,
                                                   QWidget* parent)
    : QWidget(parent), store_(std::move(store)), state_(ZarnBudgetEditorUIState::create()), language_(language) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    header_ = new ZarnCreditsViewParts::PlainRowButton;
    header_->setObjectName("capsHeader");
    header_->row()->setSpacing(6);
    chevron_ = new QLabel;
    chevron_->setFixedSize(10, 10);
    header_->add(chevron_);
    header_->add(label(t("App Spending Caps", "Uygulama Harcama Limitleri"), ZarnFonts::system(11.5, QFont::DemiBold),
                       ZarnGlassTokens::textPrimary));
    header_->addStretch();
    action_ = label("", ZarnFonts::system(11, QFont::Medium), ZarnGlassTokens::textSecondary);
    header_->add(action_);
    stack->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, [this] { state_->toggleExpanded(*store_); });

    openPart_ = new ZarnKitViewParts::FilledPanel(zarnQColor(ZarnGlassTokens::surface1), 10,
                                                  zarnQColor(ZarnGlassTokens::borderSubtle));
    auto* open = new QVBoxLayout(openPart_);
    open->setContentsMargins(10, 10, 10, 10);
    open->setSpacing(8);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    // Builds one captioned column and returns its input. Both columns get stretch 1, so they share
    // the width equally.
    auto field = [&](const char* en, const char* tr, const char* name) {
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        column->addWidget(label(t(en, tr), ZarnFonts::system(10.5, QFont::Medium), ZarnGlassTokens::textSecondary));
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(qt(t("Unlimited", "Limitsiz")));
        zarnGlassInputField(edit, 8, 8, 5);
        column->addWidget(edit);
        fields->addLayout(column, 1);
        return edit;
    };
    daily_ = field("Daily Cap (cr)", "Günlük Limit (kr)", "dailyCap");
    monthly_ = field("Monthly Cap (cr)", "Aylık Limit (kr)", "monthlyCap");
    // The columns were filled while this layout had no parent; adding it here makes openPart_ the
    // owner of their labels and inputs.
    open->addLayout(fields);
    // textEdited fires for user edits but not for setText, so text written by sync() isn't
    // reported back to the state as input.
    connect(daily_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setDailyLimitText(text.toStdString()); });
    connect(monthly_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setMonthlyLimitText(text.toStdString()); });
    // Return only ends the edit; saving is the button's.
    for (QLineEdit* edit : {daily_, monthly_}) connect(edit, &QLineEdit::returnPressed, edit, &QWidget::clearFocus);

    message_ = label("", ZarnFonts::system(11), ZarnGlassTokens::danger, true);
    message_->setObjectName("capsMessage");
    open->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    spinner_ = new ZarnCreditsViewParts::Spinner(12);
    buttons->addWidget(spinner_);
    save_ = new ZarnButton(qt(t("Save Caps", "Limitleri Kaydet")), ZarnPrimaryButtonStyle{});
    save_->setObjectName("saveCaps");
    buttons->addWidget(save_);
    clear_ = new ZarnButton(qt(t("Clear", "Kaldır")), ZarnGlassButtonStyle{false});
    clear_->setObjectName("clearCaps");
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    open->addLayout(buttons);
    stack->addWidget(openPart_);
    // The fields aren't read here: the state already has their text from the textEdited handlers.
    connect(save_, &QAbstractButton::clicked, this, [this] { state_->saveCaps(store_, language_); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { state_->clearCaps(store_, language_); });

    // Both handlers capture this, so their ids are kept for the destructor.
    storeConnection_ = store_->changed.connect([this] { sync(); });
    stateConnection_ = state_->changed.connect([this] { sync(); });
    sync();
}

// The store and the state are shared and can outlive this widget; a handler left connected would
// then call sync() on a destroyed object.
ZarnAppBudgetEditorBlock::~ZarnAppBudgetEditorBlock() {
    store_->changed.disconnect(storeConnection_);
    state_->changed.disconnect(stateConnection_);
}

std::string ZarnAppBudgetEditorBlock::t(const char* en, const char* tr) const { return zarnText(en, tr, language_); }

void ZarnAppBudgetEditorBlock::sync() {
    const bool expanded = state_->isExpanded();
    chevron_->setPixmap(QPixmap::fromImage(ZarnSymbols::image(expanded ? "chevron.down" : "chevron.right", 10,
                                                              zarnQColor(ZarnGlassTokens::textSecondary))));
    action_->setText(qt(expanded ? t("Hide", "Gizle") : t("Edit", "Düzenle")));
    // Closing only hides the panel, so the inputs and their text survive until it is opened again.
    openPart_->setVisible(expanded);

    // Set only when different, so typing keeps its cursor.
    if (daily_->text().toStdString() != state_->dailyLimitText()) daily_->setText(qt(state_->dailyLimitText()));
    if (monthly_->text().toStdString() != state_->monthlyLimitText())
        monthly_->setText(qt(state_->monthlyLimitText()));

    QPalette palette = message_->palette();
    // An error takes precedence over a saved notice. With neither, the old text stays in the
    // label, but the label is hidden below.
    if (state_->validationError()) {
        palette.setColor(QPalette::WindowText, zarnQColor(ZarnGlassTokens::danger));
        message_->setText(qt(*state_->validationError()));
    } else if (state_->savedNotice()) {
        palette.setColor(QPalette::WindowText, zarnQColor(ZarnGlassTokens::success));
        message_->setText(qt(*state_->savedNotice()));
    }
    message_->setPalette(palette);
    message_->setVisible(state_->validationError() || state_->savedNotice());

    // Both buttons are disabled during a save, so neither can start a second request; the fields
    // stay editable.
    const bool saving = store_->isSavingBudget();
    spinner_->setVisible(saving);
    save_->setEnabled(!saving);
    const auto budget = store_->currentAppBudget();
    // Visibility follows the store's budget, not the typed text: typing 50 with no cap set leaves
    // Clear hidden.
    clear_->setVisible(budget && budget->hasAnyLimit());
    clear_->setEnabled(!saving);
}
