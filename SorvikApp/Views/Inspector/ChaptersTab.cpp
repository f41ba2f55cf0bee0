/*
 * Shows the project's chapters as rows and turns the person's input into calls on
 * context_.actions. No handler edits the rows directly: an action changes the project, the
 * project's changed signal calls rebuildRows, and the rows are made anew from the chapter list. A
 * language change takes the other path, through refresh, which rewrites the fixed texts and leaves
 * the rows alone. The title being typed is mirrored into context_.uiState, so it outlasts this
 * widget.
 */
#include "SorvikApp/Views/Inspector/ChaptersTab.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioPlainButtons.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {

// The row's time stamp: bold monospaced warning text on warning at 16 %, padded 6 x 3.
class ChapterTimeButton : public QAbstractButton {
public:
    // The fixed size policy makes a layout give the button exactly its sizeHint, so the tinted
    // background stays tight around the stamp.
    explicit ChapterTimeButton(const QString& stamp, QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(stamp);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measures with the widget's current font, so the hint follows a setFont made after
    // construction, as ChapterRowView does.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The 12 and 6 are the padding on both sides together. Rounding up keeps a fractional
        // width from cutting the last digit: an advance of 48.2 gives 60.2, so 61 pixels.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 12)), int(std::ceil(metrics.height() + 6)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        // Holding the button down deepens the fill from 16 % to 28 %. QAbstractButton repaints
        // itself on press and release, so no extra update is needed.
        painter.setBrush(zarnQColor(ZarnGlassTokens::warning.withAlpha(isDown() ? 0.28 : 0.16)));
        painter.drawPath(ZarnShapes::continuousRoundedRect(QRectF(rect()), 5));
        painter.setFont(font());
        painter.setPen(zarnQColor(ZarnGlassTokens::warning));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

} // namespace

// A row is a snapshot of one chapter: id, time and title are taken here and the row has no method
// to refresh them. A changed chapter therefore gets a new row from ChaptersTab::rebuildRows.
ChapterRowView::ChapterRowView(const ChapterMarker& chapter, QWidget* parent) : QWidget(parent), id_(chapter.id) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    time_ = new ChapterTimeButton(QString::fromStdString(SorvikTimeFormatter::chapterTimestamp(chapter.time)));
    time_->setFont(ZarnFonts::monospaced(10.5, QFont::Bold));
    title_ = new InspectorElidedText(ZarnFonts::system(11.5, QFont::Medium), zarnQColor(ZarnGlassTokens::textPrimary));
    title_->setText(QString::fromStdString(chapter.title));
    // The ignored width lets the layout shrink a long title below its natural width instead of
    // widening the row. With stretch 1 it takes whatever the two buttons leave over.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    delete_ = new StudioSymbolButton("trash", 10, zarnQColor(ZarnGlassTokens::textMuted));
    // The three children were made without a parent. The layout already belongs to this row, so
    // adding them makes the row their parent, and they are deleted with it.
    layout->addWidget(time_);
    layout->addWidget(title_, 1);
    layout->addWidget(delete_);
}

// Defined here rather than in the header, where StudioSymbolButton is only declared: turning its
// pointer into a QAbstractButton pointer needs the full class.
QAbstractButton* ChapterRowView::deleteButton() const { return delete_; }

void ChapterRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(zarnQColor(ZarnGlassTokens::surface1));
    painter.drawPath(ZarnShapes::continuousRoundedRect(QRectF(rect()), 7));
}

