/*
 * Builds the scrolling row of timeline buttons and the banner for a timeline without clips. Button
 * clicks go straight to the view model, and its change signals come back to update the row: a
 * language change rewrites the captions and then the state, while a selection or silence change
 * updates the state alone. The buttons live in a map keyed by the ids of the item table, which the
 * constructor fills before anything looks one up. An event filter on the row and its buttons turns
 * a press that moves far enough into a horizontal scroll instead of a click.
 */
#include "SorvikApp/Views/Timeline/TimelineToolbarView.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

// The platform's divider line, 18 points tall.
class ToolbarDivider : public QWidget {
public:
    explicit ToolbarDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), zarnQColor(ZarnGlassTokens::borderSubtle));
    }
};

using StudioWidgets::text;

// One button of the row. The id is its key in the button map and its object name; an empty en
// means the caption is not set from this table.
struct Item {
    const char* id;
    const char* symbol;
    const char* en;
    const char* tr;
    double points;
    int weight;
};

// Titles of the labelled buttons; the duplicate button has none and the silence cut its count.
constexpr Item items[] = {
    {"import", "waveform.badge.plus", "Import Audio", "Ses İçe Aktar", 11.5, QFont::DemiBold},
    {"demo", "sparkles", "Podcast Demo", "Podcast Demo", 11.5, QFont::Medium},
    {"split", "scissors", "Split (S)", "Böl (S)", 11.5, QFont::Medium},
    {"trimIn", "arrow.right.to.line", "Trim In", "Başı Kırp", 11, QFont::Normal},
    {"trimOut", "arrow.left.to.line", "Trim Out", "Sonu Kırp", 11, QFont::Normal},
    {"duplicate", "plus.square.on.square", "", "", 11.5, QFont::Normal},
    {"rippleDelete", "delete.left", "Ripple Del", "Kaydırarak Sil", 11, QFont::Normal},
    {"autoAlign", "align.horizontal.left", "Auto-Align", "Hizala", 11, QFont::Normal},
    {"cutSilence", "waveform.slash", "", "", 11.5, QFont::DemiBold},
    {"chapter", "flag.fill", "+ Chapter", "+ Bölüm", 11, QFont::Normal},
};

} // namespace

std::string TimelineToolbarView::cutSilenceTitle(int count, bool turkish) {
    const std::string base = turkish ? "Sessizliği Kes" : "Cut Silence";
    // Without silences the bare title stands; a count of 3 gives "Cut Silence (3)".
    if (count < 1) return base;
    return base + " (" + std::to_string(count) + ")";
}

TimelineToolbarView::TimelineToolbarView(SorvikStudioViewModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model) {
    ensureStudioSymbols();
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the scroll position, which dragging and the wheel read
    // and set.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size instead of being stretched to the viewport, so refresh has to
    // resize it when captions change.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    for (const Item& item : items) {
        // The dividers split the row into three groups: import and demo, the clip edits from split
        // to auto-align, and silence cutting with chapters.
        if (std::string_view(item.id) == "split" || std::string_view(item.id) == "cutSilence")
            layout->addWidget(new ToolbarDivider(row_), 0, Qt::AlignVCenter);
        layout->addWidget(add(item.id, item.symbol, item.points, item.weight), 0, Qt::AlignVCenter);
    }
    // A drag anywhere on the row scrolls it, a drag that starts on a button too.
    row_->installEventFilter(this);
    for (const auto& [id, button] : buttons_) button->installEventFilter(this);
    row_->adjustSize();
    setWidget(row_);
    // The scroll area paints its widget's background; the row is glass over the toolbar's tint.
    row_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFixedHeight(row_->sizeHint().height());

    connect(button("import"), &QAbstractButton::clicked, this, [this] { model_.openImportFilePanel(); });
    connect(button("demo"), &QAbstractButton::clicked, this, [this] { model_.loadPodcastDemo(); });
    connect(button("split"), &QAbstractButton::clicked, this, [this] { model_.splitAtPlayhead(); });
    connect(button("trimIn"), &QAbstractButton::clicked, this, [this] { model_.trimSelectedClipStart(0.25); });
    connect(button("trimOut"), &QAbstractButton::clicked, this, [this] {
        // Enabled by the selected id alone, which may no longer name a clip.
        const auto clip = model_.selectedClip();
        if (!clip) return;
        // Passes the new length rather than the amount to remove: a 2 s clip becomes 1.75 s, and
        // one of 0.3 s stops at 0.1 s.
        model_.trimSelectedClipEnd(std::max(clip->duration - 0.25, 0.1));
    });
    connect(button("duplicate"), &QAbstractButton::clicked, this, [this] { model_.duplicateSelectedClip(); });
    connect(button("rippleDelete"), &QAbstractButton::clicked, this, [this] { model_.deleteSelectedClip(true); });
    connect(button("autoAlign"), &QAbstractButton::clicked, this, [this] { model_.autoAlignTracks(true); });
    connect(button("cutSilence"), &QAbstractButton::clicked, this, [this] { model_.rippleTrimAllDetectedSilences(); });
    connect(button("chapter"), &QAbstractButton::clicked, this, [this] { model_.addChapterAtPlayhead(""); });

    // Runs after the map is filled and the row exists, since it looks up buttons by id and ends by
    // resizing the row.
    relabel();
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
    connections_.connect(model_.selectedClipID.changed, [this](const auto&) { refresh(); });
    connections_.connect(model_.detectedSilences.changed, [this](const auto&) { refresh(); });
}

