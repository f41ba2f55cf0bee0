#pragma once

#include <string>

// The inspector's transient state: the effect filter, the title typed for a new chapter, and
// which stem jobs a press of this inspector started and that still run. The inspector owns one
// for as long as it is shown, so all of it survives switching tabs.
struct MasteringInspectorUIState {
    std::string auSearchQuery;
    std::string newChapterTitle;
    // Set when a stem press started a job; cleared once the view model is no longer busy.
    bool stemSplitRunning = false;
    bool stemExportRunning = false;
};
