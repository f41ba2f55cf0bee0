#pragma once

#include "ZarnKit/Design/ZarnLanguageAwareUIState.hpp"

// The credits pill's state: the language revision and whether its wallet popover is open.
class ZarnCreditsHeaderPillUIState : public ZarnLanguageAwareUIState {
public:
    using ZarnLanguageAwareUIState::ZarnLanguageAwareUIState;
    bool isPopoverPresented = false;
};
