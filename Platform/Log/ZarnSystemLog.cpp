/*
 * Writes one-line messages to syslog(3) through a replaceable sink. A log handle keeps its
 * subsystem, category and sink and passes each call on to the sink. The built-in sink maps a
 * message type to a syslog priority in one place, so its mask test and its write agree. log() does
 * not ask isEnabled() first, so a caller wanting to avoid building a costly message asks
 * beforehand.
 */
#include "Platform/Log/ZarnSystemLog.hpp"

#include <string>

#include <syslog.h>

namespace {

int priority(ZarnSystemLogType type) noexcept
{
    switch (type) {
    case ZarnSystemLogType::debug: return LOG_DEBUG;
    case ZarnSystemLogType::info: return LOG_INFO;
    case ZarnSystemLogType::error: return LOG_ERR;
    }
    return LOG_INFO;
}

class SyslogSink final : public ZarnSystemLogSink {
public:
    bool isEnabled(ZarnSystemLogType type) const override
    {
        // setlogmask(0) reads the mask without changing it.
        return (setlogmask(0) & LOG_MASK(priority(type))) != 0;
    }

    void write(std::string_view subsystem, std::string_view category, ZarnSystemLogType type,
               std::string_view message) override
    {
        std::string line;
        // The 3 covers the "/" and the ": " between the parts.
        line.reserve(subsystem.size() + category.size() + message.size() + 3);
        line.append(subsystem).append("/").append(category).append(": ").append(message);
        // The text goes as an argument, never as the format.
        ::syslog(LOG_USER | priority(type), "%s", line.c_str());
    }
};

} // namespace

std::shared_ptr<ZarnSystemLogSink> ZarnSystemLogSink::syslog()
{
    static const std::shared_ptr<ZarnSystemLogSink> sink = std::make_shared<SyslogSink>();
    return sink;
}

// A null sink is replaced by the syslog one, so the methods below call sink_ unchecked.
ZarnSystemLog::ZarnSystemLog(std::string subsystem, std::string category, std::shared_ptr<ZarnSystemLogSink> sink)
    : subsystem_(std::move(subsystem)), category_(std::move(category)),
      sink_(sink ? std::move(sink) : ZarnSystemLogSink::syslog())
{
}

bool ZarnSystemLog::isEnabled(ZarnSystemLogType type) const
{
    return sink_->isEnabled(type);
}

void ZarnSystemLog::log(ZarnSystemLogType type, std::string_view message) const
{
    sink_->write(subsystem_, category_, type, message);
}
