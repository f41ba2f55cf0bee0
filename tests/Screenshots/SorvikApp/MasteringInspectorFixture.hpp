#pragma once

#include <functional>
#include <vector>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"

namespace sorvik::views {

// Starts the fixture's view model on `project` as StudioViewFixture::start does, but with the
// installed effects that `scan` lists (the machine's LV2 plugins when none is given).
SorvikStudioViewModel& startWithEffects(StudioViewFixture& fixture, const SorvikProject& project,
                                        std::function<std::vector<AUv3EffectInfo>()> scan = {});

} // namespace sorvik::views
