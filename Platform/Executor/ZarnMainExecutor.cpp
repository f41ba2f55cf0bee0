/*
 * Holds the process-wide executor behind one mutex, so creating the default on first request and
 * swapping in another cannot interleave.
 */
#include "Platform/Executor/ZarnMainExecutor.hpp"

#include <mutex>

#include "Platform/Executor/ZarnManualExecutor.hpp"

namespace {
std::mutex sharedMutex;
std::shared_ptr<ZarnMainExecutor>& sharedStorage() {
    static std::shared_ptr<ZarnMainExecutor> executor;
    return executor;
}
} // namespace

std::shared_ptr<ZarnMainExecutor> ZarnMainExecutor::shared() {
    std::lock_guard lock(sharedMutex);
    auto& executor = sharedStorage();
    if (!executor) executor = std::make_shared<ZarnManualExecutor>();
    return executor;
}

std::shared_ptr<ZarnMainExecutor> ZarnMainExecutor::setShared(std::shared_ptr<ZarnMainExecutor> executor) {
    std::lock_guard lock(sharedMutex);
    // After the swap the parameter holds the previous executor, null if none was set or requested
    // before.
    std::swap(sharedStorage(), executor);
    return executor;
}
