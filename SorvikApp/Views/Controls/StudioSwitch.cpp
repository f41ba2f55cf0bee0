/*
 * Implements a checkable button that draws itself as a capsule with a knob and an optional title.
 * A user's click reaches nextCheckState, which flips the state and reports it, while setOn changes
 * the same checked state silently. Geometry is shared: trackSize feeds the size hints, titleLines
 * and trackRect, and titleLines serves both heightForWidth and paintEvent, so the measured height
 * and the drawn text agree. A change to the spacing in one of them has to be carried into the
 * others.
 */
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {
double titleGap(StudioSwitch::Size size) { return size == StudioSwitch::Size::mini ? 6 : 12; }
// The inset also sets the knob's diameter: a mini knob is 14 - 2 * 1.5 = 11 across, a row knob 20
// - 2 * 2 = 16.
double knobInset(StudioSwitch::Size size) { return size == StudioSwitch::Size::mini ? 1.5 : 2; }
} // namespace

StudioSwitch::StudioSwitch(QColor tint, Size size, QWidget* parent)
    : QAbstractButton(parent), tint_(tint), size_(size), titleColor_(zarnQColor(ZarnGlassTokens::textPrimary)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    if (size_ == Size::mini) {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setFont(ZarnFonts::system(13));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Without this flag a layout would not ask heightForWidth, and a title wrapped onto a
        // second line would not get its height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

QSizeF StudioSwitch::trackSize(Size size) { return size == Size::mini ? QSizeF(24, 14) : QSizeF(34, 20); }

void StudioSwitch::setOn(bool on) {
    // The blocker holds back the button's own signals such as toggled. onToggled stays quiet for
    // another reason: it is called from nextCheckState, which setChecked does not go through.
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

void StudioSwitch::setTitle(const QString& title, const QFont& font, const QColor& color) {
    setText(title);
    setFont(font);
    titleColor_ = color;
    updateGeometry();
    update();
}

void StudioSwitch::nextCheckState() {
    // The base call flips the state first, so toggled has already fired and isChecked gives the
    // new state when onToggled runs.
    QAbstractButton::nextCheckState();
    if (onToggled) onToggled(isChecked());
}

QSize StudioSwitch::sizeHint() const {
    const QSizeF track = trackSize(size_);
    double width = track.width();
    double height = track.height();
    // A row counts the gap and the text height even without a title, a mini only with one.
    if (!text().isEmpty() || size_ == Size::row) {
        const QFontMetricsF metrics(font());
        width += metrics.horizontalAdvance(text()) + titleGap(size_);
        height = std::max(height, metrics.height());
    }
    // The row keeps a little air above and below its capsule.
    if (size_ == Size::row) height += 4;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize StudioSwitch::minimumSizeHint() const {
    if (size_ == Size::mini) return sizeHint();
    return QSize(int(trackSize(size_).width()) + 40, sizeHint().height());
}

bool StudioSwitch::hasHeightForWidth() const { return size_ == Size::row; }

int StudioSwitch::heightForWidth(int width) const {
    if (size_ == Size::mini) return sizeHint().height();
    // An empty title gives no lines but still counts as one, so the row keeps a normal height.
    const double lines = double(std::max<qsizetype>(1, titleLines(width).size()));
    const double title = lines * QFontMetricsF(font()).lineSpacing();
    // With a line spacing of 16, one line gives max(20, 16) + 4 = 24 and two lines give 32 + 4 =
    // 36.
    return int(std::ceil(std::max(trackSize(size_).height(), title))) + 4;
}

QStringList StudioSwitch::titleLines(double width) const {
    if (text().isEmpty()) return {};
    // As trackRect: the row leaves a pixel for the capsule's border.
    const double trackLeft = width - trackSize(size_).width() - (size_ == Size::row ? 1 : 0);
    // For a row 200 wide the capsule starts at 200 - 34 - 1 = 165, which leaves 165 - 12 = 153 for
    // the title. The floor of 1 keeps the width positive in a very narrow widget.
    const double room = std::max(1.0, trackLeft - titleGap(size_));
    const QFontMetricsF metrics(font());
    if (size_ == Size::mini) return {metrics.elidedText(text(), Qt::ElideRight, room)};
    // Where the row is short of room the title goes on to a second line, so its end (a target,
    // a unit) stays in sight; only a title longer than two lines is elided.
    QStringList lines;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        // The second line takes all the remaining text rather than its own wrapped part, so the
        // ellipsis shows that something was cut, and the loop ends there.
        if (lines.size() == 1) {
            lines << metrics.elidedText(text().mid(line.textStart()).trimmed(), Qt::ElideRight, room);
            break;
        }
        // Word wrapping does not break a single word wider than the room, so the first line may
        // need eliding too.
        lines << metrics.elidedText(text().mid(line.textStart(), line.textLength()).trimmed(), Qt::ElideRight, room);
    }
    layout.endLayout();
    return lines;
}

QRectF StudioSwitch::trackRect() const {
    const QSizeF track = trackSize(size_);
    // The row leaves a pixel for the capsule's border; an untitled mini is the capsule alone.
    double x = 0;
    if (size_ == Size::row) x = width() - track.width() - 1;
    else if (!text().isEmpty()) x = width() - track.width();
    return QRectF(QPointF(x, (height() - track.height()) / 2), track);
}

void StudioSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    if (!text().isEmpty()) {
        const QRectF title(0, 0, track.left() - titleGap(size_), height());
        painter.setFont(font());
        painter.setPen(isEnabled() ? titleColor_ : zarnQColor(ZarnGlassTokens::textMuted));
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeading, titleLines(width()).join(QLatin1Char('\n')));
    }
    // Set after the title is drawn, so the fade covers only the capsule and knob; a disabled title
    // has its muted colour instead.
    if (!isEnabled()) painter.setOpacity(0.45);
    painter.setPen(QPen(zarnQColor(ZarnGlassTokens::borderSubtle), 1));
    painter.setBrush(isChecked() ? tint_ : zarnQColor(ZarnGlassTokens::surface2));
    painter.drawPath(ZarnShapes::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)));
    const double inset = knobInset(size_);
    const double knob = track.height() - 2 * inset;
    // For a row capsule from 165 to 199, the 16-wide knob starts at 199 - 2 - 16 = 181 while on
    // and at 165 + 2 = 167 while off.
    const double knobX = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 210 : 245));
    painter.drawEllipse(QRectF(knobX, track.top() + inset, knob, knob));
}
