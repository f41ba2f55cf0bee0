#pragma once

#include "SorvikCore/Models/SorvikProject.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One whole-project snapshot with the name of the edit it belongs to.
struct SorvikUndoSnapshot {
    std::string actionName;
    SorvikProject project;
    std::chrono::system_clock::time_point timestamp; // when it entered its stack

    bool operator==(const SorvikUndoSnapshot&) const = default;
};

// Undo and redo over whole-project snapshots. The owner records the project
// before each edit and replaces its project with what undo or redo hands back;
// the history never looks inside a project.
class SorvikUndoManager {
public:
    static constexpr int smallestHistoryCount = 5;

    // Limits below 5 become 5.
    explicit SorvikUndoManager(int maxHistoryCount);

    int maxHistoryCount() const noexcept { return maxHistoryCount_; }

    // Records the project as it was before an edit; drops the oldest beyond the limit and clears redo.
    void recordState(const std::string& before, const SorvikProject& project);
    // The project to restore, or nothing when there is nothing to undo.
    std::optional<SorvikProject> undo(const SorvikProject& currentProject);
    std::optional<SorvikProject> redo(const SorvikProject& currentProject);
    void clear();

    bool canUndo() const noexcept { return !undoStack_.empty(); }
    bool canRedo() const noexcept { return !redoStack_.empty(); }
    std::size_t undoCount() const noexcept { return undoStack_.size(); }
    std::size_t redoCount() const noexcept { return redoStack_.size(); }
    std::optional<std::string> nextUndoActionName() const;
    std::optional<std::string> nextRedoActionName() const;

private:
    int maxHistoryCount_;
    std::vector<SorvikUndoSnapshot> undoStack_; // oldest first
    std::vector<SorvikUndoSnapshot> redoStack_; // oldest first
};