// Creates a button without a caption, owned by the row, and registers it under its id. The caption
// comes later from relabel, or from refresh for the silence cut.
StudioLabelButton* TimelineToolbarView::add(const std::string& id, const std::string& symbol, double points,
                                            int weight) {
    auto* button = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false}, row_);
    button->setSymbol(symbol);
    button->setLabelFont(ZarnFonts::system(points, QFont::Weight(weight)));
    button->setObjectName(QString::fromStdString(id));
    buttons_[id] = button;
    return button;
}

// Gives null for an unknown id. The callers use the result without a check, so an id renamed or
// removed in the item table must be changed in the constructor, relabel and refresh as well.
StudioLabelButton* TimelineToolbarView::button(const std::string& id) const {
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

void TimelineToolbarView::relabel() {
    const ZarnLanguage language = model_.language.get();
    for (const Item& item : items) {
        // Tests the first character, so the duplicate button stays a bare symbol and the silence
        // cut is left to refresh.
        if (*item.en) button(item.id)->setText(text(item.en, item.tr, language));
    }
    button("demo")->setToolTip(text("Synthesize clean 8.4s voice demo WAV with silence pauses",
                                     "Sessizlik durakları içeren 8.4 sn konuşma demosu üret", language));
    button("duplicate")->setToolTip(text("Duplicate Clip", "Klibi Çoğalt", language));
    // Needed last: the silence title depends on the language too, and the row has to be resized to
    // the new captions.
    refresh();
}

// Brings the state that depends on the selection and the silences up to date. It is also the last
// step of relabel, so it must not call relabel itself.
void TimelineToolbarView::refresh() {
    const bool hasSelection = model_.selectedClipID.get().has_value();
    for (const char* id : {"trimIn", "trimOut", "duplicate", "rippleDelete"}) button(id)->setEnabled(hasSelection);

    // Never disabled: a press while a rescan runs is carried out by the view model once it ends.
    const int count = model_.totalDetectedSilenceCount();
    StudioLabelButton* cut = button("cutSilence");
    const std::string english = cutSilenceTitle(count, false);
    cut->setText(QString::fromStdString(zarnText(english, cutSilenceTitle(count, true), model_.language.get())));
    cut->setButtonStyle(ZarnGlassButtonStyle{count > 0});
    cut->setLabelColor(zarnQColor(count < 1 ? ZarnGlassTokens::textSecondary : ZarnGlassTokens::danger));
    // Comes after the text change, because a count that appears or grows widens the button and
    // nothing else resizes the row.
    row_->adjustSize();
}

// Tracks a drag across three events: the press stores where it began, moves scroll once the drag
// distance is reached, and the release clears the state. Returning true consumes an event; the
// others go on to the watched widget, so a press on a button still reaches it and can become a
// click.
bool TimelineToolbarView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Global coordinates, because the row moves under the pointer while it scrolls and
            // local ones would shift with it.
            dragOrigin_ = mouse->globalPosition().toPoint();
            dragStartOffset_ = horizontalScrollBar()->value();
            dragging_ = false;
            // The row's own margins and gaps take the press, so the drag's moves come to it.
            if (watched == row_) return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves without a recorded press, or with the left button up, are left alone.
        if (!dragOrigin_ || !(mouse->buttons() & Qt::LeftButton)) break;
        const int moved = mouse->globalPosition().toPoint().x() - dragOrigin_->x();
        if (!dragging_) {
            // A row that fits has nothing to drag; a small wobble of a click is no drag.
            if (horizontalScrollBar()->maximum() == 0 || std::abs(moved) < QApplication::startDragDistance()) break;
            dragging_ = true;
            // Done once, when the drag begins, so that letting go of the button afterwards does
            // not trigger its action.
            if (auto* pressed = qobject_cast<ZarnButton*>(watched)) pressed->cancelPress();
        }
        // Counted from the offset at the press, not from the last move, so rounding and the ends
        // of the range add no drift. With a start offset of 100, a pointer 30 points to the left
        // gives 130; the scroll bar limits the value to its range.
        horizontalScrollBar()->setValue(dragStartOffset_ - moved);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The button sees its release and, no longer down after a drag, does not click.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dragOrigin_.reset();
            dragging_ = false;
            if (watched == row_) return true;
        }
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void TimelineToolbarView::paintEvent(QPaintEvent* event) {
    // A scroll area's paint events belong to its viewport, so the painter opens on that and not on
    // this widget. The row is a child of the viewport and is painted over the tint.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), zarnQColor(ZarnColor::black(0.14)));
    QScrollArea::paintEvent(event);
}

