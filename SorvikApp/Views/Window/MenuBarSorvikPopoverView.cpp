/*
 * Builds the small popover panel and keeps its readouts in step with the studio's view model.
 * Clicks, taps and drops go to the model or to the creator's callbacks; what they change comes
 * back through the connections, which lead to refresh() or refreshMeters(). Changes of playhead,
 * recording time and meters only mark a hidden panel stale, and showing it then brings it up to
 * date once. relabel() handles the language and ends in refresh(), so one call fills the new
 * panel. The button, status pill and drop zone classes draw themselves and know nothing of the
 * model.
 */
#include "SorvikApp/Views/Window/MenuBarSorvikPopoverView.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Timeline/StudioFileDrop.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Transport/StudioTelemetryStripView.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

QColor token(const ZarnColor& color) { return zarnQColor(color); }
QColor white(double opacity) { return zarnQColor(ZarnColor::white(opacity)); }
QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}
using StudioWidgets::text;
using StudioWidgets::label;

// The platform's bordered and bordered-prominent push buttons: a symbol and/or a title on a
// rounded rectangle, the prominent one filled with its tint.
class PopoverButton : public QAbstractButton {
public:
    PopoverButton(bool prominent, QFont font, QWidget* parent)
        : QAbstractButton(parent), prominent_(prominent), font_(std::move(font)) {
        setCursor(Qt::PointingHandCursor);
    }
    // Only repaints: one symbol swapped for another leaves sizeHint() as it was, since the hint
    // asks just whether there is one.
    void setSymbol(std::string symbol) {
        symbol_ = std::move(symbol);
        update();
    }
    const std::string& symbol() const { return symbol_; }
    void setTint(const QColor& tint) {
        tint_ = tint;
        update();
    }
    const QColor& tint() const { return tint_; }
    // A frame set here replaces the size measured from symbol and title, so play and record keep
    // one size hint whatever symbol they show.
    void setFrame(QSize frame) {
        frame_ = frame;
        updateGeometry();
    }
    QSize sizeHint() const override {
        if (frame_.isValid()) return frame_;
        const QFontMetricsF metrics(font_);
        // The symbol is 0.9 of the line height, with a gap of 4 only when a title follows. With a
        // line height of 12 and a title 60 wide that is 10.8 + 4 + 60 + 16 = 90.8, rounded up to
        // 91, by 12 + 8 = 20.
        const double symbol = symbol_.empty() ? 0 : metrics.height() * 0.9 + (text().isEmpty() ? 0 : 4);
        return QSize(int(std::ceil(symbol + metrics.horizontalAdvance(text()) + 16)), int(std::ceil(metrics.height() + 8)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) painter.setOpacity(0.78);
        const QRectF body(rect());
        const QColor fill = prominent_ ? tint_ : white(0.12);
        ZarnShapes::paintGlassSurface(painter, body, 6, fill, prominent_ ? Qt::transparent : white(0.14));
        const QColor ink = prominent_ ? QColor(Qt::white) : token(ZarnGlassTokens::textPrimary);
        const QFontMetricsF metrics(font_);
        // Same figures as sizeHint(); change both together or the title no longer fits its button.
        const double symbolSide = symbol_.empty() ? 0 : metrics.height() * 0.9;
        const double gap = symbol_.empty() || text().isEmpty() ? 0 : 4;
        // Centres symbol, gap and title as one group: 74.8 wide in a button of 91 starts at 45.5 -
        // 37.4 = 8.1.
        double x = body.center().x() - (symbolSide + gap + metrics.horizontalAdvance(text())) / 2;
        if (!symbol_.empty()) {
            ZarnSymbols::paint(painter, symbol_, QRectF(x, body.center().y() - symbolSide / 2, symbolSide, symbolSide), ink);
            x += symbolSide + gap;
        }
        painter.setFont(font_);
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, body.right() - x, body.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool prominent_;
    QFont font_;
    std::string symbol_;
    QColor tint_;
    // Invalid until setFrame() is called, which is how sizeHint() tells that it must measure.
    QSize frame_;
};

} // namespace

// The coloured dot and the status word.
class PopoverStatusPill : public QWidget {
public:
    explicit PopoverStatusPill(QWidget* parent) : QWidget(parent), font_(ZarnFonts::system(10.5, QFont::DemiBold)) {}
    // Takes the place of QWidget::show() for callers of this type and doesn't change visibility.
    void show(const QString& text, const QColor& color) {
        text_ = text;
        color_ = color;
        // The word's width changes with status and language, so the header has to lay the pill out
        // again.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font_);
        // Dot of 7, gap of 5, then the word; paintEvent() starts the text at the same 12.
        return QSize(int(std::ceil(7 + 5 + metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(0, height() / 2.0 - 3.5, 7, 7));
        painter.setFont(font_);
        painter.setPen(color_);
        painter.drawText(QRectF(12, 0, width() - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QFont font_;
    QString text_;
    QColor color_;
};

// The dashed drop zone: a tap opens the studio and the import panel; a drop imports each local
// file and then asks for the studio window, once per file.
class PopoverDropZone : public QWidget {
public:
    PopoverDropZone(QColor accent, QWidget* parent) : QWidget(parent), accent_(accent) {
        setAcceptDrops(true);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 12, 8, 12);
        layout->setSpacing(5);
        symbol_ = new QLabel(this);
        symbol_->setAlignment(Qt::AlignCenter);
        title_ = label(this, ZarnFonts::system(10, QFont::DemiBold), token(ZarnGlassTokens::textPrimary));
        title_->setAlignment(Qt::AlignCenter);
        auto* formats = label(this, ZarnFonts::monospaced(9.5), token(ZarnGlassTokens::textSecondary));
        formats->setText(QStringLiteral("WAV · AIFF · MP3 · M4A · FLAC"));
        formats->setAlignment(Qt::AlignCenter);
        // The labels let the mouse through, so a press on them reaches the zone's own handlers.
        for (QWidget* widget : std::initializer_list<QWidget*>{symbol_, title_, formats}) {
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(widget);
        }
        setTargeted(false);
    }
    void setTitle(const QString& title) { title_->setText(title); }
    bool isTargeted() const { return targeted_; }

    std::function<void()> onTap;
    std::function<void(const std::vector<std::filesystem::path>&)> onDrop;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body(rect());
        painter.fillPath(ZarnShapes::continuousRoundedRect(body, 9), targeted_ ? withAlpha(accent_, 0.18) : white(0.04));
        QPen dashed(targeted_ ? accent_ : white(0.14), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in pen widths, so dividing by 1.2 gives 5 on and 4 off in pixels.
        dashed.setDashPattern({5 / 1.2, 4 / 1.2});
        dashed.setMiterLimit(10);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // The border runs inside the edge, so its corner radius shrinks by half the pen width, 9 -
        // 0.6 = 8.4, to follow the fill's outline.
        painter.drawPath(ZarnShapes::continuousRoundedRect(ZarnShapes::innerBorderRect(body, 1.2), 9 - 0.6));
    }
    // Remembers whether the press began here with the left button; a release counts as a tap only
    // after that.
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        pressed_ = false;
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Refused at once when the drag holds no accepted path, so the zone doesn't light up for
        // it.
        if (StudioFileDrop::acceptedPaths(event->mimeData()).empty()) return event->ignore();
        event->acceptProposedAction();
        setTargeted(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        // The decision made on entry holds for the whole drag, which spares reading the paths on
        // every move.
        if (targeted_) event->acceptProposedAction();
        else event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        setTargeted(false);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        // Qt sends no leave event after a drop, so the highlight is cleared here, also when the
        // drop is then refused.
        setTargeted(false);
        const auto paths = StudioFileDrop::acceptedPaths(event->mimeData());
        if (paths.empty()) return event->ignore();
        event->acceptProposedAction();
        if (onDrop) onDrop(paths);
    }

private:
    void setTargeted(bool targeted) {
        targeted_ = targeted;
        // The picture is drawn in its colour, so each change of state needs a new one, at the
        // screen's pixel ratio to stay sharp.
        symbol_->setPixmap(QPixmap::fromImage(ZarnSymbols::image(
            "waveform.badge.plus", 16, targeted ? accent_ : token(ZarnGlassTokens::textSecondary), devicePixelRatioF())));
        update();
    }

    QColor accent_;
    QLabel* symbol_;
    QLabel* title_;
    bool targeted_ = false;
    bool pressed_ = false;
};

// Recording wins over playing when both are on, and refresh() takes its colour from the same
// answer.
MenuBarSorvikPopoverView::Status MenuBarSorvikPopoverView::status(bool isRecording, bool isPlaying) noexcept {
    if (isRecording) return Status::recording;
    if (isPlaying) return Status::playing;
    return Status::ready;
}

std::string MenuBarSorvikPopoverView::statusText(Status status, ZarnLanguage language) {
    switch (status) {
    case Status::recording: return zarnText("Recording", "Kayıtta", language);
    case Status::playing: return zarnText("Playing", "Oynatılıyor", language);
    // Ready leaves the switch and shares the final return, which also covers a value outside the
    // enum.
    case Status::ready: break;
    }
    return zarnText("Ready", "Hazır", language);
}

std::string MenuBarSorvikPopoverView::displayedLUFS(bool isPlaying, const AudioMeterSnapshot& meters,
                                                    const LoudnessMeasurement& master) {
    // Live loudness shows only while playing and above -69. Playing at -14.27 reads "-14.3 LUFS";
    // playing at -70, or stopped, gives the master's integrated value.
    if (isPlaying && meters.momentaryLUFS > -69) return ZarnNumberFormat::cFormat("%.1f LUFS", meters.momentaryLUFS);
    return master.formattedIntegrated();
}

MenuBarSorvikPopoverView::MenuBarSorvikPopoverView(SorvikStudioViewModel& model, std::function<void()> onOpenStudio,
                                                   QColor accent, std::function<void()> onQuit, QWidget* parent)
    : QWidget(parent), model_(model), onOpenStudio_(std::move(onOpenStudio)), onQuit_(std::move(onQuit)),
      accent_(accent) {
    // Comes before the widgets, since the drop zone draws its symbol while being constructed.
    ensureStudioSymbols();
    setFixedWidth(326);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new ZarnBrandMark(18, ZarnBrandMarkStyle::currentApp(), std::nullopt, this));
    auto* name = label(this, ZarnFonts::system(13.5, QFont::Bold), token(ZarnGlassTokens::textPrimary));
    name->setText("Sorvik");
    header->addWidget(name);
    header->addStretch(1);
    statusPill_ = new PopoverStatusPill(this);
    header->addWidget(statusPill_);
    layout->addLayout(header);

    // The loudness card.
    auto* card = new QWidget(this);
    card->setObjectName("loudnessCard");
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background and rounding off the labels and buttons
    // inside.
    card->setStyleSheet("#loudnessCard { background: rgba(255,255,255,15); border-radius: 10px; }");
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    cardLayout->setSpacing(8);
    auto* readout = new QHBoxLayout;
    readout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    loudness_ = label(card, ZarnFonts::monospaced(20, QFont::Bold), token(ZarnGlassTokens::textPrimary));
    detail_ = label(card, ZarnFonts::monospaced(11), token(ZarnGlassTokens::textSecondary));
    texts->addWidget(loudness_);
    texts->addWidget(detail_);
    readout->addLayout(texts);
    readout->addStretch(1);
    auto* play = new PopoverButton(false, ZarnFonts::system(13, QFont::Bold), card);
    play->setFrame(QSize(30, 30));
    // Its tint isn't set here: refresh() picks accent or danger by the recording state.
    auto* record = new PopoverButton(true, ZarnFonts::system(13, QFont::Bold), card);
    record->setFrame(QSize(30, 30));
    readout->addWidget(play);
    readout->addWidget(record);
    cardLayout->addLayout(readout);
    meter_ = new StereoVUMeterView(card);
    meter_->setFixedHeight(34);
    cardLayout->addWidget(meter_);
    layout->addWidget(card);

    dropZone_ = new PopoverDropZone(accent_, this);
    layout->addWidget(dropZone_);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(8);
    auto* demo = new PopoverButton(false, ZarnFonts::system(10), this);
    demo->setText("Demo WAV");
    demo->setSymbol("sparkles");
    auto* normalize = new PopoverButton(false, ZarnFonts::system(10), this);
    normalize->setText("-16 LUFS");
    normalize->setSymbol("dial.high");
    quick->addWidget(demo);
    quick->addWidget(normalize);
    quick->addStretch(1);
    layout->addLayout(quick);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet("background: rgba(255,255,255,36);");
    layout->addWidget(divider);

    auto* bottom = new QHBoxLayout;
    auto* openStudio = new PopoverButton(true, ZarnFonts::system(11, QFont::DemiBold), this);
    openStudio->setTint(accent_);
    auto* quit = new PopoverButton(false, ZarnFonts::system(11), this);
    bottom->addWidget(openStudio);
    bottom->addStretch(1);
    bottom->addWidget(quit);
    layout->addLayout(bottom);

    // Must be filled before relabel(), which takes buttons by id and expects to find them. The
    // widgets belong to their parents; the map only points to them.
    buttons_ = {{"play", play}, {"record", record}, {"demo", demo}, {"normalize", normalize},
                {"openStudio", openStudio}, {"quit", quit}};
    const auto openStudioNow = [this] {
        if (onOpenStudio_) onOpenStudio_();
    };
    connect(play, &QAbstractButton::clicked, this, [this] {
        // Asks the model at the moment of the click, so the choice doesn't rest on the symbol
        // drawn.
        if (model_.isPlaying.get()) model_.pause();
        else model_.play();
    });
    connect(record, &QAbstractButton::clicked, this, [this] { model_.toggleRecording(); });
    connect(demo, &QAbstractButton::clicked, this, [this, openStudioNow] {
        model_.loadPodcastDemo();
        openStudioNow();
    });
    // The project's own target stays in force; the label's -16 is not passed.
    connect(normalize, &QAbstractButton::clicked, this, [this] { model_.applyOneClickAutoNormalize(std::nullopt); });
    connect(openStudio, &QAbstractButton::clicked, this, openStudioNow);
    connect(quit, &QAbstractButton::clicked, this, [this] {
        // Without a quit callback the application ends itself, queued so this click is fully
        // handled first.
        if (onQuit_) onQuit_();
        else QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    dropZone_->onTap = [this, openStudioNow] {
        openStudioNow();
        model_.openImportFilePanel();
    };
    dropZone_->onDrop = [this](const std::vector<std::filesystem::path>& paths) {
        // Each file is imported on its own, later on the main thread, and then asks for the studio.
        QPointer<MenuBarSorvikPopoverView> self(this);
        for (const auto& path : paths) {
            // Posting lets the drop event finish before the imports run. The path is copied into
            // the task, since the list is only borrowed for this call.
            model_.executor().post([self, path] {
                // By the time a task runs the popover may have been deleted; the remaining files
                // are then dropped without import.
                if (!self) return;
                self->model_.importAudioFile(path, std::nullopt, std::nullopt);
                // Checked again, because the import may itself lead to the popover's end.
                if (self && self->onOpenStudio_) self->onOpenStudio_();
            });
        }
    };

    relabel();
    // Play, record and loudness changes go through even while hidden, unlike the steady time and
    // meter changes below.
    const auto refreshAll = [this](const auto&...) { refresh(); };
    connections_.connect(model_.isPlaying.changed, refreshAll);
    connections_.connect(model_.isRecording.changed, refreshAll);
    connections_.connect(model_.masterLoudness.changed, refreshAll);
    const auto refreshShown = [this](const auto&...) {
        if (!deferWhileHidden()) refresh();
    };
    connections_.connect(model_.playheadTime.changed, refreshShown);
    connections_.connect(model_.recordingElapsed.changed, refreshShown);
    // Meter changes redraw only the meter and the live loudness, not the whole panel. A hidden one
    // still gets everything at the next show, because stale_ leads to refresh().
    connections_.connect(model_.meters.changed, [this](const auto&) {
        if (!deferWhileHidden()) refreshMeters();
    });
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
}

QAbstractButton* MenuBarSorvikPopoverView::button(const std::string& id) const {
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

QWidget* MenuBarSorvikPopoverView::dropZone() const { return dropZone_; }
bool MenuBarSorvikPopoverView::isDropTargeted() const { return dropZone_->isTargeted(); }
QString MenuBarSorvikPopoverView::loudnessText() const { return loudness_->text(); }
QString MenuBarSorvikPopoverView::detailText() const { return detail_->text(); }
QString MenuBarSorvikPopoverView::statusLabelText() const { return statusPill_->text(); }

// Sets the texts that depend on language alone, then calls refresh() for the status word, which
// depends on both language and state.
void MenuBarSorvikPopoverView::relabel() {
    const ZarnLanguage language = model_.language.get();
    button("play")->setToolTip(text("Play / Pause", "Oynat / Duraklat", language));
    button("record")->setToolTip(
        text("Quick Mic Record Start/Stop", "Hızlı Mikrofon Kayıt Başlat/Durdur", language));
    button("openStudio")->setText(text("Open Studio", "Stüdyoyu Aç", language));
    button("quit")->setText(text("Quit", "Çıkış", language));
    dropZone_->setTitle(text("Drop Audio File Here to Edit", "Düzenlemek İçin Ses Dosyası Bırakın", language));
    refresh();
}

// Tells the caller to skip its work when hidden, and notes that something was skipped. A hundred
// playhead steps while hidden cost one refresh() when the popover shows.
bool MenuBarSorvikPopoverView::deferWhileHidden() {
    if (isVisible()) return false;
    stale_ = true;
    return true;
}

void MenuBarSorvikPopoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // refresh() clears the mark, so showing the popover again with nothing skipped does no work.
    if (stale_) refresh();
}

void MenuBarSorvikPopoverView::refreshMeters() {
    const AudioMeterSnapshot& meters = model_.meters.get();
    meter_->showMeters(meters, model_.isRecording.get());
    // The live figure moves with the meters only while playing; when stopped, the text stays as
    // refresh() left it. A drop to -69 or below falls back to the integrated value.
    if (model_.isPlaying.get())
        loudness_->setText(QString::fromStdString(displayedLUFS(true, meters, model_.masterLoudness.get())));
}

void MenuBarSorvikPopoverView::refresh() {
    stale_ = false;
    const bool playing = model_.isPlaying.get();
    const bool recording = model_.isRecording.get();
    const Status current = status(recording, playing);
    const QColor statusColor = current == Status::recording ? token(ZarnGlassTokens::danger)
                               : current == Status::playing ? token(ZarnGlassTokens::success)
                                                            : accent_;
    statusPill_->show(QString::fromStdString(statusText(current, model_.language.get())), statusColor);
    const LoudnessMeasurement& master = model_.masterLoudness.get();
    loudness_->setText(QString::fromStdString(displayedLUFS(playing, model_.meters.get(), master)));
    // While recording the clock shows the elapsed recording time, otherwise the playhead;
    // recording wins here as in status().
    const double time = recording ? model_.recordingElapsed.get() : model_.playheadTime.get();
    detail_->setText(QString::fromStdString("TP " + master.formattedTruePeak() + " · " +
                                            SorvikTimeFormatter::chapterTimestamp(time)));
    // The cast holds because the constructor puts nothing but PopoverButton objects in the map.
    auto* play = static_cast<PopoverButton*>(button("play"));
    play->setSymbol(playing ? "pause.fill" : "play.fill");
    auto* record = static_cast<PopoverButton*>(button("record"));
    record->setSymbol(recording ? "stop.fill" : "mic.fill");
    record->setTint(recording ? token(ZarnGlassTokens::danger) : accent_);
    // Ends with the meter, so a change of the recording state reaches it even when no new meter
    // values arrive.
    refreshMeters();
}
