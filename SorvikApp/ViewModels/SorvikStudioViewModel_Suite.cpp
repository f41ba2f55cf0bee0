// The studio's presence in the suite: its live activity tile.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

// The suite's telemetry bus is not part of this build yet: the tile has nowhere to go.
void SorvikStudioViewModel::publishLiveActivityTile(bool force) {
    const TimePoint now = executor_->now();
    if (!force && lastLiveTilePublish_ && now - *lastLiveTilePublish_ < liveTileInterval) return;
    lastLiveTilePublish_ = now;
}

void SorvikStudioViewModel::clearLiveTile() {}
