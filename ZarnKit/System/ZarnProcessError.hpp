#pragma once

#include <cstdint>
#include <string>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// Failures around running a tool. The runner itself throws only `cancelled`;
// the other cases are for callers that report a missing tool or a failed run.
class ZarnProcessError : public ZarnError {
public:
    enum class Kind { binaryNotFound, nonZeroExit, cancelled };

    static ZarnProcessError binaryNotFound(std::string name);
    static ZarnProcessError nonZeroExit(int32_t code, std::string stderrText);
    static ZarnProcessError cancelled();

    Kind kind() const noexcept { return kind_; }
    const std::string& name() const noexcept { return name_; }
    int32_t code() const noexcept { return code_; }
    const std::string& stderrText() const noexcept { return stderrText_; }

    std::string errorDescription(ZarnLanguage language = ZarnLanguage::current()) const;

private:
    ZarnProcessError(Kind kind, std::string name, int32_t code, std::string stderrText);

    Kind kind_;
    std::string name_;
    int32_t code_ = 0;
    std::string stderrText_;
};
