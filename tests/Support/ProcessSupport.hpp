#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"

namespace sorvik::test {

// A process identifier that belonged to a child which has ended and been reaped.
inline std::int32_t endedProcessIdentifier() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A manual main executor for a scope: work posted to the main thread runs when the test says.
class ScopedManualMainExecutor {
public:
    ScopedManualMainExecutor() : previous_(ZarnMainExecutor::setShared(executor)) {}
    ~ScopedManualMainExecutor() { ZarnMainExecutor::setShared(previous_); }
    ScopedManualMainExecutor(const ScopedManualMainExecutor&) = delete;
    ScopedManualMainExecutor& operator=(const ScopedManualMainExecutor&) = delete;

    const std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();

private:
    std::shared_ptr<ZarnMainExecutor> previous_;
};

// What this thread starts in the scope runs ahead of ordinary work where the machine allows it:
// the test rig's servers and listeners, which a loaded machine would otherwise starve into
// faults that are not the program's. (On Linux the nice value is the calling thread's.)
class ScopedRigPriority {
public:
    ScopedRigPriority() : previous_(::getpriority(PRIO_PROCESS, 0)) { ::setpriority(PRIO_PROCESS, 0, -10); }
    ~ScopedRigPriority() { ::setpriority(PRIO_PROCESS, 0, previous_); }
    ScopedRigPriority(const ScopedRigPriority&) = delete;
    ScopedRigPriority& operator=(const ScopedRigPriority&) = delete;

private:
    int previous_;
};

} // namespace sorvik::test
