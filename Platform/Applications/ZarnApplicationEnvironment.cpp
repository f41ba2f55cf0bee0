/*
 * Keeps the process-wide environment behind one mutex: shared() copies the pointer out and
 * setShared() exchanges it, so callers still holding a replaced environment can go on using it.
 */
#include "Platform/Applications/ZarnApplicationEnvironment.hpp"

#include <mutex>

#include "Platform/Applications/ZarnLinuxApplicationEnvironment.hpp"

namespace {

std::mutex environmentMutex;

std::shared_ptr<ZarnApplicationEnvironment>& current() {
    static std::shared_ptr<ZarnApplicationEnvironment> environment = std::make_shared<ZarnLinuxApplicationEnvironment>();
    return environment;
}

} // namespace

std::shared_ptr<ZarnApplicationEnvironment> ZarnApplicationEnvironment::shared() {
    std::lock_guard lock(environmentMutex);
    return current();
}

std::shared_ptr<ZarnApplicationEnvironment> ZarnApplicationEnvironment::setShared(
    std::shared_ptr<ZarnApplicationEnvironment> environment) {
    if (!environment) environment = std::make_shared<ZarnLinuxApplicationEnvironment>();
    std::lock_guard lock(environmentMutex);
    // After the swap the parameter holds the previous environment, so the caller can put it back
    // later.
    std::swap(current(), environment);
    return environment;
}
