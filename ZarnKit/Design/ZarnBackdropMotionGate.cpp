/*
 * Combines the motion setting with system and window states into one answer, keeping no state
 * between calls.
 */
#include "ZarnKit/Design/ZarnBackdropMotionGate.hpp"

namespace ZarnBackdropMotionGate {

bool shouldRunMotion(const Conditions& conditions) {
    // Default Conditions give false, because hasWindow, windowVisible and windowExposed all start
    // false.
    return conditions.motion != ZarnBackgroundMotion::static_ && !conditions.reduceMotion && !conditions.screenAsleep &&
           !conditions.applicationHidden && !conditions.lowPowerMode && conditions.hasWindow &&
           conditions.windowVisible && !conditions.windowMinimized && conditions.windowExposed;
}

} // namespace ZarnBackdropMotionGate
