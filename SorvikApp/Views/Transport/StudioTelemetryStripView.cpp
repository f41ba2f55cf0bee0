/*
 * Paints a stereo level meter and the strip around it from model values, keeping what changes
 * rarely apart from what changes with every meter tick. The meter stores its well and one
 * full-width level bar as images and only copies them per frame; the strip stores its picture
 * under a key and draws the loudness value over it. Model signals end in refreshMeters() or
 * update(), and painting then reads the model afresh. drawStrip() sets the pill and value
 * rectangles that the tooltip, the partial repaint and the value drawing read later, so they are
 * empty until the first paint. Only the zoom is written back.
 */
#include "SorvikApp/Views/Transport/StudioTelemetryStripView.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "SorvikApp/Views/Transport/TelemetryReadouts.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

QColor token(const ZarnColor& color) { return zarnQColor(color); }

// Draws a text at x, vertically centred on `middle`; answers its width.
double drawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x, double middle) {
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // Qt places text by its baseline, so half of ascent minus descent moves it down from the
    // middle: with ascent 10 and descent 3 the baseline lies 3.5 below, and the 13 high line spans
    // 6.5 to each side.
    painter.drawText(QPointF(x, middle + (metrics.ascent() - metrics.descent()) / 2), text);
    return metrics.horizontalAdvance(text);
}

} // namespace

StereoVUMeterView::StereoVUMeterView(QWidget* parent) : QWidget(parent) {}

void StereoVUMeterView::setLevels(double leftPeakDB, double rightPeakDB, bool isClipping) {
    // Ticks that bring the same three values end here without a repaint. The comparison is exact,
    // so even a tiny change of level repaints.
    if (leftPeakDB == left_ && rightPeakDB == right_ && isClipping == clipping_) return;
    left_ = leftPeakDB;
    right_ = rightPeakDB;
    clipping_ = isClipping;
    update();
}

void StereoVUMeterView::showMeters(const AudioMeterSnapshot& meters, bool isRecording) {
    // While recording both bars show the microphone's input peak.
    setLevels(isRecording ? meters.inputPeakDB : meters.leftPeakDB,
              isRecording ? meters.inputPeakDB : meters.rightPeakDB, meters.isClipping);
}

namespace {

// The track starts 23 from the left: the letter begins at 8, 10 are reserved for it and 5 separate
// it from the bar. With 8 kept free at the right, a meter 170 wide has 170 - 8 - 23 = 139 for the
// track.
constexpr double meterBarLeft = 8 + 10 + 5;

double meterRowMiddle(int row, int height) {
    // Margins of 5 above and below and a gap of 4 are taken off before the rest is halved. At
    // height 34 each row is 10 high, with the middles at 10 and 24.
    const double rowHeight = (height - 10 - 4) / 2.0;
    return 5 + rowHeight / 2 + row * (rowHeight + 4);
}

} // namespace

void StereoVUMeterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An empty image is the sign for paintEvent() to rebuild both layers at the new size; nothing
    // is drawn here, so several resizes before one paint cost one rebuild.
    well_ = QImage();
}

