/*
 * Keeps two stacks of project copies and moves one entry between them for each undo or redo. A new
 * edit pushes onto the undo stack and empties the redo stack. Undo and redo share one helper,
 * which swaps the caller's current project for the stored one.
 */
#include "SorvikCore/Services/SorvikUndoManager.hpp"

#include <algorithm>

namespace {

std::optional<SorvikProject> moveNewest(std::vector<SorvikUndoSnapshot>& from, std::vector<SorvikUndoSnapshot>& to,
                                        const SorvikProject& currentProject) {
    if (from.empty()) {
        return std::nullopt;
    }
    SorvikUndoSnapshot newest = std::move(from.back());
    from.pop_back();
    // The current project takes over the action name, so the opposite step shows the same edit.
    to.push_back(SorvikUndoSnapshot{newest.actionName, currentProject, std::chrono::system_clock::now()});
    // A member is not moved implicitly on return; without std::move the whole project would be
    // copied.
    return std::move(newest.project);
}

std::optional<std::string> newestActionName(const std::vector<SorvikUndoSnapshot>& stack) {
    if (stack.empty()) {
        return std::nullopt;
    }
    return stack.back().actionName;
}

} // namespace

SorvikUndoManager::SorvikUndoManager(int maxHistoryCount)
    : maxHistoryCount_(std::max(maxHistoryCount, smallestHistoryCount)) {}

void SorvikUndoManager::recordState(const std::string& before, const SorvikProject& project) {
    undoStack_.push_back(SorvikUndoSnapshot{before, project, std::chrono::system_clock::now()});
    const auto limit = static_cast<std::size_t>(maxHistoryCount_);
    // Without this test, a stack shorter than the limit would put the end of the erased range
    // before its beginning.
    if (undoStack_.size() > limit) {
        undoStack_.erase(undoStack_.begin(), undoStack_.end() - static_cast<std::ptrdiff_t>(limit));
    }
    redoStack_.clear();
}

std::optional<SorvikProject> SorvikUndoManager::undo(const SorvikProject& currentProject) {
    return moveNewest(undoStack_, redoStack_, currentProject);
}

// Redo pushes onto the undo stack without trimming it: it only returns what undo took.
std::optional<SorvikProject> SorvikUndoManager::redo(const SorvikProject& currentProject) {
    return moveNewest(redoStack_, undoStack_, currentProject);
}

void SorvikUndoManager::clear() {
    undoStack_.clear();
    redoStack_.clear();
}

std::optional<std::string> SorvikUndoManager::nextUndoActionName() const {
    return newestActionName(undoStack_);
}

std::optional<std::string> SorvikUndoManager::nextRedoActionName() const {
    return newestActionName(redoStack_);
}
