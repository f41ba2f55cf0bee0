/*
 * Fills an undo history with projects that differ only in their names, then reads the order of the
 * snapshots back through undo and redo. The first two tests push more states than the limit holds,
 * to show which ones are dropped. The last walks one history through undo, redo, a new edit and a
 * clear, so each step there depends on the state left by the one before.
 */
#include "SorvikCore/Services/SorvikUndoManager.hpp"

#include <gtest/gtest.h>

namespace {

SorvikProject named(const std::string& name) {
    SorvikProject project = SorvikProject::starterSession();
    project.name = name;
    return project;
}

} // namespace

TEST(UndoManagerTest, LimitIsAtLeastFive) {
    const std::pair<int, int> limits[] = {{0, 5}, {-3, 5}, {4, 5}, {5, 5}, {80, 80}};
    for (const auto& [given, kept] : limits) {
        SorvikUndoManager history(given);
        EXPECT_EQ(history.maxHistoryCount(), kept);
        for (int step = 0; step < kept + 2; ++step) {
            // Two states more than the limit are recorded, so the count shows that the limit
            // holds: given 0, seven states go in and five stay.
            history.recordState("Edit " + std::to_string(step), named("P" + std::to_string(step)));
        }
        EXPECT_EQ(history.undoCount(), static_cast<std::size_t>(kept)) << given;
    }
}

TEST(UndoManagerTest, KeepsTheNewestSnapshotsAtTheLimit) {
    SorvikUndoManager history(80);
    for (int step = 0; step < 82; ++step) {
        history.recordState("Edit " + std::to_string(step), named("P" + std::to_string(step)));
    }
    const SorvikProject current = named("current");
    // Of P0 to P81 the two oldest were dropped, so 80 undos give P81 down to P2.
    for (int step = 81; step >= 2; --step) {
        const std::optional<SorvikProject> restored = history.undo(current);
        ASSERT_TRUE(restored) << step;
        EXPECT_EQ(restored->name, "P" + std::to_string(step));
    }
    // An undo with nothing left must not add to the redo side, which stays at 80.
    EXPECT_FALSE(history.undo(current));
    EXPECT_EQ(history.redoCount(), 80u);
}

TEST(UndoManagerTest, UndoAndRedoTradeTheCurrentProject) {
    SorvikUndoManager history(80);
    const SorvikProject p0 = named("P0"), p1 = named("P1"), p2 = named("P2");
    EXPECT_FALSE(history.undo(p0));
    EXPECT_FALSE(history.redo(p0));
    EXPECT_FALSE(history.nextUndoActionName());

    history.recordState("A", p0);
    history.recordState("B", p1);
    // "B" was recorded with the project from before that edit, p1. The undo hands it back and
    // keeps p2, the project passed in, for the redo below.
    EXPECT_EQ(history.undo(p2), p1);
    EXPECT_EQ(history.nextRedoActionName(), "B");
    EXPECT_EQ(history.nextUndoActionName(), "A");
    EXPECT_EQ(history.redo(p1), p2);
    EXPECT_EQ(history.nextUndoActionName(), "B");
    EXPECT_FALSE(history.canRedo());

    EXPECT_EQ(history.undo(p2), p1);
    EXPECT_TRUE(history.canRedo());
    history.recordState("C", p1);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.nextUndoActionName(), "C");

    // This leaves "A" to undo and "C" to redo, so the clear has both sides to empty.
    history.undo(p2);
    history.clear();
    EXPECT_EQ(history.undoCount(), 0u);
    EXPECT_EQ(history.redoCount(), 0u);
    EXPECT_FALSE(history.nextUndoActionName());
    EXPECT_FALSE(history.nextRedoActionName());
}
