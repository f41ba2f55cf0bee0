#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <vector>

#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QLabel;
class QVBoxLayout;
class InspectorElidedText;
class InspectorSymbolTitle;
class InspectorTextField;
class StudioLabelButton;
class StudioSymbolButton;

// One chapter of the chapters tab: its time stamp (a button that moves the playhead there),
// its title on one line and a delete button.
class ChapterRowView : public QWidget {
    Q_OBJECT
public:
    ChapterRowView(const ChapterMarker& chapter, QWidget* parent = nullptr);
    const ZarnUUID& chapterID() const { return id_; }
    QAbstractButton* timeButton() const { return time_; }
    InspectorElidedText* titleText() const { return title_; }
    QAbstractButton* deleteButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZarnUUID id_;
    QAbstractButton* time_;
    InspectorElidedText* title_;
    StudioSymbolButton* delete_;
};

// The inspector's chapters tab: a title field with an Add button that adds a chapter at the
// playhead (Return does the same), the project's chapters, and the two exports (the YouTube
// list to the clipboard, the chapter files to a folder).
class ChaptersTab : public QWidget {
    Q_OBJECT
public:
    explicit ChaptersTab(const MasteringInspectorContext& context, QWidget* parent = nullptr);

    InspectorTextField* titleField() const { return field_; }
    StudioLabelButton* addButton() const { return add_; }
    const std::vector<ChapterRowView*>& rows() const { return rows_; }
    QLabel* emptyText() const { return empty_; }
    StudioLabelButton* copyButton() const { return copy_; }
    StudioLabelButton* exportButton() const { return export_; }

private:
    void addChapter();
    void rebuildRows(bool force = false);
    void refresh();

    MasteringInspectorContext context_;
    InspectorSymbolTitle* title_;
    InspectorTextField* field_;
    StudioLabelButton* add_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::vector<ChapterRowView*> rows_;
    std::vector<ChapterMarker> shownChapters_;
    QLabel* empty_;
    StudioLabelButton* copy_;
    StudioLabelButton* export_;
    SorvikViewConnections connections_;
};
