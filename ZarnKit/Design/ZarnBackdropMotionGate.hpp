#pragma once

#include "ZarnKit/Design/ZarnBackgroundMotion.hpp"

// Whether the backdrop may move: only when someone can see it and nobody asked it to keep still.
namespace ZarnBackdropMotionGate {

struct Conditions {
    ZarnBackgroundMotion motion = ZarnBackgroundMotion::oceanDrift;
    bool reduceMotion = false;
    bool screenAsleep = false;
    bool applicationHidden = false;
    bool lowPowerMode = false;
    bool hasWindow = false;
    bool windowVisible = false;
    bool windowMinimized = false;
    // The window is mapped and not fully covered (what the window system reports as exposed).
    bool windowExposed = false;
};

bool shouldRunMotion(const Conditions& conditions);

} // namespace ZarnBackdropMotionGate
