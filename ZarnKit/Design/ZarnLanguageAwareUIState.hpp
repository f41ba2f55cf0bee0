#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Notifications/ZarnNotificationCenter.hpp"
#include "Platform/Observation/ZarnSignal.hpp"

// The base of view states that redraw when the interface language changes: each change of the
// language raises languageRevision by one, on the main executor. Main thread only. The
// registration holds the state weakly, so a late notification after release does nothing.
class ZarnLanguageAwareUIState {
public:
    explicit ZarnLanguageAwareUIState(std::shared_ptr<ZarnMainExecutor> executor = ZarnMainExecutor::shared());
    virtual ~ZarnLanguageAwareUIState();
    ZarnLanguageAwareUIState(const ZarnLanguageAwareUIState&) = delete;
    ZarnLanguageAwareUIState& operator=(const ZarnLanguageAwareUIState&) = delete;

    std::int64_t languageRevision() const { return core_->revision; }
    ZarnSignal<std::int64_t> languageRevisionChanged;

private:
    struct Core {
        std::int64_t revision = 0;
        ZarnLanguageAwareUIState* owner = nullptr;
    };
    std::shared_ptr<Core> core_;
    ZarnNotificationCenter::Token observer_ = 0;
};
