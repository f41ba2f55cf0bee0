/*
 * Lays out a one-row status footer and keeps it in step with the view model. The constructor
 * creates the widgets once, wires both buttons to the actions object, subscribes refresh() to the
 * nine model properties it reads, and then calls it once. refresh() works in one direction, from
 * model to widgets, and rereads everything on each call, so it doesn't matter which property
 * changed. The static helpers turn a loudness measurement, a doctor report and a time into the
 * text or colour that refresh() shows.
 */
#include "SorvikApp/Views/Window/SorvikStatusFooterBar.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewActions.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSpinner.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

// The status symbol in a colour of its own.
class FooterSymbol : public QWidget {
public:
    explicit FooterSymbol(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(14, 14); }
    void set(std::string name, QColor color) {
        name_ = std::move(name);
        color_ = color;
        update();
    }
    const std::string& name() const { return name_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 on each side leaves a 12 by 12 area inside the fixed 14 by 14 widget.
        ZarnSymbols::paint(painter, name_, QRectF(rect()).adjusted(1, 1, -1, -1), color_);
    }

private:
    std::string name_;
    QColor color_;
};

namespace {

// Writes a colour for use in a style sheet, with all four channels as integers from 0 to 255, so a
// fill at 0.16 opacity gets an alpha of about 40.
QString rgba(const QColor& color) {
    return QString("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

StudioLabelButton* footerButton(const char* symbol) {
    auto* button = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false});
    button->setSymbol(symbol);
    button->setLabelFont(ZarnFonts::system(11, QFont::DemiBold));
    return button;
}

} // namespace

// Only the leading word depends on the language; the measured values and the command name are
// shared by both texts.
std::string SorvikStatusFooterBar::readyLine(const LoudnessMeasurement& loudness, ZarnLanguage language) {
    const std::string values = loudness.formattedIntegrated() + " \u00B7 " + loudness.formattedTruePeak() + " \u00B7 CLI: sorvik";
    return zarnText("Ready \u2014 " + values, "Hazır \u2014 " + values, language);
}

// The order of the tests matters: a passed report is green whatever its severity, and severity
// only separates red from amber once the report has failed.
QColor SorvikStatusFooterBar::scoreColor(const SorvikComplianceDoctorReport& report) {
    if (report.passed) return zarnQColor(ZarnGlassTokens::success);
    if (report.overallSeverity == SorvikDoctorSeverity::critical) return zarnQColor(ZarnGlassTokens::danger);
    return zarnQColor(ZarnGlassTokens::warning);
}

// The moment is counted in milliseconds since the epoch, and QDateTime turns that into local time
// before the date is dropped.
QString SorvikStatusFooterBar::timeOfDay(std::chrono::system_clock::time_point moment) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(milliseconds).time();
    const QLocale locale = QLocale::system();
    // Starts from the locale's own short pattern so that its hour style and separators survive:
    // "HH:mm" becomes "HH:mm:ss", and "h:mm AP" becomes "h:mm:ss AP".
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The standard style shows seconds; the short one of many locales leaves them out.
    if (!format.contains('s')) format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(time, format);
}

SorvikStatusFooterBar::SorvikStatusFooterBar(SorvikStudioViewModel& model, SorvikStudioViewActions& actions, QColor accent,
                                             QWidget* parent)
    : QWidget(parent), model_(model), actions_(actions), accent_(accent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 7, 16, 7);
    layout->setSpacing(10);
    spinner_ = new StudioSpinner(12, zarnQColor(ZarnGlassTokens::textSecondary));
    symbol_ = new FooterSymbol;
    status_ = new InspectorElidedText(ZarnFonts::system(11.5, QFont::Medium), zarnQColor(ZarnGlassTokens::textSecondary));
    QColor stampColor = zarnQColor(ZarnGlassTokens::textSecondary);
    // Scales the token's own alpha instead of replacing it, so a colour that is already
    // translucent gets fainter still.
    stampColor.setAlphaF(stampColor.alphaF() * 0.75f);
    timestamp_ = InspectorParts::label(ZarnFonts::monospaced(10.5), stampColor);
    unsaved_ = new QLabel;
    unsaved_->setFont(ZarnFonts::system(10.5, QFont::Bold));
    QColor unsavedFill = zarnQColor(ZarnGlassTokens::danger);
    unsavedFill.setAlphaF(0.16f);
    unsaved_->setStyleSheet(QString("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 7px; }")
                                .arg(rgba(zarnQColor(ZarnGlassTokens::danger)), rgba(unsavedFill)));
    score_ = new QLabel;
    score_->setFont(ZarnFonts::monospaced(10.5, QFont::Bold));
    copy_ = footerButton("list.bullet.rectangle");
    doctor_ = footerButton("stethoscope");
    connect(copy_, &QAbstractButton::clicked, this, [this] { actions_.copyFFMetadataChapters(); });
    connect(doctor_, &QAbstractButton::clicked, this, [this] { actions_.runBroadcastComplianceDoctor(); });
    // The widgets were created without a parent; adding them to this layout makes them children of
    // the footer, which then owns them.
    layout->addWidget(spinner_);
    layout->addWidget(symbol_);
    layout->addWidget(status_);
    layout->addWidget(timestamp_);
    layout->addWidget(unsaved_);
    // The expanding spacer takes up spare width, which keeps the score and the buttons towards the
    // right edge.
    layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(score_);
    layout->addWidget(copy_);
    layout->addWidget(doctor_);

    // The callback ignores the value it is handed, because refresh() reads the current state of
    // every property itself. A new property read there needs its own line below, or the footer
    // won't follow its changes.
    const auto refreshOn = [this](auto& property) {
        connections_.connect(property.changed, [this](const auto&) { refresh(); });
    };
    refreshOn(model_.isRunningComplianceDoctor);
    refreshOn(model_.isBusy);
    refreshOn(model_.persistentStatusText);
    refreshOn(model_.persistentStatusIsError);
    refreshOn(model_.persistentStatusTimestamp);
    refreshOn(model_.masterLoudness);
    refreshOn(model_.complianceReport);
    refreshOn(model_.autosaveFailure);
    refreshOn(model_.language);
    refresh();
}

