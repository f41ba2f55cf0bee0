/*
 * Builds the studio's two modal-style sheets, one for exporting the mix and one for the
 * application's settings. The export sheet copies its starting choices from the view model, keeps
 * them to itself and hands them over when Export is pressed. The settings sheet holds no such
 * copy: each choice goes straight into the view model's settings, and the change signal brings the
 * stored values back into the controls. Both create their widgets without text and fill them at
 * the end of the constructor, then again when the language changes. Both leave through close(),
 * which calls the given callback or clears the view model's presentation flag.
 */
#include "SorvikApp/Views/Window/SorvikSheetsView.hpp"

#include <QComboBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguagePicker.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionAndLogsView.hpp"

namespace {

using ZarnKitViewParts::qt;

QColor accent() { return zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor()); }

// The backdrop is a child of the sheet but sits in no layout, so each sheet's resizeEvent() has to
// size it. It is lowered beneath the controls and lets the mouse through.
ZarnGroundBackground* makeBackdrop(QWidget* sheet) {
    auto* backdrop = new ZarnGroundBackground(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                              ZarnBackgroundMotion::oceanDrift, 1.0, false, QPointF(), sheet);
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    backdrop->lower();
    return backdrop;
}

// A sheet is dark whatever the desktop's theme: its own palette for the platform's controls.
void makeDark(QWidget* sheet) {
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, QColor(20, 16, 22));
    palette.setColor(QPalette::WindowText, zarnQColor(ZarnGlassTokens::textPrimary));
    palette.setColor(QPalette::Base, QColor(36, 30, 40));
    palette.setColor(QPalette::Text, zarnQColor(ZarnGlassTokens::textPrimary));
    palette.setColor(QPalette::Button, QColor(48, 40, 52));
    palette.setColor(QPalette::ButtonText, zarnQColor(ZarnGlassTokens::textPrimary));
    palette.setColor(QPalette::Highlight, accent());
    // Children inherit these roles, including controls created later in the constructor, so
    // calling this first is enough.
    sheet->setPalette(palette);
    sheet->setAutoFillBackground(true);
}

// Returned without a parent; the row's layout adopts it. The expanding width lets it take the room
// its title leaves.
QComboBox* makePicker() {
    auto* picker = new QComboBox;
    picker->setFont(ZarnFonts::system(13));
    picker->setFocusPolicy(Qt::StrongFocus);
    picker->setStyleSheet("QComboBox { color: " + zarnCssColor(ZarnGlassTokens::textPrimary) +
                          "; background: " + zarnCssColor(ZarnGlassTokens::surface2) + "; border: 1px solid " +
                          zarnCssColor(ZarnGlassTokens::borderSubtle) + "; border-radius: 7px; padding: 4px 10px; }" + ZarnKitViewParts::pickerPopupStyleSheet());
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return picker;
}

QLabel* makeLabel(const QFont& font, const QColor& color) {
    auto* label = new QLabel;
    label->setFont(font);
    // HexArgb writes the alpha into the colour; the plain name() would drop it and make a
    // translucent text colour opaque.
    label->setStyleSheet("color: " + color.name(QColor::HexArgb) + ";");
    return label;
}

// A picker with its title before it, as a form row.
QWidget* pickerRow(QLabel* title, QComboBox* picker) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(picker, 1);
    return row;
}

QWidget* divider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setStyleSheet("background: " + zarnCssColor(ZarnGlassTokens::borderSubtle) + ";");
    return line;
}

// Hands back two things: the widget, to be placed by the caller, and through `layout` its column,
// to be filled. The widget owns the layout, so the reference is good for as long as the widget
// lives.
QWidget* column(QVBoxLayout*& layout, int spacing, int padding = 0) {
    auto* widget = new QWidget;
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return widget;
}

// Brand mark, bold white title, room, then what the caller adds before the close button.
QHBoxLayout* headerRow(QWidget* header, QLabel*& title, int spacing) {
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(new ZarnBrandMark(22, ZarnBrandMarkStyle::currentApp(), std::nullopt), 0, Qt::AlignVCenter);
    title = makeLabel(ZarnFonts::system(16, QFont::Bold), Qt::white);
    row->addWidget(title, 0, Qt::AlignVCenter);
    // What callers append lands after this stretch, and so at the trailing edge.
    row->addStretch(1);
    return row;
}