ChaptersTab::ChaptersTab(const MasteringInspectorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto card = InspectorParts::fillWithCard(this);

    title_ = new InspectorSymbolTitle("flag.fill", zarnQColor(ZarnGlassTokens::warning), InspectorParts::font(12.5, QFont::Bold));
    card.column->addWidget(title_);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(6);
    field_ = new InspectorTextField;
    // The stored title is restored before textChanged is connected, so filling the field does not
    // write the same text back.
    field_->edit()->setText(QString::fromStdString(context_.uiState.newChapterTitle));
    connect(field_->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { context_.uiState.newChapterTitle = text.toStdString(); });
    // Return and the Add button share addChapter, so both clear the field in the same way.
    connect(field_->edit(), &QLineEdit::returnPressed, this, [this] { addChapter(); });
    add_ = new StudioLabelButton(QString(), ZarnPrimaryButtonStyle{});
    add_->setLabelFont(ZarnFonts::system(11.5, QFont::DemiBold));
    connect(add_, &QAbstractButton::clicked, this, [this] { addChapter(); });
    addRow->addWidget(field_, 1);
    addRow->addWidget(add_);
    card.column->addLayout(addRow);

    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(10);
    card.column->addWidget(list_);
    empty_ = InspectorParts::label(InspectorParts::caption(), zarnQColor(ZarnGlassTokens::textSecondary));
    empty_->setWordWrap(true);
    card.column->addWidget(empty_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    copy_ = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false});
    copy_->setSymbol("doc.on.doc");
    export_ = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false});
    export_->setSymbol("square.and.arrow.up");
    // Equal stretch and expanding widths split the line evenly between the two exports, whatever
    // the length of their texts in either language.
    for (StudioLabelButton* button : {copy_, export_}) {
        button->setLabelFont(InspectorParts::caption());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    connect(copy_, &QAbstractButton::clicked, this, [this] { context_.actions.copyYouTubeChaptersToClipboard(); });
    connect(export_, &QAbstractButton::clicked, this, [this] { context_.actions.exportChaptersToFolder(); });
    card.column->addLayout(buttons);

    connections_.connect(context_.model.project.changed, [this](const SorvikProject&) { rebuildRows(); });
    connections_.connect(context_.model.language.changed, [this](const ZarnLanguage&) { refresh(); });
    refresh();
    // Forced because shownChapters_ starts out empty. For a project without chapters the
    // comparison would find no difference and return before the visibility of list_ and empty_ had
    // been set.
    rebuildRows(true);
}

void ChaptersTab::addChapter() {
    // Passed on exactly as typed: the view model names an untitled chapter itself.
    const std::string title = field_->edit()->text().toStdString();
    context_.actions.addChapterAtPlayhead(title);
    // The field is emptied after the action whatever came of it, as no result is looked at. If it
    // held text, this also fires textChanged, which empties the stored title.
    field_->edit()->clear();
    context_.uiState.newChapterTitle.clear();
}

// The project signal also arrives for edits that have nothing to do with chapters. Comparing with
// the list last shown keeps the existing rows in those cases; force skips the comparison.
void ChaptersTab::rebuildRows(bool force) {
    const auto& chapters = context_.model.project.get().chapters;
    if (!force && chapters == shownChapters_) return;
    shownChapters_ = chapters;
    // Later: a row's own delete button may have started this rebuild.
    for (ChapterRowView* row : rows_) {
        // deleteLater keeps the row alive until control returns to the event loop. Hiding it takes
        // it out of the layout's arrangement at once, so old and new rows are not seen together.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const ChapterMarker& chapter : chapters) {
        auto* row = new ChapterRowView(chapter, list_);
        // Time and id are copied into the click handlers. A reference to the chapter would point
        // into a list that can change while the row still exists.
        const double time = chapter.time;
        const ZarnUUID id = chapter.id;
        connect(row->timeButton(), &QAbstractButton::clicked, this, [this, time] { context_.actions.seek(time); });
        connect(row->deleteButton(), &QAbstractButton::clicked, this, [this, id] { context_.actions.removeChapter(id); });
        listLayout_->addWidget(row);
        rows_.push_back(row);
    }
    // Exactly one of the two is shown: the rows, or the notice that there are none. Hiding the
    // empty list also removes its gap in the card's column.
    list_->setVisible(!chapters.empty());
    empty_->setVisible(chapters.empty());
}

// Sets every text that depends on the language. Rows hold a time stamp and the person's own title,
// neither of which is translated, so they are not rebuilt, and text already typed in the field
// stays.
void ChaptersTab::refresh() {
    title_->setText(context_.qtext("Podcast & YouTube Chapters", "Podcast ve YouTube Bölümleri"));
    field_->edit()->setPlaceholderText(context_.qtext("Chapter title at playhead…", "Oynatma konumunda bölüm başlığı…"));
    add_->setText(context_.qtext("Add", "Ekle"));
    empty_->setText(context_.qtext("No chapter markers yet. Move playhead and add chapters.", "Henüz bölüm işareti yok."));
    copy_->setText(context_.qtext("Copy YouTube", "YouTube Kopyala"));
    export_->setText(context_.qtext("Export .txt/.json", ".txt/.json Aktar"));
}
