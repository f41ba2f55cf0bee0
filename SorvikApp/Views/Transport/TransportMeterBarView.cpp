/*
 * Builds the transport bar, with project identity on the left, transport controls and time in the
 * middle and actions on the right, and keeps it in step with the model. Clicks on the transport
 * and history buttons only call the model; the new look arrives through the model's signals, which
 * run refresh(). Playhead and recording time take the shorter path through refreshTimecode(),
 * since they change with every tick. A language change runs relabel(), which ends in refresh().
 * The buttons are looked up by id in one map, so an id used in any of these methods must have been
 * registered by the constructor.
 */
#include "SorvikApp/Views/Transport/TransportMeterBarView.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnPaintCache.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedHeaderBar.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionBadgeButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnGlyphLine.hpp"

namespace {

QColor token(const ZarnColor& color) { return zarnQColor(color); }

using StudioWidgets::text;

// The record button: a red dot (glowing while recording) and "REC" / "Rec".
class RecordButton : public StudioLabelButton {
public:
    // The base button gets an empty label, because the dot and the title are painted here on top
    // of its face.
    explicit RecordButton(QWidget* parent) : StudioLabelButton(QString(), ZarnGlassButtonStyle{false}, parent) {
        setLabelFont(ZarnFonts::system(11, QFont::Bold));
    }
    void setBadge(const QString& title, bool recording) {
        title_ = title;
        recording_ = recording;
        // The title's length varies with state and language, so the layout has to ask for the size
        // again; update() alone would redraw at the old width.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(labelFont());
        // 22 is the padding of 11 on both sides, 7 the dot's diameter and 4 the gap to the title.
        // paintEvent() uses the same numbers: the dot is centred at 14.5 and the title starts at
        // 22.
        return QSize(int(std::ceil(22 + 7 + 4 + metrics.horizontalAdvance(title_))), int(std::ceil(metrics.height() + 12)));
    }
    // Keeps a narrow window from squeezing the button below its title.
    QSize minimumSizeHint() const override { return sizeHint(); }
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base paints first, since the dot and title would otherwise be covered by the
        // button's face.
        StudioLabelButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies only to what is drawn with this painter, the dot and the title; the face was
        // painted by the base before.
        if (!isEnabled()) painter.setOpacity(0.45);
        const QColor danger = token(ZarnGlassTokens::danger);
        const QPointF centre(11 + 3.5, height() / 2.0);
        if (recording_) {
            // The glow: a soft halo of radius 5 around the dot.
            QRadialGradient glow(centre, 3.5 + 5);
            QColor halo = danger;
            halo.setAlphaF(0.55f);
            // The gradient has radius 8.5, so this stop lies about 3 from the centre, just inside
            // the dot's edge at 3.5. The halo is therefore near its strongest where it emerges
            // from under the dot, and fades to nothing at the rim.
            glow.setColorAt(0.35, halo);
            halo.setAlphaF(0);
            glow.setColorAt(1, halo);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(centre, 8.5, 8.5);
        }
        // Repeated outside the branch because the dot is also drawn when not recording; without it
        // the default pen would outline it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(danger);
        painter.drawEllipse(centre, 3.5, 3.5);
        painter.setFont(labelFont());
        painter.setPen(token(ZarnGlassTokens::textPrimary));
        painter.drawText(QRectF(11 + 7 + 4, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
    bool recording_ = false;
};

} // namespace

// The project's name in a capsule, at most 160 points wide, cut at the tail.
class ProjectNamePill : public QWidget {
public:
    explicit ProjectNamePill(QWidget* parent) : QWidget(parent) {
        // The pill keeps its hinted size, so spare width in the row goes to the spacers and not to
        // the name.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setName(const QString& name) {
        name_ = name;
        updateGeometry();
        update();
    }
    const QString& name() const { return name_; }
    QString shownText() const {
        const QFontMetricsF metrics(font());
        // The 16 is 8 of padding on each side, which leaves 144 for the text, the ellipsis
        // included.
        return metrics.elidedText(name_, Qt::ElideRight, 160 - 16);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The full 160 are reserved whatever the name, so renaming a project does not shift its
        // neighbours. Only the capsule painted inside follows the text.
        return QSize(160, int(std::ceil(metrics.height() + 6)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(font());
        const QString text = shownText();
        // A text 60 wide gets a capsule of 76, and the rest of the widget stays unpainted. The
        // limit of 160 stops a cut name from spilling over the edge.
        const double width = std::min(160.0, metrics.horizontalAdvance(text) + 16);
        painter.fillPath(ZarnShapes::capsule(QRectF(0, 0, width, height())), token(ZarnGlassTokens::surface1));
        painter.setPen(token(ZarnGlassTokens::textSecondary));
        painter.drawText(QRectF(8, 0, width - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }

private:
    QString name_;
};

// The running time and the project's length in a dark rounded box.
class TimecodeBox : public QWidget {
public:
    explicit TimecodeBox(QWidget* parent) : QWidget(parent), current_(ZarnFonts::monospaced(12.5, QFont::Bold)),
                                            total_(ZarnFonts::monospaced(10.5)), currentGlyphs_(current_) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QFontMetricsF metrics(current_);
        // Taken from the larger font and used for both texts, so the running time and the smaller
        // total stand on one baseline.
        baselineOffset_ = (metrics.ascent() - metrics.descent()) / 2;
    }
    // Takes over new values and does only the work they call for. Having this name, it hides
    // QWidget::show() for calls made through a TimecodeBox.
    void show(const QString& current, bool recording, const QString& total) {
        // Ticks arrive more often than the texts need to change, so equal content leaves at once
        // without touching layout or paint.
        if (current == currentText_ && recording == recording_ && total == totalText_) return;
        // Lengths are compared, not texts: going from "00:59" to "01:00" keeps the size, while one
        // more character asks for a new layout. This must be worked out before the old texts are
        // overwritten below.
        const bool resize = current.size() != currentText_.size() || total.size() != totalText_.size();
        currentText_ = current;
        recording_ = recording;
        totalText_ = total;
        // Measured only when the length changes: the digits share one width.
        if (resize || currentWidth_ < 0) currentWidth_ = QFontMetricsF(current_).horizontalAdvance(currentText_);
        // The key holds the two things the kept picture depends on besides its size: the total's
        // text and the width of the running time, which sets where the total starts. The recording
        // state is left out because it colours only the running time.
        backgroundKey_ = totalText_ + QChar(0x1F) + QString::number(currentWidth_);
        if (resize) updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        // 20 is the padding of 10 on both sides and 4 the gap between the texts. Before the first
        // measurement the width is -1 and counts as 0.
        const double width = std::max(currentWidth_, 0.0) + 4 + QFontMetricsF(total_).horizontalAdvance(totalText_) + 20;
        return QSize(int(std::ceil(width)), int(std::ceil(QFontMetricsF(current_).height() + 10)));
    }
    const QString& currentText() const { return currentText_; }
    const QString& totalText() const { return totalText_; }
    bool isRecording() const { return recording_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The box and the total are kept; only the running time, which changes with every
        // transport tick, is drawn each time.
        const double baseline = height() / 2.0 + baselineOffset_;
        const double currentWidth = currentWidth_;
        background_.paint(*this, *event, backgroundKey_, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            ZarnShapes::paintGlassSurface(painter, QRectF(rect()), 8, zarnQColor(ZarnColor::black(0.3)),
                                          token(ZarnGlassTokens::borderSubtle));
            painter.setFont(total_);
            painter.setPen(token(ZarnGlassTokens::textMuted));
            painter.drawText(QPointF(10 + currentWidth + 4, baseline), totalText_);
        });
        // Drawn after the kept background, which would otherwise cover the running time. A switch
        // to recording changes just the pen here and leaves the picture valid.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(token(recording_ ? ZarnGlassTokens::danger : ZarnGlassTokens::textPrimary));
        currentGlyphs_.draw(painter, QPointF(10, baseline), currentText_);
    }

private:
    ZarnPaintCache background_;
    QString backgroundKey_;
    double baselineOffset_ = 0;
    // Negative means not measured yet, which makes the first show() with new content measure even
    // when the lengths match.
    double currentWidth_ = -1;
    // Has to stay declared before currentGlyphs_, which the constructor builds from it: members
    // are initialised in the order of declaration.
    QFont current_;
    QFont total_;
    ZarnGlyphLine currentGlyphs_;
    QString currentText_;
    bool recording_ = false;
    QString totalText_;
};

TransportMeterBarView::TransportMeterBarView(SorvikStudioViewModel& model, std::function<bool()> isInspectorVisible,
                                             std::function<void(bool)> setInspectorVisible, QColor accent,
                                             QWidget* parent)
    : QWidget(parent), model_(model), isInspectorVisible_(std::move(isInspectorVisible)),
      setInspectorVisible_(std::move(setInspectorVisible)), accent_(accent) {
    ensureStudioSymbols();
    // As the timeline: a click on the transport takes the focus out of a text field.
    setFocusPolicy(Qt::ClickFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* header = new ZarnUnifiedHeaderBar(52, 14, 6, Qt::transparent, this);
    outer->addWidget(header);
    QHBoxLayout* row = header->contentLayout();
    row->setSpacing(12);

    identity_ = new QHBoxLayout;
    identity_->setSpacing(8);
    identity_->addWidget(new ZarnBrandMark(20, ZarnBrandMarkStyle::currentApp(), std::nullopt, this));
    auto* product = StudioWidgets::label(this, ZarnFonts::system(14.5, QFont::Bold), token(ZarnGlassTokens::textPrimary));
    product->setText("Sorvik");
    product->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    identity_->addWidget(product);
    projectName_ = new ProjectNamePill(this);
    projectName_->setFont(ZarnFonts::system(11, QFont::Medium));
    identity_->addWidget(projectName_);
    row->addLayout(identity_);
    // Flexible space of at least 8 points.
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    // Makes a plain glass button and registers it under its id, which also becomes the object
    // name. The caller still has to put it into a layout. An empty frame argument is passed on as
    // no fixed label frame.
    const auto glass = [&](const std::string& id, const std::string& symbol, double points, QFont::Weight weight,
                           std::optional<QSizeF> frame) {
        auto* button = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false}, this);
        button->setSymbol(symbol);
        button->setLabelFont(ZarnFonts::system(points, weight));
        button->setLabelFrame(frame);
        button->setObjectName(QString::fromStdString(id));
        buttons_[id] = button;
        return button;
    };
    auto* transport = new QHBoxLayout;
    transport->setSpacing(6);
    transport->addWidget(glass("play", "play.fill", 12, QFont::Bold, QSizeF(22, 16)));
    transport->addWidget(glass("stop", "stop.fill", 11, QFont::DemiBold, QSizeF(18, 16)));
    auto* record = new RecordButton(this);
    record->setObjectName("record");
    // Registered by hand because it is a RecordButton and does not come from the helper. refresh()
    // casts this entry back to that type, so nothing else may be stored under "record".
    buttons_["record"] = record;
    transport->addWidget(record);
    transport->addWidget(glass("loop", "repeat", 11, QFont::DemiBold, std::nullopt));
    timecode_ = new TimecodeBox(this);
    transport->addWidget(timecode_);
    row->addLayout(transport);
    // Flexible space of at least 8 points.
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    for (const auto& [id, symbol] : {std::pair{"undo", "arrow.uturn.backward"}, std::pair{"redo", "arrow.uturn.forward"},
                                     std::pair{"inspector", "sidebar.right"}, std::pair{"settings", "gearshape.fill"}}) {
        auto* button = glass(id, symbol, 11.5, QFont::Normal, std::nullopt);
        actions->addWidget(button);
    }
    // These two are often disabled, as refresh() switches them with the undo history, and get
    // their own opacity for that state.
    button("undo")->setDisabledOpacity(0.42);
    button("redo")->setDisabledOpacity(0.42);
    auto* exportButton = new StudioLabelButton(QString(), ZarnPrimaryButtonStyle{}, this);
    exportButton->setSymbol("square.and.arrow.up");
    exportButton->setObjectName("export");
    buttons_["export"] = exportButton;
    actions->addWidget(exportButton);
    row->addLayout(actions);

    // The model is asked at the moment of the click, not the button, so the choice is right even
    // if playback ended by itself in between.
    connect(button("play"), &QAbstractButton::clicked, this, [this] {
        if (model_.isPlaying.get()) model_.pause();
        else model_.play();
    });
    connect(button("stop"), &QAbstractButton::clicked, this, [this] { model_.stop(); });
    connect(record, &QAbstractButton::clicked, this, [this] { model_.toggleRecording(); });
    connect(button("loop"), &QAbstractButton::clicked, this, [this] { model_.isLooping.set(!model_.isLooping.get()); });
    connect(button("undo"), &QAbstractButton::clicked, this, [this] { model_.undo(); });
    connect(button("redo"), &QAbstractButton::clicked, this, [this] { model_.redo(); });
    // The panel's visibility lives behind the two callbacks and not in the model, so no signal
    // reports the change and the button must be refreshed here. If either callback is empty, the
    // click toggles nothing.
    connect(button("inspector"), &QAbstractButton::clicked, this, [this] {
        if (isInspectorVisible_ && setInspectorVisible_) setInspectorVisible_(!isInspectorVisible_());
        refreshInspectorButton();
    });
    // The bar opens no window itself: it raises a flag in the model, and the export button below
    // does the same with its own flag.
    connect(button("settings"), &QAbstractButton::clicked, this, [this] { model_.isSettingsSheetPresented.set(true); });
    connect(exportButton, &QAbstractButton::clicked, this, [this] { model_.isExportSheetPresented.set(true); });

    // Must follow the creation of all buttons, the name pill and the timecode box, because
    // relabel() and refresh() use them without null checks. It also makes the first version badge.
    relabel();
    // Takes any number of arguments, so the same handler fits signals that carry a value and
    // signals that carry none.
    const auto refreshAll = [this](const auto&...) { refresh(); };
    connections_.connect(model_.isPlaying.changed, refreshAll);
    connections_.connect(model_.isRecording.changed, refreshAll);
    connections_.connect(model_.isLooping.changed, refreshAll);
    connections_.connect(model_.project.changed, refreshAll);
    connections_.connect(model_.undoHistoryChanged, refreshAll);
    // The transport tick moves these 60 times a second: only the timecode repaints.
    connections_.connect(model_.playheadTime.changed, [this](double) { refreshTimecode(); });
    connections_.connect(model_.recordingElapsed.changed, [this](double) { refreshTimecode(); });
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
}

StudioLabelButton* TransportMeterBarView::button(const std::string& id) const {
    // Looks up without inserting, so an unknown id gives null and leaves the map alone. The
    // methods here use the result directly, which holds only for ids registered in the
    // constructor.
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

QString TransportMeterBarView::currentTimeText() const { return timecode_->currentText(); }
QString TransportMeterBarView::totalTimeText() const { return timecode_->totalText(); }
bool TransportMeterBarView::currentTimeIsRecording() const { return timecode_->isRecording(); }

void TransportMeterBarView::rebuildVersionBadge() {
    // The badge takes its language when made, so a change of language makes a new one.
    if (versionBadge_) {
        identity_->removeWidget(versionBadge_);
        // Deletion waits for the event loop, so the old badge outlives the language signal that
        // may be running right now. It leaves the layout at once, which frees its place for the
        // new one.
        versionBadge_->deleteLater();
    }
    versionBadge_ = new ZarnVersionBadgeButton("Sorvik", ZarnAppVersion::current(ZarnBundle::main(), "1.0.0", "100"),
                                               model_.logger(), ZarnProductPalette::deepCoral, model_.language.get(),
                                               false, true, this);
    // Index 2 lies after the brand mark and the product name and before the project name. It stays
    // right on every rebuild because the old badge was removed first; a widget added in front
    // would shift it.
    identity_->insertWidget(2, versionBadge_);
}

void TransportMeterBarView::relabel() {
    const ZarnLanguage language = model_.language.get();
    const struct {
        const char* id;
        const char* en;
        const char* tr;
    } tips[] = {{"play", "Play / Pause (Space)", "Oynat / Duraklat (Boşluk)"},
                {"stop", "Stop & Rewind", "Durdur ve Başa Sar"},
                {"record", "Record Microphone (R)", "Mikrofon Kaydet (R)"},
                {"loop", "Toggle Loop", "Döngü Aç/Kapat"},
                {"undo", "Undo (Ctrl+Z)", "Geri Al (Ctrl+Z)"},
                {"redo", "Redo (Shift+Ctrl+Z)", "Yinele (Shift+Ctrl+Z)"},
                {"inspector", "Toggle Mastering Inspector", "Mastering Panelini Aç/Kapat"},
                {"settings", "Studio Settings", "Stüdyo Ayarları"},
                {"export", "Bounce & Master Export (Ctrl+E)", "Master Dışa Aktar (Ctrl+E)"}};
    // Each id in the table is used without a null check, so a row may be added only together with
    // its button.
    for (const auto& tip : tips) button(tip.id)->setToolTip(text(tip.en, tip.tr, language));
    // The export button is the only one captioned here. The record button's title depends on its
    // state as well and is set in refresh().
    button("export")->setText(text("Export", "Dışa Aktar", language));
    rebuildVersionBadge();
    // Needed even though no state changed, because the idle record title is translated there.
    refresh();
}

void TransportMeterBarView::refreshInspectorButton() {
    // Without a callback the panel counts as hidden and the button stays unlit.
    const bool visible = isInspectorVisible_ ? isInspectorVisible_() : false;
    button("inspector")->setButtonStyle(ZarnGlassButtonStyle{visible});
}

// Brings the whole bar up to date from the model's current state. It takes no notice of which
// signal fired, so it may be called at any time after construction, and repeated calls give the
// same result.
void TransportMeterBarView::refresh() {
    const bool playing = model_.isPlaying.get();
    const bool recording = model_.isRecording.get();
    const bool looping = model_.isLooping.get();
    StudioLabelButton* play = button("play");
    play->setSymbol(playing ? "pause.fill" : "play.fill");
    play->setButtonStyle(ZarnGlassButtonStyle{playing});
    auto* record = static_cast<RecordButton*>(button("record"));
    record->setButtonStyle(ZarnGlassButtonStyle{recording});
    // "REC" is the same in both languages while recording; the idle title is translated. Title and
    // state go in together, so the glow and the text change in one repaint.
    record->setBadge(recording ? QStringLiteral("REC") : text("Rec", "Kayıt", model_.language.get()), recording);
    StudioLabelButton* loop = button("loop");
    loop->setButtonStyle(ZarnGlassButtonStyle{looping});
    loop->setLabelColor(looping ? accent_ : token(ZarnGlassTokens::textSecondary));
    // Relies on the history signal as well as the project signal, since whether a step can be
    // undone or redone is asked of the manager and not kept here.
    button("undo")->setEnabled(model_.undoManager().canUndo());
    button("redo")->setEnabled(model_.undoManager().canRedo());
    // Also picks up a visibility that changed outside this bar, at the latest with the next
    // refresh.
    refreshInspectorButton();

    const SorvikProject& project = model_.project.get();
    projectName_->setName(QString::fromStdString(project.name));
    // The tooltip carries the full name, which the pill may show cut.
    projectName_->setToolTip(QString::fromStdString(project.name));
    refreshTimecode();
}

// The short path for ticks: it touches only the timecode box, which drops the call when neither
// text nor state differs.
void TransportMeterBarView::refreshTimecode() {
    const bool recording = model_.isRecording.get();
    const SorvikProject& project = model_.project.get();
    // While recording the box counts the take from its own elapsed time; otherwise it follows the
    // playhead. The flag passed along turns the digits to the danger colour, so both always switch
    // together.
    const double current = recording ? model_.recordingElapsed.get() : model_.playheadTime.get();
    timecode_->show(QString::fromStdString(SorvikTimeFormatter::timecode(current)), recording,
                    QString::fromStdString("/ " + SorvikTimeFormatter::timecode(project.totalDuration())));
}