QToolButton* makeCloseButton() {
    auto* close = ZarnKitViewParts::glyphButton("xmark.circle.fill", zarnQColor(ZarnGlassTokens::textSecondary), 18);
    close->setCursor(Qt::PointingHandCursor);
    return close;
}

// A card heading: a symbol, then its text in the headline font, both in the accent.
QWidget* heading(const char* symbol, QLabel*& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Takes its size from the headline font, so symbol and text change together.
    layout->addWidget(ZarnKitViewParts::symbolImage(symbol, ZarnKitViewParts::headline().pointSizeF(), accent()));
    text = makeLabel(ZarnKitViewParts::headline(), accent());
    layout->addWidget(text);
    layout->addStretch(1);
    return row;
}

// findData() looks for an exact match and answers -1 when there is none. setCurrentIndex() does
// not emit activated, the signal the rate pickers listen to, so selecting here does not write a
// value back.
void selectByRate(QComboBox* picker, double hertz) {
    // A rate none of the rows carries (a project file may hold any) selects no row.
    picker->setCurrentIndex(picker->findData(hertz));
}

} // namespace

// ---- Export sheet ----

const std::vector<SorvikExportSheetView::SampleRateRow>& SorvikExportSheetView::sampleRateRows() {
    // Built on the first call and shared from then on, so the returned reference stays valid. The
    // number is what the picker stores and the export uses; the text is for reading.
    static const std::vector<SampleRateRow> rows{{"44.1 kHz (CD / Podcast)", 44100},
                                                 {"48.0 kHz (Video / Broadcast)", 48000},
                                                 {"96.0 kHz (Hi-Res Studio)", 96000}};
    return rows;
}

