/*
 * Builds the column of track headers and keeps it in step with the view model. When the project or
 * the selected track changes, the column runs rebuild(), which hands each row its track through
 * showTrack(). The rows send clicks and slider moves straight to the model by track id. Row
 * widgets are replaced only when the list of track ids changes; otherwise the same widgets are
 * filled again. The column places its rows by hand and paints the dividers between them, so both
 * calculations must use the same offsets.
 */
#include "SorvikApp/Views/Timeline/TrackHeaderRowView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Controls/StudioPlainButtons.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "SorvikApp/Views/Timeline/TimelineGeometry.hpp"
#include "SorvikCore/Models/SorvikTrackColor.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

// The solo button's own colour.
const QColor soloColor = zarnQColor(0x5CC4FF);

// Labels leave clicks to the row, which selects the track.
QLabel* makeLabel(const QFont& font, const ZarnColor& color, QWidget* parent) {
    QLabel* label = StudioWidgets::label(parent, font, zarnQColor(color));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QString TrackHeaderRowView::volumeText(double volume) {
    return QString::fromStdString(ZarnNumberFormat::cFormat("%.0f%%", volume * 100));
}

TrackHeaderRowView::TrackHeaderRowView(SorvikStudioViewModel& model, const AudioTrack& track, QSize size,
                                       QWidget* parent)
    : QWidget(parent), model_(model), trackID_(track.id) {
    ensureStudioSymbols();
    setFixedSize(size);
    auto* outer = new QHBoxLayout(this);
    // Must match the 4 pixels that paintEvent fills with the track colour, or the stripe runs
    // under the controls.
    outer->setContentsMargins(4, 0, 0, 0); // the colour stripe
    outer->setSpacing(0);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(10, 8, 10, 8);
    lines->setSpacing(6);
    outer->addLayout(lines);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    name_ = makeLabel(ZarnFonts::system(12, QFont::DemiBold), ZarnGlassTokens::textPrimary, this);
    // Ignored drops the text's own width from the layout, so a long name cannot push the remove
    // button out of the fixed-size row.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    remove_ = new StudioSymbolButton("xmark", 9, zarnQColor(ZarnGlassTokens::textMuted), this);
    nameLine->addWidget(name_, 1);
    nameLine->addWidget(remove_);
    lines->addLayout(nameLine);

    auto* stateLine = new QHBoxLayout;
    stateLine->setSpacing(4);
    mute_ = new TrackStateButton("M", zarnQColor(ZarnGlassTokens::warning), this);
    solo_ = new TrackStateButton("S", soloColor, this);
    arm_ = new TrackStateButton("R", zarnQColor(ZarnGlassTokens::danger), this);
    volumeText_ = makeLabel(ZarnFonts::monospaced(9.5), ZarnGlassTokens::textMuted, this);
    stateLine->addWidget(mute_);
    stateLine->addWidget(solo_);
    stateLine->addWidget(arm_);
    stateLine->addStretch(1);
    stateLine->addWidget(volumeText_);
    lines->addLayout(stateLine);

    auto* sliderLine = new QHBoxLayout;
    sliderLine->setSpacing(6);
    volume_ = new StudioValueSlider(this);
    volume_->setRange(0, 1.5);
    pan_ = new StudioValueSlider(this);
    pan_->setRange(-1, 1);
    pan_->setFixedWidth(52);
    pan_->setTint(zarnQColor(ZarnGlassTokens::textSecondary));
    sliderLine->addWidget(volume_, 1);
    sliderLine->addWidget(pan_);
    lines->addLayout(sliderLine);

    // The handlers keep this copy of the id for the life of the row. A row therefore stays bound
    // to the track it was built for, and another track needs a new row.
    const ZarnUUID id = trackID_;
    connect(remove_, &QAbstractButton::clicked, this, [&model, id] { model.removeTrack(id); });
    connect(mute_, &QAbstractButton::clicked, this, [&model, id] { model.toggleMute(id); });
    connect(solo_, &QAbstractButton::clicked, this, [&model, id] { model.toggleSolo(id); });
    connect(arm_, &QAbstractButton::clicked, this, [&model, id] { model.armTrack(id); });
    volume_->onValueChanged = [&model, id](double value) { model.setTrackVolume(id, value); };
    pan_->onValueChanged = [&model, id](double value) { model.setTrackPan(id, value); };

    relabel();
    // First fill with placeholder flags. The column calls showTrack() again right after creating
    // the row, with the real selection and removability.
    showTrack(track, false, true);
}

void TrackHeaderRowView::relabel() {
    pan_->setToolTip(QString::fromStdString(
        zarnText("Stereo Pan (L / C / R)", "Stereo Pan (Sol / Orta / Sağ)", model_.language.get())));
}

// Pass only a newer state of the row's own track: trackID_ is overwritten here, but the button and
// slider handlers still use the id from construction.
void TrackHeaderRowView::showTrack(const AudioTrack& track, bool isSelected, bool isRemovable) {
    trackID_ = track.id;
    trackColor_ = zarnQColor(TimelineGeometry::trackColor(hexColor(track.color)));
    isSelected_ = isSelected;
    const QString name = QString::fromStdString(track.name);
    // Measured from the fixed row width, because the label may not have been laid out yet. The 50
    // pixels cover the stripe, the margins and the remove button: a row 212 wide leaves 162 for
    // the name. The floor of 20 keeps the limit positive in very narrow rows.
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(20, width() - 50)));
    remove_->setVisible(isRemovable);
    mute_->setActive(track.isMuted);
    solo_->setActive(track.isSolo);
    arm_->setActive(track.isArmedForRecord);
    volumeText_->setText(volumeText(track.volume));
    volume_->setTint(trackColor_);
    volume_->setValue(track.volume);
    pan_->setValue(track.pan);
    // The stripe and the selection tint are painted by the row itself, so updating the child
    // widgets does not redraw them.
    update();
}

