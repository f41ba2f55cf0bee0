#pragma once

// The studio window's own layout state: whether the mastering inspector is shown. The root
// view keeps it for as long as the window lives, so it survives closing and showing the window
// but not a relaunch.
struct SorvikMainLayoutUIState {
    bool isInspectorVisible = true;
};