// Format and rate are taken from the settings and the project once, here. Later changes to either
// do not move the pickers, so a choice made in the open sheet is not overwritten.
SorvikExportSheetView::SorvikExportSheetView(SorvikStudioViewModel& viewModel, std::function<void()> dismiss,
                                             QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), dismiss_(std::move(dismiss)),
      selectedFormat_(viewModel.settings.get().defaultExportFormat),
      selectedSampleRate_(viewModel.project.get().sampleRate) {
    // The sheet is still hidden, so Qt holds the resize event back until it is shown. By then
    // background_ exists, which resizeEvent() uses without a check.
    setFixedSize(fixedSheetSize);
    makeDark(this);
    background_ = makeBackdrop(this);

    auto* front = new QVBoxLayout(this);
    front->setContentsMargins(20, 20, 20, 20);
    front->setSpacing(16);

    auto* header = new QWidget;
    QHBoxLayout* headerLayout = headerRow(header, title_, 8);
    auto* close = makeCloseButton();
    close_ = close;
    headerLayout->addWidget(close, 0, Qt::AlignVCenter);
    // The local `close` is the button, so the sheet's own close() must be reached through `this`.
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    front->addWidget(header);

    QVBoxLayout* options = nullptr;
    QWidget* optionsColumn = column(options, 12);
    formatTitle_ = makeLabel(ZarnFonts::system(13), zarnQColor(ZarnGlassTokens::textPrimary));
    formatPicker_ = makePicker();
    for (const SorvikExportFormat format : allSorvikExportFormats)
        formatPicker_->addItem(qt(displayName(format)), int(format));
    // Rows are found by the stored enum value and not by position, so the order of the formats may
    // change freely.
    formatPicker_->setCurrentIndex(formatPicker_->findData(int(selectedFormat_)));
    connect(formatPicker_, &QComboBox::activated, this,
            [this](int index) { selectedFormat_ = SorvikExportFormat(formatPicker_->itemData(index).toInt()); });
    options->addWidget(pickerRow(formatTitle_, formatPicker_));

    rateTitle_ = makeLabel(ZarnFonts::system(13), zarnQColor(ZarnGlassTokens::textPrimary));
    ratePicker_ = makePicker();
    for (const SampleRateRow& row : sampleRateRows()) ratePicker_->addItem(row.text, row.hertz);
    // A project at 22050 Hz leaves the picker blank while selectedSampleRate_ stays 22050. Unless
    // the user picks a row, that is the rate exportAudio() checks.
    selectByRate(ratePicker_, selectedSampleRate_);
    connect(ratePicker_, &QComboBox::activated, this,
            [this](int index) { selectedSampleRate_ = ratePicker_->itemData(index).toDouble(); });
    options->addWidget(pickerRow(rateTitle_, ratePicker_));

    masteringSwitch_ = new StudioSwitch(accent(), StudioSwitch::Size::row);
    // Set before the connection is made, so the starting state does not come back as a toggle.
    masteringSwitch_->setChecked(applyMastering_);
    connect(masteringSwitch_, &QAbstractButton::toggled, this, [this](bool on) { applyMastering_ = on; });
    options->addWidget(masteringSwitch_);
    options->addWidget(divider());

    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    const QFont caption = ZarnKitViewParts::caption();
    QFont captionMono = ZarnFonts::monospaced(caption.pointSizeF(), QFont::Bold);
    lengthCaption_ = makeLabel(caption, zarnQColor(ZarnGlassTokens::textSecondary));
    lengthValue_ = makeLabel(captionMono, zarnQColor(ZarnGlassTokens::textPrimary));
    loudnessCaption_ = makeLabel(caption, zarnQColor(ZarnGlassTokens::textSecondary));
    loudnessValue_ = makeLabel(captionMono, zarnQColor(ZarnGlassTokens::success));
    summary->addWidget(lengthCaption_);
    summary->addWidget(lengthValue_);
    summary->addStretch(1);
    summary->addWidget(loudnessCaption_);
    summary->addWidget(loudnessValue_);
    options->addLayout(summary);
    front->addWidget(new ZarnGlassCard(14, 14, optionsColumn));

    auto* buttons = new QHBoxLayout;
    // The button texts stay empty until refresh() runs at the end of the constructor.
    cancel_ = new ZarnButton(QString(), ZarnGlassButtonStyle{false});
    connect(cancel_, &QAbstractButton::clicked, this, [this] { this->close(); });
    export_ = new ZarnButton(QString(), ZarnPrimaryButtonStyle{});
    export_->setSymbol("square.and.arrow.up");
    connect(export_, &QAbstractButton::clicked, this, [this] { exportAudio(); });
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(export_);
    // Takes the height left over in the fixed sheet and so holds the buttons at the bottom.
    front->addStretch(1);
    front->addLayout(buttons);


    // Each signal redoes the whole refresh: the language touches the texts, the project the length
    // and loudness target, the measurement the estimate.
    connections_.connect(viewModel_.language.changed, [this](const ZarnLanguage&) { refresh(); });
    connections_.connect(viewModel_.project.changed, [this](const SorvikProject&) { refresh(); });
    connections_.connect(viewModel_.masterLoudness.changed, [this](const LoudnessMeasurement&) { refresh(); });
    // Comes last because refresh() uses the labels, pickers, switch and buttons without checking
    // that they exist.
    refresh();
}

SorvikExportSheetView::~SorvikExportSheetView() = default;

// Reads the language at the moment of the call, so strings already set on widgets stay in the old
// language until refresh() sets them again.
std::string SorvikExportSheetView::text(const std::string& en, const std::string& tr) const {
    return zarnText(en, tr, viewModel_.language.get());
}

// Rewrites texts and measured values and leaves the user's choices of format, rate and mastering
// alone. That makes it harmless to run while the sheet is in use.
void SorvikExportSheetView::refresh() {
    const SorvikProject& project = viewModel_.project.get();
    title_->setText(qt(text("Bounce & Master Export", "Master Ses Dışa Aktar")));
    formatTitle_->setText(qt(text("Output Format", "Çıktı Formatı")));
    formatPicker_->setAccessibleName(formatTitle_->text());
    rateTitle_->setText(qt(text("Sample Rate", "Örnekleme Hızı")));
    ratePicker_->setAccessibleName(rateTitle_->text());
    // The project's loudness target is part of the switch's label, so the label has to be rebuilt
    // when the project changes and not just when the language does.
    const std::string target = ZarnNumberFormat::fixed(project.mastering.targetLUFS, 1);
    masteringSwitch_->setText(qt(text("Apply Master FX Chain & Loudness Normalization (" + target + " LUFS)",
                                      "Master FX Zinciri ve LUFS Normalizasyonunu Uygula (" + target + " LUFS)")));
    // Keeps the whole sentence readable on hover should the long label not fit the sheet's width.
    masteringSwitch_->setToolTip(masteringSwitch_->text());
    masteringSwitch_->updateGeometry();
    masteringSwitch_->update();
    lengthCaption_->setText(qt(text("Timeline Length:", "Süre:")));
    lengthValue_->setText(qt(SorvikTimeFormatter::timecode(project.totalDuration())));
    loudnessCaption_->setText(qt(text("Estimated Loudness:", "Tahmini LUFS:")));
    loudnessValue_->setText(qt(viewModel_.masterLoudness.get().formattedIntegrated()));
    cancel_->setText(qt(text("Cancel", "Vazgeç")));
    export_->setText(qt(text("Export Audio\u2026", "Sesi Dışa Aktar\u2026")));
}

