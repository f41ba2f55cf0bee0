/*
 * Wraps one of two buttons, a labelled pill or a small icon chip, in a fixed-size widget. The
 * style picks the button once, at construction, and both share the same tooltip, layout and click
 * handler. A click passes the stored application name, version, kind, language and optional base
 * URL to the feedback service.
 */
#include "ZarnKit/UI/Settings/ZarnFeedbackButton.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

constexpr const char* symbolName = "bubble.left.and.exclamationmark.bubble.right";

// The icon chip: the whole capsule reacts, and it never takes the keyboard focus.
class CompactChip : public QAbstractButton {
public:
    CompactChip() {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // A 10 point icon with 6.5 points at each side and 3 above and below: 23.5 x 16.5 with the
    // added half, cut to 23 x 16.
    QSize sizeHint() const override { return QSize(int(10 + 2 * 6.5 + 0.5), int(10 + 2 * 3 + 0.5)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the height as corner radius makes the ends full half circles.
        ZarnShapes::paintGlassSurface(painter, QRectF(rect()), height() / 2.0, zarnQColor(ZarnGlassTokens::surface2),
                                      zarnQColor(ZarnGlassTokens::borderSubtle));
        const double side = 10;
        ZarnSymbols::paint(painter, symbolName, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                           zarnQColor(ZarnGlassTokens::textSecondary));
    }
    // Clicks in the corners outside the rounded ends do not count, so the active area matches the
    // drawn shape.
    bool hitButton(const QPoint& position) const override {
        return ZarnShapes::capsule(QRectF(rect())).contains(position);
    }
};

} // namespace

ZarnFeedbackButton::ZarnFeedbackButton(std::string appName, ZarnAppVersion version, ZarnFeedbackKind kind,
                                       ZarnLanguage language, ZarnFeedbackButtonStyle style,
                                       std::optional<std::string> baseURL, QWidget* parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)), kind_(kind), language_(language),
      style_(style), baseURL_(std::move(baseURL)) {
    const QString tooltip = QString::fromStdString(zarnText("Listening to you — Report a bug or share an idea",
                                                            "Sizi dinliyoruz — Hata bildir veya fikir paylaş", language));
    if (style_ == ZarnFeedbackButtonStyle::labeledPill) {
        auto* pill = new ZarnButton(
            QString::fromStdString(zarnText("Send Feedback & Ideas", "Geri Bildirim & Fikir Gönder", language)),
            ZarnGlassButtonStyle{false});
        pill->setSymbol(symbolName);
        button_ = pill;
    } else {
        button_ = new CompactChip;
        // The chip has no text, so the tooltip also serves as its name for screen readers.
        button_->setAccessibleName(tooltip);
    }
    button_->setToolTip(tooltip);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the button to this widget's layout makes the widget its parent, which then deletes
    // it.
    layout->addWidget(button_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button_, &QAbstractButton::clicked, this, [this] { openFeedbackPage(); });
}

void ZarnFeedbackButton::openFeedbackPage() const {
    ZarnFeedbackService::openInBrowser(appName_, version_, kind_, language_, baseURL_);
}