// Asks isHidden() and not isVisible(), because a child of a window not yet shown is never visible;
// this way the answer follows what refresh() chose even before the first show.
std::string SorvikStatusFooterBar::shownSymbol() const { return symbol_->isHidden() ? std::string() : symbol_->name(); }
QColor SorvikStatusFooterBar::symbolColor() const { return symbol_->color(); }

void SorvikStatusFooterBar::refresh() {
    const ZarnLanguage language = model_.language.get();
    // Either flag brings up the spinner, but only the doctor's own flag disables its button
    // further down. During another job the spinner turns while the doctor button stays enabled.
    const bool working = model_.isRunningComplianceDoctor.get() || model_.isBusy.get();
    spinner_->setVisible(working);
    symbol_->setVisible(!working);
    const bool isError = model_.persistentStatusIsError.get();
    // Set even while the spinner hides it, so the symbol is already right when the work ends.
    symbol_->set(isError ? "exclamationmark.triangle.fill" : "waveform.badge.checkmark",
                 isError ? zarnQColor(ZarnGlassTokens::danger) : accent_);

    const std::string& message = model_.persistentStatusText.get();
    // An empty message selects the ready line, so a new loudness measurement changes this text
    // only while no message is set.
    status_->setText(QString::fromStdString(message.empty() ? readyLine(model_.masterLoudness.get(), language) : message));
    const auto& stamp = model_.persistentStatusTimestamp.get();
    // The time depends only on its own optional value, not on whether a message is set; without
    // one the label is hidden and its old text stays unused.
    timestamp_->setVisible(stamp.has_value());
    if (stamp) timestamp_->setText(timeOfDay(*stamp));

    const auto& unsavedReason = model_.autosaveFailure.get();
    unsaved_->setVisible(unsavedReason.has_value());
    if (unsavedReason) {
        unsaved_->setText(QString::fromStdString(zarnText("Not saved", "Kaydedilmedi", language)));
        unsaved_->setToolTip(QString::fromStdString(
            zarnText("Autosave failed: " + *unsavedReason, "Otomatik kayıt başarısız: " + *unsavedReason, language)));
    }

    const auto& report = model_.complianceReport.get();
    score_->setVisible(report.has_value());
    if (report) {
        score_->setText(QString::number(report->complianceScore) + "/100");
        // The text colour depends on the report, so the style sheet is rebuilt along with the
        // score.
        score_->setStyleSheet(QString("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 7px; }")
                                  .arg(rgba(scoreColor(*report)), rgba(zarnQColor(ZarnGlassTokens::surface2))));
    }
    copy_->setText(QString::fromStdString(zarnText("Copy FFMeta", "FFMeta Kopyala", language)));
    const bool checking = model_.isRunningComplianceDoctor.get();
    doctor_->setText(QString::fromStdString(checking ? zarnText("Checking…", "Denetleniyor…", language)
                                                     : zarnText("Broadcast Doctor", "Yayın Doktoru", language)));
    doctor_->setEnabled(!checking);
}

void SorvikStatusFooterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The two factors multiply to an alpha of 0.051, a faint tint. Qt paints child widgets after
    // their parent, so it lies beneath the labels and buttons.
    painter.fillRect(rect(), zarnQColor(ZarnGlassTokens::surface1.withAlpha(0.06 * 0.85)));
}
