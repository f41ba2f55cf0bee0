#pragma once

#include "ZarnKit/Design/ZarnLanguageAwareUIState.hpp"

// The wallet popover's state: the language revision only.
class ZarnCreditsWalletPopoverUIState : public ZarnLanguageAwareUIState {
public:
    using ZarnLanguageAwareUIState::ZarnLanguageAwareUIState;
};
