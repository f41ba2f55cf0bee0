#pragma once

// A widget that adopts this (or lies inside one that does) keeps its own mouse drags inside a
// draggable floating panel instead of moving the panel.
class ZarnCustomDragTrackingView {
public:
    virtual ~ZarnCustomDragTrackingView() = default;
};