// Checks the rate first and then passes the choices to the view model. Nothing here closes the
// sheet, so after a refusal the user can pick another rate and try again.
void SorvikExportSheetView::exportAudio() {
    const SorvikExportFormat format = selectedFormat_;
    const double sampleRate = selectedSampleRate_;
    const bool mastering = applyMastering_;
    // A project file may carry a rate the renderer refuses; say so instead of starting a bounce.
    try {
        // Called for its exception; the result is not needed.
        SorvikCheckedConversions::checkedSampleRate(sampleRate);
    } catch (const SorvikConversionError& error) {
        // The opening words follow the language, while the reason is appended just as the
        // exception words it.
        viewModel_.showToast(text("Cannot export: ", "Dışa aktarılamıyor: ") + error.what(), true);
        return;
    }
    viewModel_.performBounceExport(format, sampleRate, mastering);
}

void SorvikExportSheetView::keyPressEvent(QKeyEvent* event) {
    // Reaches the sheet only when no child took it: an open picker closes first.
    if (event->key() == Qt::Key_Escape) {
        // Escape stops here and is not passed on to the parent widget.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SorvikExportSheetView::close() {
    // With a callback given, the presentation flag is left untouched here, so the callback has to
    // see to it that the sheet goes away.
    if (dismiss_) {
        dismiss_();
    } else {
        viewModel_.isExportSheetPresented.set(false);
    }
}

void SorvikExportSheetView::resizeEvent(QResizeEvent* event) {
    // The backdrop has no layout to stretch it; without this it would keep its initial size.
    background_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// ---- Settings sheet ----

const std::vector<SorvikSettingsSheetView::SampleRateRow>& SorvikSettingsSheetView::sampleRateRows() {
    static const std::vector<SampleRateRow> rows{{"44.1 kHz", 44100}, {"48.0 kHz", 48000}, {"96.0 kHz", 96000}};
    return rows;
}

const std::vector<ZarnReleaseLogRecord>& SorvikSettingsSheetView::defaultReleaseRecords() {
    // The lambda is called on the spot to fill the static once. Every version view built later
    // gets the same records.
    static const std::vector<ZarnReleaseLogRecord> records = [] {
        ZarnReleaseLogRecord record;
        record.timestamp = "2026-11-22T14:00:00Z";
        record.app = "Sorvik";
        record.fromVersion = "0.0.0";
        record.toVersion = "1.0.0";
        record.fromBuild = 0;
        record.toBuild = 100;
        record.bumpKind = "major";
        record.section = "Added";
        record.summary = "Initial production release of Sorvik for Linux (Deep Coral Glass).";
        // Neighbouring literals without a comma join into one string, so these lines make five
        // entries. A comma added at a line's end would cut a sentence in two.
        record.details = {
            "Multi-track non-destructive timeline with 120Hz vectorised waveform peak pyramids, "
            "split/trim/ripple-delete/auto-align, chapter markers, and undo/redo.",
            "ITU-R BS.1770-4 K-Weighted Loudness (Integrated/Short-Term/Momentary LUFS) & 4x oversampled True Peak "
            "metering.",
            "1-click Podcast Mastering Presets, 10-band EQ, Noise Gate, HPF, De-Esser, Compressor, Brickwall Limiter, "
            "and Target LUFS Normalization.",
            "Auto Silence & Breath Trimmer with red timeline overlay, Mid-Side Center/Vocal vs Side/Instrumental Stem "
            "Separation, and real Linux LV2 Effect hosting.",
            "Live microphone recording, 24-bit WAV/AIFF & AAC M4A bounce export, status-area popover, sorvik:// URL "
            "automation, and ZarnSuiteCommandBus integration."};
        record.gitCommit = "";
        return std::vector<ZarnReleaseLogRecord>{record};
    }();
    return records;
}

// Control values are not set while building: refreshValues() loads them at the end, by the same
// path that later settings changes take.
SorvikSettingsSheetView::SorvikSettingsSheetView(SorvikStudioViewModel& viewModel, std::function<void()> dismiss,
                                                 QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), dismiss_(std::move(dismiss)) {
    setFixedSize(fixedSheetSize);
    makeDark(this);
    background_ = makeBackdrop(this);

    auto* front = new QVBoxLayout(this);
    // No margins here, so the divider and the scrolling page reach the sheet's edges; the header
    // and the cards bring their own padding.
    front->setContentsMargins(0, 0, 0, 0);
    front->setSpacing(0);

    auto* header = new QWidget;
    QHBoxLayout* headerLayout = headerRow(header, title_, 10);
    // headerRow() sets its margins to zero, so this has to come after it.
    header->layout()->setContentsMargins(16, 16, 16, 16);
    auto* segments = new QWidget;
    segments->setFixedWidth(240);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    segments->setAttribute(Qt::WA_StyledBackground);
    segments->setObjectName("sections");
    // The rule names the object, so background and border stay on the frame and are not inherited
    // by the segment buttons inside.
    segments->setStyleSheet("#sections { background: " + zarnCssColor(ZarnGlassTokens::surface1) +
                            "; border: 1px solid " + zarnCssColor(ZarnGlassTokens::borderSubtle) +
                            "; border-radius: 8px; }");
    generalSegment_ = new StudioSegmentButton;
    versionSegment_ = new StudioSegmentButton;
    // Matches the stacked widget, which starts on the first page added. From then on
    // selectSection() keeps the two in step.
    generalSegment_->setSelected(true);
    for (StudioSegmentButton* segment : {generalSegment_, versionSegment_}) segmentRow->addWidget(segment, 1);
    connect(generalSegment_, &QAbstractButton::clicked, this, [this] { selectSection(0); });
    connect(versionSegment_, &QAbstractButton::clicked, this, [this] { selectSection(1); });
    headerLayout->addWidget(segments, 0, Qt::AlignVCenter);
    auto* close = makeCloseButton();
    close_ = close;
    headerLayout->addWidget(close, 0, Qt::AlignVCenter);
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    front->addWidget(header);
    front->addWidget(divider());

    // General & Audio: two cards in a scroll view.
    QVBoxLayout* cards = nullptr;
    QWidget* cardsColumn = column(cards, 14, 16);
    cardsColumn->setAutoFillBackground(false);

    QVBoxLayout* audio = nullptr;
    QWidget* audioColumn = column(audio, 12);
    audio->addWidget(heading("waveform.path", audioHeading_));
    rateTitle_ = makeLabel(ZarnFonts::system(13), zarnQColor(ZarnGlassTokens::textPrimary));
    ratePicker_ = makePicker();
    for (const SampleRateRow& row : sampleRateRows()) ratePicker_->addItem(row.text, row.hertz);
    connect(ratePicker_, &QComboBox::activated, this, [this](int index) {
        const double hertz = ratePicker_->itemData(index).toDouble();
        // Stored at once, with no confirm step. The settings signal then runs refreshValues(),
        // which selects the same row without emitting activated, so the round trip ends there.
        viewModel_.updateSettings([hertz](SorvikAppSettings& settings) { settings.defaultSampleRate = hertz; });
    });
    audio->addWidget(pickerRow(rateTitle_, ratePicker_));
    formatTitle_ = makeLabel(ZarnFonts::system(13), zarnQColor(ZarnGlassTokens::textPrimary));
    formatPicker_ = makePicker();
    for (const SorvikExportFormat format : allSorvikExportFormats)
        formatPicker_->addItem(qt(displayName(format)), int(format));
    connect(formatPicker_, &QComboBox::activated, this, [this](int index) {
        const auto format = SorvikExportFormat(formatPicker_->itemData(index).toInt());
        viewModel_.updateSettings([format](SorvikAppSettings& settings) { settings.defaultExportFormat = format; });
    });
    audio->addWidget(pickerRow(formatTitle_, formatPicker_));
    cards->addWidget(new ZarnGlassCard(14, 14, audioColumn));

    QWidget* interfaceWidget = column(interfaceColumn_, 12);
    interfaceColumn_->addWidget(heading("globe", interfaceHeading_));
    menuBarSwitch_ = new StudioSwitch(accent(), StudioSwitch::Size::row);
    // toggled also fires when code changes the switch, unlike a picker's activated.
    // refreshValues() therefore blocks it while loading.
    connect(menuBarSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        viewModel_.updateSettings([on](SorvikAppSettings& settings) { settings.startInMenuBarOnly = on; });
    });
    dockSwitch_ = new StudioSwitch(accent(), StudioSwitch::Size::row);
    connect(dockSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        viewModel_.updateSettings([on](SorvikAppSettings& settings) { settings.hideDockIcon = on; });
    });
    interfaceColumn_->addWidget(menuBarSwitch_);
    interfaceColumn_->addWidget(dockSwitch_);
    // The switches are already in the column, but the picker goes in at index 1, so the order
    // becomes heading, language, menu bar switch, dock switch.
    rebuildLanguagePicker();
    cards->addWidget(new ZarnGlassCard(14, 14, interfaceWidget));
    cards->addStretch(1);

    QScrollArea* scroll = ZarnKitViewParts::clearScrollArea(cardsColumn);

    // Stays an empty page until its section is selected; selectSection() fills and empties it.
    versionPage_ = new QWidget;
    auto* versionLayout = new QVBoxLayout(versionPage_);
    versionLayout->setContentsMargins(0, 0, 0, 0);

    pages_ = new QStackedWidget;
    // The order counts: selectSection() addresses the general page as 0 and the version page as 1.
    pages_->addWidget(scroll);
    pages_->addWidget(versionPage_);
    front->addWidget(pages_, 1);


    connections_.connect(viewModel_.settings.changed, [this](const SorvikAppSettings&) { refreshValues(); });
    // The language changes inside the picker's own choice: rebuild the picker after it returns.
    connections_.connect(viewModel_.language.changed, [this](const ZarnLanguage&) {
        // Several language changes before the event loop runs again share one queued rebuild.
        if (retranslateQueued_) return;
        retranslateQueued_ = true;
        // Having `this` as its context, the queued call is dropped if the sheet is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so a language change arriving during the rebuild queues
                // another one and is not lost.
                retranslateQueued_ = false;
                rebuildLanguagePicker();
                retranslate();
                // Rebuilt just when it is on show; otherwise the next visit to the section creates
                // it in the new language.
                if (versionView_) rebuildVersionView();
            },
            Qt::QueuedConnection);
    });
    retranslate();
    refreshValues();
}