void StereoVUMeterView::paintLayers() {
    const qreal ratio = devicePixelRatioF();
    // The images are sized in device pixels, rounded up, while the drawing below stays in logical
    // units: 170 by 34 at a ratio of 1.5 gives 255 by 51 pixels. The minimum of 1 matters at zero
    // size, since a QImage without pixels is null and cannot be painted on.
    const QSize pixels(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    well_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    well_.setDevicePixelRatio(ratio);
    well_.fill(Qt::transparent);
    // Remembers which border colour is baked into the well, so that paintEvent() can tell when the
    // clipping state has moved on.
    wellClipping_ = clipping_;
    QPainter painter(&well_);
    painter.setRenderHint(QPainter::Antialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), 8, zarnQColor(ZarnColor::black(0.28)),
                                  token(clipping_ ? ZarnGlassTokens::danger : ZarnGlassTokens::borderSubtle));
    const QFont label = ZarnFonts::monospaced(9, QFont::Bold);
    // The same width is computed again in paintEvent(). The two must agree, or a full level would
    // end short of its track or run past it.
    const double barWidth = std::max(1.0, width() - 8 - meterBarLeft);
    for (int row = 0; row < 2; ++row) {
        const double middle = meterRowMiddle(row, height());
        drawText(painter, row == 0 ? "L" : "R", label, token(ZarnGlassTokens::textMuted), 8, middle);
        painter.fillPath(ZarnShapes::continuousRoundedRect(QRectF(meterBarLeft, middle - 3, barWidth, 6), 2.5),
                         zarnQColor(ZarnColor::white(0.08)));
    }
    painter.end();

    // The gradient spans the level, not the track: each level squeezes this whole bar.
    levelBar_ = QImage(QSize(std::max(1, int(std::ceil(barWidth * ratio))), std::max(1, int(std::ceil(6 * ratio)))),
                       QImage::Format_ARGB32_Premultiplied);
    levelBar_.setDevicePixelRatio(ratio);
    levelBar_.fill(Qt::transparent);
    QPainter bar(&levelBar_);
    bar.setRenderHint(QPainter::Antialiasing);
    // The colour stops cover the full bar width, so even a short level runs from green to red once
    // it is squeezed: at half level the whole gradient fits into half the track.
    QLinearGradient gradient(0, 0, barWidth, 0);
    gradient.setColorAt(0, token(ZarnGlassTokens::success));
    gradient.setColorAt(0.5, token(ZarnGlassTokens::warning));
    gradient.setColorAt(1, token(ZarnGlassTokens::danger));
    bar.fillPath(ZarnShapes::continuousRoundedRect(QRectF(0, 0, barWidth, 6), 2.5), gradient);
}

void StereoVUMeterView::paintEvent(QPaintEvent*) {
    // Clipping is the only level state that forces a rebuild, because the border belongs to the
    // well. A change of the peaks alone reuses both images.
    if (well_.isNull() || wellClipping_ != clipping_) paintLayers();
    QPainter painter(this);
    // The level bar is scaled to a fractional width, and smooth scaling lets a small change of
    // level show as less than a whole pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), well_);
    const double barWidth = std::max(1.0, width() - 8 - meterBarLeft);
    for (int row = 0; row < 2; ++row) {
        const double fraction = TelemetryReadouts::levelFraction(row == 0 ? left_ : right_);
        // The fraction lies in 0 ... 1, so the bar cannot leave its track. At -30 dB it is 0.5,
        // which on a 139 wide track draws 69.5. A level at or below -60 dB gives 0 and is skipped
        // on the next line.
        const double levelWidth = fraction * barWidth;
        if (!(levelWidth > 0)) continue;
        painter.drawImage(QRectF(meterBarLeft, meterRowMiddle(row, height()) - 3, levelWidth, 6), levelBar_);
    }
}

// The bold monospaced 11.5 font appears here, in loudnessTextWidth() and in drawStrip(). All three
// must stay the same, because the value is measured and given room with one and drawn with
// another.
StudioTelemetryStripView::StudioTelemetryStripView(SorvikStudioViewModel& model, QColor accent, QWidget* parent)
    : QWidget(parent), model_(model), accent_(accent), loudnessGlyphs_(ZarnFonts::monospaced(11.5, QFont::Bold)) {
    ensureStudioSymbols();
    const QFontMetricsF valueMetrics(ZarnFonts::monospaced(11.5, QFont::Bold));
    loudnessBaseline_ = (valueMetrics.ascent() - valueMetrics.descent()) / 2;
    meter_ = new StereoVUMeterView(this);
    zoom_ = new StudioValueSlider(this);
    zoom_->setRange(25, 360);
    zoom_->setTint(accent_);
    zoom_->setKnobDiameter(13);
    // The first value is set before the callback is attached, so building the strip cannot write
    // the zoom back to the model.
    zoom_->setValue(model_.zoomPixelsPerSecond.get());
    zoom_->onValueChanged = [this](double value) { model_.zoomPixelsPerSecond.set(value); };
    // Both children must exist by now: this call uses the meter, and later paints and resizes use
    // the slider's geometry without a null check.
    refreshMeters();
    relabel();
    const auto repaint = [this](const auto&) { update(); };
    // The meters and the recording state go through refreshMeters(), which repaints only what
    // changed. The signals joined to repaint below can alter the tag, the peak, the rate or the
    // track count, and so mark the whole strip.
    connections_.connect(model_.meters.changed, [this](const auto&) { refreshMeters(); });
    connections_.connect(model_.isRecording.changed, [this](const auto&) { refreshMeters(); });
    connections_.connect(model_.isPlaying.changed, repaint);
    connections_.connect(model_.masterLoudness.changed, repaint);
    connections_.connect(model_.project.changed, repaint);
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
    // A zoom changed elsewhere moves the slider too, and the repaint renews the readout, which
    // belongs to the strip and not to the slider.
    connections_.connect(model_.zoomPixelsPerSecond.changed, [this](double zoom) {
        zoom_->setValue(zoom);
        update();
    });
}

