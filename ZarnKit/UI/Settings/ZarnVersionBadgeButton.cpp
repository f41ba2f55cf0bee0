/*
 * Paints a version capsule that acts as a button and opens a window-modal sheet with release
 * history and logs when clicked. The inner view draws and hit-tests the capsule, while the outer
 * widget lays it out beside an optional feedback chip. A click goes from the view's clicked signal
 * to present(), which hands the name, version, logger, palette and language to a new sheet. The
 * sheet deletes itself on closing, so the guarded pointer sheet_ tells whether one is open.
 */
#include "ZarnKit/UI/Settings/ZarnVersionBadgeButton.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionAndLogsView.hpp"

ZarnVersionBadgeView::ZarnVersionBadgeView(ZarnVersionBadge badge, QWidget* parent)
    : QAbstractButton(parent), badge_(std::move(badge)) {
    QFont font = ZarnFonts::monospaced(ZarnVersionBadge::fontPointSize, QFont::DemiBold);
    setFont(font);
    setText(QString::fromStdString(badge_.text()));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Padding counts on both sides and the sum is rounded up, so 47.3 pixels give 48 and the text is
// not clipped. The fixed size policy makes this hint the size a layout gives the view.
QSize ZarnVersionBadgeView::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 2 * ZarnVersionBadge::horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * ZarnVersionBadge::verticalPadding)));
}

void ZarnVersionBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), height() / 2.0, zarnQColor(ZarnVersionBadge::fillColor),
                                  zarnQColor(ZarnVersionBadge::borderColor));
    painter.setPen(zarnQColor(ZarnVersionBadge::textColor));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// A press in the corners of the rectangle, outside the round ends, does not count as a click.
bool ZarnVersionBadgeView::hitButton(const QPoint& position) const {
    return ZarnShapes::capsule(QRectF(rect())).contains(position);
}

// Members initialise in declaration order, and this list relies on it: appName_ and version_ are
// filled before logger_ and badge_ read them, because the parameters have been moved from by then.
ZarnVersionBadgeButton::ZarnVersionBadgeButton(std::string appName, ZarnAppVersion version,
                                               std::shared_ptr<ZarnAppLogger> logger, ZarnProductPalette palette,
                                               ZarnLanguage language, bool showBuild, bool showFeedbackButton,
                                               QWidget* parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)),
      logger_(logger ? std::move(logger) : ZarnAppLogger::shared(appName_)), palette_(palette), language_(language),
      badge_(new ZarnVersionBadgeView(ZarnVersionBadge{version_, showBuild})) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(badge_);
    // The build is named in the tooltip whether or not the capsule shows it.
    const std::string detail = version_.shortVersion + " (" + version_.buildNumber + ")";
    badge_->setToolTip(QString::fromStdString(
        zarnText("Version " + detail + " — Click to view Release History & Logs",
                 "Sürüm " + detail + " — Sürüm Geçmişi ve Logları görmek için tıklayın", language_)));
    badge_->setAccessibleName(badge_->text());
    connect(badge_, &QAbstractButton::clicked, this, [this] { present(); });
    if (showFeedbackButton) {
        feedback_ = new ZarnFeedbackButton(appName_, version_, ZarnFeedbackKind::feature, language_,
                                           ZarnFeedbackButtonStyle::compactIcon, std::nullopt);
        layout->addWidget(feedback_);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The sheet is a child of the window, not of this button, so it has to be deleted here. If it is
// already gone, the pointer is null and the delete does nothing.
ZarnVersionBadgeButton::~ZarnVersionBadgeButton() { delete sheet_.data(); }

bool ZarnVersionBadgeButton::isPresented() const { return sheet_ && sheet_->isVisible(); }

void ZarnVersionBadgeButton::present() {
    if (isPresented()) return;
    // A closed sheet may still be waiting for its deferred deletion; removing it now leaves one
    // sheet at most.
    delete sheet_.data();
    // A fresh view each time: the filter starts at "All" and the lists load as it appears.
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumSize(720, 560);
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> target(dialog);
    layout->addWidget(new ZarnVersionAndLogsView(appName_, version_, logger_, palette_, language_, {}, [target] {
        if (target) target->close();
    }));
    sheet_ = dialog;
    dialog->show();
}