// The tint covers the whole row, so the stripe is painted after it to keep its pure colour.
void TrackHeaderRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isSelected_) painter.fillRect(rect(), zarnQColor(ZarnColor::white(0.08)));
    painter.fillRect(QRect(0, 0, 4, height()), trackColor_);
}

void TrackHeaderRowView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

// Selects the track only if the left press began on this row and the pointer is still inside it,
// so dragging off the row cancels the click. The press is forgotten on any release.
void TrackHeaderRowView::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        model_.selectedTrackID.set(trackID_);
    pressed_ = false;
}

TrackHeaderColumnView::TrackHeaderColumnView(SorvikStudioViewModel& model, double width, double rulerHeight,
                                             double trackHeight, QColor accent, QWidget* parent)
    : QWidget(parent), model_(model), width_(width), rulerHeight_(rulerHeight), trackHeight_(trackHeight),
      accent_(accent) {
    ensureStudioSymbols();
    setFixedWidth(int(width));
    title_ = makeLabel(ZarnFonts::monospaced(10, QFont::Bold), ZarnGlassTokens::textMuted, this);
    addTrack_ = new StudioSymbolButton("plus", 10.5, accent_, this);
    connect(addTrack_, &QAbstractButton::clicked, this, [this] { model_.addTrack(); });
    const int buttonSide = addTrack_->sizeHint().width();
    // Centred in the ruler cell with 12 pixels free on the right: in a column 212 wide with a
    // ruler of 28, a button of side 20 would sit at x 180, y 4.
    addTrack_->setGeometry(int(width_ - 12 - buttonSide), int((rulerHeight_ - buttonSide) / 2), buttonSide, buttonSide);
    // There are no rows yet; those made by rebuild() set their own texts in their constructor.
    relabel();
    rebuild();
    connections_.connect(model_.project.changed, [this](const SorvikProject&) { rebuild(); });
    connections_.connect(model_.selectedTrackID.changed, [this](const auto&) { rebuild(); });
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
}

void TrackHeaderColumnView::relabel() {
    const ZarnLanguage language = model_.language.get();
    title_->setText(QString::fromStdString(zarnText("TRACKS", "KANALLAR", language)));
    // The label must take its new size first, because the next step centres it by its height.
    title_->adjustSize();
    title_->move(12, int((rulerHeight_ - title_->height()) / 2));
    addTrack_->setToolTip(QString::fromStdString(zarnText("Add Audio Track", "Ses Kanalı Ekle", language)));
    // Rows do not listen for language changes themselves; the column passes them on.
    for (auto* row : rows_) row->relabel();
}

// Compares ids by position, so adding, removing or reordering tracks replaces all rows, while a
// change of name, volume or mute keeps them. Keeping them matters during a slider drag, which
// would end if its widget were replaced.
void TrackHeaderColumnView::rebuild() {
    const auto& tracks = model_.project.get().tracks;
    bool sameTracks = rows_.size() == tracks.size();
    for (std::size_t index = 0; sameTracks && index < tracks.size(); ++index)
        sameTracks = rows_[index]->trackID() == tracks[index].id;
    if (!sameTracks) {
        // This can run inside the click of a row's own remove button, so the row must outlive the
        // current signal. Deletion waits for the event loop, and the old rows are hidden at once
        // so that they do not show beside the new ones.
        for (auto* row : rows_) row->deleteLater();
        for (auto* row : rows_) row->hide();
        rows_.clear();
        for (std::size_t index = 0; index < tracks.size(); ++index) {
            auto* row = new TrackHeaderRowView(model_, tracks[index], QSize(int(width_), int(trackHeight_)), this);
            // One pixel below the ruler and one below each lane are left for dividers. With a
            // ruler of 28 and lanes of 92, the rows start at 29, 122 and 215.
            row->move(0, int(rulerHeight_ + 1 + (trackHeight_ + 1) * double(index)));
            // A child created after its parent is on screen stays hidden until shown.
            row->show();
            rows_.push_back(row);
        }
    }
    const auto& selected = model_.selectedTrackID.get();
    // By now there is exactly one row per track in the same order, whether the rows were kept or
    // rebuilt, so one index serves both lists.
    for (std::size_t index = 0; index < tracks.size(); ++index)
        rows_[index]->showTrack(tracks[index], selected && *selected == tracks[index].id, tracks.size() >= 2);
    update();
}

void TrackHeaderColumnView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), zarnQColor(ZarnColor::black(0.16)));
    // Painted over the backing, so the two translucent blacks add up and the ruler cell looks
    // darker than the rows.
    painter.fillRect(QRectF(0, 0, width_, rulerHeight_), zarnQColor(ZarnColor::black(0.26)));
    const QColor divider = zarnQColor(ZarnGlassTokens::borderSubtle);
    painter.fillRect(QRectF(0, rulerHeight_, width_, 1), divider);
    // Each divider fills the gap left in rebuild(): with a ruler of 28 and lanes of 92, the first
    // lies at 121, just above the second row at 122.
    for (std::size_t index = 0; index < rows_.size(); ++index)
        painter.fillRect(QRectF(0, rulerHeight_ + 1 + (trackHeight_ + 1) * double(index) + trackHeight_, width_, 1),
                         divider);
}
