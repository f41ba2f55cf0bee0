#pragma once

#include <memory>
#include <string>
#include <string_view>

// The system log's message types that the kit uses.
enum class ZarnSystemLogType { debug, info, error };

// Where mirrored messages go. The default writes to syslog(3), which journald collects;
// tests hand in their own sink to see what would be sent.
class ZarnSystemLogSink {
public:
    virtual ~ZarnSystemLogSink() = default;
    virtual bool isEnabled(ZarnSystemLogType type) const = 0;
    virtual void write(std::string_view subsystem, std::string_view category, ZarnSystemLogType type,
                       std::string_view message) = 0;

    // The process's syslog sink: "<subsystem>/<category>: <message>" at LOG_DEBUG, LOG_INFO or
    // LOG_ERR of the user facility, the program's name as the identifier.
    static std::shared_ptr<ZarnSystemLogSink> syslog();
};

// A handle on the system log for one subsystem and category; cheap to copy, thread-safe.
class ZarnSystemLog {
public:
    ZarnSystemLog(std::string subsystem, std::string category,
                  std::shared_ptr<ZarnSystemLogSink> sink = ZarnSystemLogSink::syslog());

    const std::string& subsystem() const noexcept { return subsystem_; }
    const std::string& category() const noexcept { return category_; }

    bool isEnabled(ZarnSystemLogType type) const;
    void log(ZarnSystemLogType type, std::string_view message) const;

private:
    std::string subsystem_;
    std::string category_;
    std::shared_ptr<ZarnSystemLogSink> sink_;
};
