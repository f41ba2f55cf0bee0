/*
 * Two routes to text that ignores the user's locale: fixed goes through {fmt}, while cFormat hands
 * its arguments to cFormatList, which runs vsnprintf with the calling thread switched to the C
 * locale.
 */
#include "Platform/Format/ZarnNumberFormat.hpp"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include <fmt/format.h>
#include <locale.h>

namespace ZarnNumberFormat {
namespace {

locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches this thread to the C locale for one call; other threads keep theirs.
class ThreadCLocale {
public:
    ThreadCLocale() : previous_(::uselocale(cLocale())) {}
    ~ThreadCLocale() { ::uselocale(previous_); }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

std::string fixed(double value, int decimals) {
    // Decimals outside 0 to 100 are clamped, as {fmt} throws on a negative precision: 3.14159 with
    // -2 gives "3".
    return fmt::format("{:.{}f}", value, std::clamp(decimals, 0, 100));
}

std::string cFormatList(const char* format, std::va_list arguments) {
    const ThreadCLocale cStyle;
    // Readouts are formatted with every meter tick: short ones need one pass and no allocation.
    char shortText[128];
    std::va_list again;
    // The first vsnprintf uses up arguments, so a second pass needs a copy taken beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(shortText, sizeof shortText, format, arguments);
    // length leaves out the terminator: 127 characters fit the 128 bytes, 128 need the second
    // pass. A negative length, an error, becomes an empty string.
    if (length <= 0 || std::size_t(length) < sizeof shortText) {
        va_end(again);
        return length <= 0 ? std::string() : std::string(shortText, static_cast<std::size_t>(length));
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string cFormat(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = cFormatList(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace ZarnNumberFormat