void StudioTelemetryStripView::refreshMeters() {
    meter_->showMeters(model_.meters.get(), model_.isRecording.get());
    // The pill shows the live loudness while playing; repaint only when its text changes.
    if (!model_.isPlaying.get()) return;
    // Compares the text due now with the one noted at the last paint. Momentary values of -14.21
    // and -14.23 both read "-14.2 LUFS" and cause no repaint. The rectangle grows by 1 on each
    // side to cover antialiased glyph edges.
    if (shownLoudnessText() != shownLoudness_) update(loudnessValue_.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// No text is stored for a language: the track count and the tooltip are made when needed, and the
// language is part of the paint key, so a repaint is enough.
void StudioTelemetryStripView::relabel() { update(); }

bool StudioTelemetryStripView::event(QEvent* event) {
    // The tooltip belongs to the loudness pill only.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The pill rectangle dates from the last time the strip's picture was drawn; before that
        // it is empty and contains no point.
        if (loudnessPill_.contains(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               QString::fromStdString(zarnText("ITU-R BS.1770 K-Weighted Loudness & 4x True Peak",
                                                               "ITU-R BS.1770 K-Ağırlıklı Ses Yüksekliği ve 4x Gerçek Tepe",
                                                               model_.language.get())),
                               this);
        } else {
            QToolTip::hideText();
            // Ignoring the event tells Qt that no tooltip was shown at this point, although the
            // function returns true.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void StudioTelemetryStripView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void StudioTelemetryStripView::place() {
    // The meter gets 7 free above and below, so a strip 48 high leaves it 34.
    const int contentHeight = height() - 14;
    meter_->setGeometry(14, 7, 170, contentHeight);
    // Right side: minus symbol, slider, plus symbol, readout (56 wide).
    const int readoutLeft = width() - 14 - 56;
    // Counted from the right edge: gap 6, plus symbol 11, gap 6, slider 120. At width 900 the
    // readout starts at 830 and the slider at 687. drawStrip() places both symbols from the
    // slider's left edge with the same 6, 11 and 120, so those numbers must change together.
    const int sliderLeft = readoutLeft - 6 - 11 - 6 - 120;
    zoom_->setGeometry(sliderLeft, (height() - zoom_->sizeHint().height()) / 2, 120, zoom_->sizeHint().height());
}

QString StudioTelemetryStripView::shownLoudnessText() const {
    const double lufs =
        TelemetryReadouts::displayedLoudness(model_.isPlaying.get(), model_.meters.get(), model_.masterLoudness.get());
    // NaN never equals itself, so without the second test a NaN loudness would be formatted again
    // on every call.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // Formatting runs only when the number differs from the last one. The tick and the repaint
    // that follows it both ask, and the second finds the text ready. The members are mutable so
    // that this const method can keep them.
    if (!loudnessShownFor_ || !same(*loudnessShownFor_, lufs)) {
        loudnessShownText_ = QString::fromStdString(TelemetryReadouts::loudnessText(lufs));
        loudnessShownFor_ = lufs;
    }
    return loudnessShownText_;
}

double StudioTelemetryStripView::loudnessTextWidth(const QString& text) {
    // Laying a text out to measure it costs more than drawing it; while playing, the value
    // changes with every tick, and takes few distinct texts.
    if (const auto known = loudnessWidths_.constFind(text); known != loudnessWidths_.constEnd()) return *known;
    // Keeps the table bounded over a long session. Dropping everything is harmless: each width is
    // measured again when its text next appears.
    if (loudnessWidths_.size() > 512) loudnessWidths_.clear();
    return loudnessWidths_[text] = QFontMetricsF(ZarnFonts::monospaced(11.5, QFont::Bold)).horizontalAdvance(text);
}

void StudioTelemetryStripView::paintEvent(QPaintEvent* event) {
    // The meter and the zoom slider repaint the strip beneath them up to 60 times a second:
    // the strip's own drawing is kept until one of its texts changes, all but the live
    // loudness, which is drawn over it where the repaint reaches.
    const bool playing = model_.isPlaying.get();
    const LoudnessMeasurement& master = model_.masterLoudness.get();
    const SorvikProject& project = model_.project.get();
    const QString value = shownLoudnessText();
    // Only the width of the live value goes into the key, not its text. "-14.2" turning into
    // "-14.3" keeps the picture, while a wider text draws it again, because the parts right of the
    // value have to move.
    const double valueWidth = loudnessTextWidth(value);
    // The values the texts are made of, exactly: formatting them all for every meter tick would
    // cost more than the copy the key saves.
    const auto exact = [](double value) { return QString::number(value, 'g', 17); };
    // Whatever drawStrip() reads from the model or the slider has to be reflected here; a new
    // input left out would leave an old picture on screen. The separator keeps neighbouring fields
    // apart: without it "1","12" and "11","2" would give the same key.
    const QString key = QStringList{QString::number(int(playing)),
                                    exact(valueWidth),
                                    exact(master.truePeakDBTP),
                                    exact(project.sampleRate),
                                    QString::number(project.tracks.size()),
                                    QString::number(int(model_.language.get().value())),
                                    exact(model_.zoomPixelsPerSecond.get()),
                                    QString::number(zoom_->geometry().left())}.join(QChar(0x1F));
    // Must come before the value is drawn: a fresh picture moves loudnessValue_ and would also
    // cover a value painted earlier. When the picture is reused, the rectangle from its last
    // drawing still holds.
    paintCache_.paint(*this, *event, key, [&](QPainter& painter) { drawStrip(painter, valueWidth); });
    shownLoudness_ = value;
    // A repaint caused by the meter or the slider usually misses the value, and then ends here
    // without drawing any text.
    if (!event->region().intersects(loudnessValue_.toAlignedRect())) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(token(ZarnGlassTokens::textPrimary));
    loudnessGlyphs_.draw(painter, QPointF(loudnessValue_.left(), loudnessValue_.center().y() + loudnessBaseline_), value);
}

void StudioTelemetryStripView::drawStrip(QPainter& painter, double valueWidth) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), zarnQColor(ZarnColor::black(0.22)));
    const double middle = height() / 2.0;
    const bool playing = model_.isPlaying.get();
    const LoudnessMeasurement& master = model_.masterLoudness.get();

    // The loudness pill; its value is drawn over the kept picture.
    const QFont tagFont = ZarnFonts::monospaced(9.5, QFont::Bold);
    const QFont valueFont = ZarnFonts::monospaced(11.5, QFont::Bold);
    const QFont peakFont = ZarnFonts::monospaced(10.5, QFont::Medium);
    const QString tag = QString::fromStdString(TelemetryReadouts::loudnessTag(playing));
    const QString peak = QString::fromStdString("TP " + master.formattedTruePeak());
    // The extra 10 is 5 of padding on each side of the tag, matched by cursor + 5 where it is
    // drawn.
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 10;
    // Follows the drawing order from left to right: margin, tag, gap, value, gap, divider of 1,
    // gap, peak, margin. The cursor steps below repeat these amounts, so a changed gap must change
    // in both places.
    const double pillWidth = 10 + tagWidth + 8 + valueWidth + 8 + 1 + 8 + QFontMetricsF(peakFont).horizontalAdvance(peak) + 10;
    const double pillHeight = 26;
    // Clears the meter, which takes 170 after a margin of 14, and adds a gap of 14, so the pill
    // starts at 198.
    double x = 14 + 170 + 14;
    const double previousWidth = loudnessPill_.width();
    loudnessPill_ = QRectF(x, middle - pillHeight / 2, pillWidth, pillHeight);
    // A wider pill moves the format pill: the next frame repaints the whole strip.
    if (previousWidth > 0 && pillWidth != previousWidth) QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    ZarnShapes::paintGlassSurface(painter, loudnessPill_, 8, token(ZarnGlassTokens::surface1),
                                  token(ZarnGlassTokens::borderSubtle));
    double cursor = x + 10;
    QColor tagFill = accent_;
    tagFill.setAlphaF(0.18f);
    painter.fillPath(ZarnShapes::continuousRoundedRect(QRectF(cursor, middle - 8, tagWidth, 16), 4), tagFill);
    drawText(painter, tag, tagFont, accent_, cursor + 5, middle);
    cursor += tagWidth + 8;
    const QFontMetricsF valueMetrics(valueFont);
    // Leaves room for the value without drawing it. paintEvent() draws into this rectangle, and
    // refreshMeters() repaints only this area.
    loudnessValue_ = QRectF(cursor, middle - valueMetrics.height() / 2, valueWidth, valueMetrics.height());
    cursor += valueWidth + 8;
    painter.fillRect(QRectF(cursor, middle - 6, 1, 12), token(ZarnGlassTokens::borderSubtle));
    cursor += 1 + 8;
    drawText(painter, peak, peakFont,
             token(TelemetryReadouts::isTruePeakHot(master.truePeakDBTP) ? ZarnGlassTokens::warning
                                                                         : ZarnGlassTokens::textSecondary),
             cursor, middle);

    // The format pill.
    x += pillWidth + 14;
    const SorvikProject& project = model_.project.get();
    const QFont rateFont = ZarnFonts::monospaced(10.5, QFont::DemiBold);
    const QFont countFont = ZarnFonts::system(10.5, QFont::Medium);
    const QFont dotFont = ZarnFonts::system(13);
    const QString rate = QString::fromStdString(TelemetryReadouts::sampleRateText(project.sampleRate));
    const QString count =
        QString::fromStdString(TelemetryReadouts::trackCountText(project.tracks.size(), model_.language.get()));
    // Adds up the same advances and gaps that the cursor walks through below, so the right margin
    // comes out at 10 whatever the length of the texts.
    const double formatWidth = 10 + QFontMetricsF(rateFont).horizontalAdvance(rate) + 8 +
                               QFontMetricsF(dotFont).horizontalAdvance("·") + 8 +
                               QFontMetricsF(countFont).horizontalAdvance(count) + 10;
    painter.fillPath(ZarnShapes::capsule(QRectF(x, middle - 12, formatWidth, 24)), token(ZarnGlassTokens::surface1));
    cursor = x + 10;
    cursor += drawText(painter, rate, rateFont, token(ZarnGlassTokens::textSecondary), cursor, middle) + 8;
    cursor += drawText(painter, "·", dotFont, token(ZarnGlassTokens::textMuted), cursor, middle) + 8;
    drawText(painter, count, countFont, token(ZarnGlassTokens::textSecondary), cursor, middle);

    // The zoom control's symbols and readout around the slider.
    const QColor muted = token(ZarnGlassTokens::textMuted);
    const double sliderLeft = zoom_->geometry().left();
    ZarnSymbols::paint(painter, "minus.magnifyingglass", QRectF(sliderLeft - 6 - 11, middle - 5.5, 11, 11), muted);
    ZarnSymbols::paint(painter, "plus.magnifyingglass", QRectF(sliderLeft + 120 + 6, middle - 5.5, 11, 11), muted);
    const QFont readoutFont = ZarnFonts::monospaced(10);
    const QString readout = QString::fromStdString(TelemetryReadouts::zoomText(model_.zoomPixelsPerSecond.get()));
    const double readoutWidth = QFontMetricsF(readoutFont).horizontalAdvance(readout);
    // Aligned to the right margin, so the readout grows to the left, into the 56 that place()
    // keeps for it.
    drawText(painter, readout, readoutFont, token(ZarnGlassTokens::textSecondary), width() - 14 - readoutWidth, middle);
}