void TimelineToolbarView::wheelEvent(QWheelEvent* event) {
    // The row only scrolls sideways; a plain wheel moves it too.
    const QPoint delta = event->angleDelta();
    // Sideways movement wins when both axes report some; the vertical one counts only when there
    // is none.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // A usual wheel notch of 120 moves the row by 60 points, and a positive delta scrolls towards
    // the start.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    // Accepted even at either end of the row, so the wheel does not go on to scroll a parent.
    event->accept();
}

// True for a project with no tracks as well as for one whose tracks are all empty; a single clip
// hides the banner.
bool EmptyTimelineBannerView::isShown(const SorvikProject& project) {
    return std::none_of(project.tracks.begin(), project.tracks.end(),
                        [](const AudioTrack& track) { return !track.clips.empty(); });
}

EmptyTimelineBannerView::EmptyTimelineBannerView(SorvikStudioViewModel& model, QColor accent, QWidget* parent)
    : QWidget(parent), model_(model), accent_(accent) {
    ensureStudioSymbols();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    auto* symbol = new QLabel(this);
    // Rendered once, with the accent and the pixel ratio at construction; relabel does not touch
    // it.
    symbol->setPixmap(QPixmap::fromImage(ZarnSymbols::image("waveform.path", 18, accent_, devicePixelRatioF())));
    layout->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    headline_ = StudioWidgets::label(this, ZarnFonts::system(12, QFont::DemiBold), zarnQColor(ZarnGlassTokens::textPrimary));
    features_ = StudioWidgets::label(this, ZarnFonts::system(11), zarnQColor(ZarnGlassTokens::textSecondary));
    for (QLabel* label : {headline_, features_}) {
        // Ignoring the text's width lets the banner become narrower than these long sentences,
        // which would otherwise set its minimum width.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    layout->addLayout(texts, 1);
    demo_ = new StudioLabelButton(QString(), ZarnPrimaryButtonStyle{}, this);
    layout->addWidget(demo_, 0, Qt::AlignVCenter);
    connect(demo_, &QAbstractButton::clicked, this, [this] { model_.loadPodcastDemo(); });
    relabel();
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
}

void EmptyTimelineBannerView::relabel() {
    const ZarnLanguage language = model_.language.get();
    headline_->setText(text(
        "Drop WAV, AIFF, MP3, M4A, or FLAC audio anywhere — or generate an instant Podcast Demo.",
        "WAV, AIFF, MP3, M4A veya FLAC dosyalarını buraya sürükleyin — ya da anında Podcast Demo oluşturun.", language));
    features_->setText(text(
        "Real ITU-R BS.1770 LUFS metering, 1-click silence trimmer, 10-band mastering EQ, and Mid-Side stem split ready.",
        "Gerçek ITU-R BS.1770 LUFS ölçümü, tek tık sessizlik kesici, 10 bant EQ ve Mid-Side ayrıştırma hazır.", language));
    // The labels can be cut off in a narrow window, so the tooltips carry the full sentences. They
    // copy the text just set and must follow it.
    headline_->setToolTip(headline_->text());
    features_->setToolTip(features_->text());
    demo_->setText(text("Generate Podcast Demo", "Podcast Demo Oluştur", language));
}

void EmptyTimelineBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Works on a copy, so the stored accent keeps its own opacity.
    QColor fill = accent_;
    fill.setAlphaF(0.14f);
    painter.fillRect(rect(), fill);
}