SorvikSettingsSheetView::~SorvikSettingsSheetView() = default;

std::string SorvikSettingsSheetView::text(const std::string& en, const std::string& tr) const {
    return zarnText(en, tr, viewModel_.language.get());
}

// The picker takes its title on construction, so a new language needs a new picker. The title
// follows the view model's current language, while the marked choice comes from the stored
// settings.
void SorvikSettingsSheetView::rebuildLanguagePicker() {
    if (languagePicker_) {
        // Deletion waits for the event loop, so the old picker is hidden now; a hidden widget
        // takes no room in the layout and the two are not seen together.
        languagePicker_->hide();
        languagePicker_->deleteLater();
    }
    languagePicker_ = new ZarnLanguagePicker(text("Language", "Dil"), viewModel_.settings.get().language, true,
                                             [this](ZarnLanguage language) {
                                                 viewModel_.updateSettings([language](SorvikAppSettings& settings) {
                                                     settings.language = language;
                                                 });
                                             });
    // Index 1 is right below the heading. A picker awaiting deletion moves down one place and
    // leaves the layout when it is destroyed.
    interfaceColumn_->insertWidget(1, languagePicker_);
}

// Covers the texts that can be replaced in place. The language picker and the version view get
// theirs on construction and are rebuilt instead.
void SorvikSettingsSheetView::retranslate() {
    title_->setText(qt(text("Sorvik Settings", "Sorvik Ayarları")));
    generalSegment_->setText(qt(text("General & Audio", "Genel & Ses")));
    versionSegment_->setText(qt(text("Version & Logs", "Sürüm & Loglar")));
    audioHeading_->setText(qt(text("Audio Engine Defaults", "Ses Motoru Varsayılanları")));
    rateTitle_->setText(qt(text("Default Sample Rate", "Varsayılan Örnekleme Hızı")));
    ratePicker_->setAccessibleName(rateTitle_->text());
    formatTitle_->setText(qt(text("Default Export Format", "Varsayılan Dışa Aktarma Formatı")));
    formatPicker_->setAccessibleName(formatTitle_->text());
    interfaceHeading_->setText(qt(text("Interface & Language", "Arayüz & Dil")));
    menuBarSwitch_->setText(qt(text("Start in Status Area Only", "Sadece Durum Alanında Başlat")));
    dockSwitch_->setText(qt(text("Hide Taskbar Icon", "Görev Çubuğu Simgesini Gizle")));
}

// Loads the stored settings into the controls, and must do so without the controls reporting it as
// the user's choice.
void SorvikSettingsSheetView::refreshValues() {
    const SorvikAppSettings& settings = viewModel_.settings.get();
    selectByRate(ratePicker_, settings.defaultSampleRate);
    formatPicker_->setCurrentIndex(formatPicker_->findData(int(settings.defaultExportFormat)));
    // Without the blockers, setChecked() would emit toggled and call updateSettings() from inside
    // the settings' own change signal. The pickers need none, since they listen to activated. Both
    // blockers release when the function returns.
    const QSignalBlocker menuBarBlock(menuBarSwitch_);
    const QSignalBlocker dockBlock(dockSwitch_);
    menuBarSwitch_->setChecked(settings.startInMenuBarOnly);
    dockSwitch_->setChecked(settings.hideDockIcon);
    // A picker that already shows the stored language is left alone.
    if (languagePicker_ && languagePicker_->language() != settings.language) languagePicker_->setLanguage(settings.language);
}

// 0 is the general section and any other value the version section. The version view lives just
// while its section is selected, so each visit starts from a new one.
void SorvikSettingsSheetView::selectSection(int section) {
    selectedSection_ = section;
    generalSegment_->setSelected(section == 0);
    versionSegment_->setSelected(section != 0);
    if (section == 0) {
        pages_->setCurrentIndex(0);
        // The general page is already in front here, so the view is not seen disappearing. The
        // null that follows is what tells the language handler there is nothing to rebuild.
        delete versionView_;
        versionView_ = nullptr;
    } else {
        // Filled before the page is turned, so the section does not come up empty.
        rebuildVersionView();
        pages_->setCurrentIndex(1);
    }
}

void SorvikSettingsSheetView::rebuildVersionView() {
    // Deleting the widget also takes it out of the page's layout, and on the first visit the
    // pointer is null and nothing happens. Choosing the section again while it is open replaces
    // the view too.
    delete versionView_;
    versionView_ = new ZarnVersionAndLogsView("Sorvik", ZarnAppVersion::current(ZarnBundle::main(), "1.0.0", "100"),
                                              viewModel_.logger(), ZarnProductPalette::deepCoral,
                                              viewModel_.language.get(), defaultReleaseRecords(), {});
    // The layout makes the page the view's parent, so a view still open is destroyed along with
    // the sheet.
    versionPage_->layout()->addWidget(versionView_);
}

void SorvikSettingsSheetView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SorvikSettingsSheetView::close() {
    // Same rule as in the export sheet: the callback, when given, takes the place of clearing the
    // flag. The settings were stored as they were chosen, so there is nothing to save or undo
    // here.
    if (dismiss_) {
        dismiss_();
    } else {
        viewModel_.isSettingsSheetPresented.set(false);
    }
}

void SorvikSettingsSheetView::resizeEvent(QResizeEvent* event) {
    background_->setGeometry(rect());
    QWidget::resizeEvent(event);
}
