/*
 * Turns system clock times into UTC date-time text and back. Both formatters round down to their
 * unit and share formatSeconds for the calendar part. parse walks the text once from left to right
 * with a Scanner, gives up at the first mismatch, and only then checks ranges, applies the offset
 * and makes sure the clock can hold the result.
 */
#include "Platform/Time/ZarnISO8601.hpp"

#include <fmt/format.h>

namespace ZarnISO8601 {
namespace {

using namespace std::chrono;

std::string formatSeconds(sys_seconds seconds) {
    // Rounding down also works before 1970: one second before the epoch falls on day -1,
    // 1969-12-31, with 23:59:59 left for the clock.
    const sys_days day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// A cursor over the text that only moves forward. It refers to the caller's characters without
// copying them.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }

    // Consumes the character only on a match, so parse can try '.', 'Z', '+' and '-' in turn at
    // the same position.
    bool literal(char expected) {
        if (atEnd() || text_[position_] != expected) return false;
        ++position_;
        return true;
    }

    // Needs exactly `count` digits and accepts no sign or space. After a failure some digits may
    // already be consumed, so the caller must give up.
    std::optional<int> digits(int count) {
        int value = 0;
        for (int index = 0; index < count; ++index) {
            if (atEnd() || text_[position_] < '0' || text_[position_] > '9') return std::nullopt;
            value = value * 10 + (text_[position_++] - '0');
        }
        return value;
    }

    // Fraction digits after the point, as nanoseconds (digits past the ninth are dropped).
    std::optional<long> fraction() {
        long nanoseconds = 0;
        int count = 0;
        while (!atEnd() && text_[position_] >= '0' && text_[position_] <= '9') {
            if (count < 9) nanoseconds = nanoseconds * 10 + (text_[position_] - '0');
            ++count;
            ++position_;
        }
        // A point with no digit after it is an error.
        if (count == 0) return std::nullopt;
        // Scales short fractions up to nine digits: ".5" reads as 5 with one digit, and eight
        // multiplications make it 500000000.
        for (int index = count; index < 9; ++index) nanoseconds *= 10;
        return nanoseconds;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace

std::string format(system_clock::time_point time) {
    return formatSeconds(floor<seconds>(time)) + "Z";
}

std::string formatWithMilliseconds(system_clock::time_point time) {
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    // Taken from the rounded milliseconds, so the difference stays between 0 and 999. One
    // millisecond before 1970 gives second -1 and a remainder of 999, printed as 23:59:59.999.
    const auto seconds = floor<std::chrono::seconds>(milliseconds);
    return formatSeconds(seconds) + fmt::format(".{:03}Z", (milliseconds - seconds).count());
}

std::optional<system_clock::time_point> parse(std::string_view text) {
    Scanner scanner(text);
    const auto yearValue = scanner.digits(4);
    if (!yearValue || !scanner.literal('-')) return std::nullopt;
    const auto monthValue = scanner.digits(2);
    if (!monthValue || !scanner.literal('-')) return std::nullopt;
    const auto dayValue = scanner.digits(2);
    if (!dayValue || !scanner.literal('T')) return std::nullopt;
    const auto hourValue = scanner.digits(2);
    if (!hourValue || !scanner.literal(':')) return std::nullopt;
    const auto minuteValue = scanner.digits(2);
    if (!minuteValue || !scanner.literal(':')) return std::nullopt;
    const auto secondValue = scanner.digits(2);
    if (!secondValue) return std::nullopt;

    long nanoseconds = 0;
    if (scanner.literal('.')) {
        const auto fractionValue = scanner.fraction();
        if (!fractionValue) return std::nullopt;
        nanoseconds = *fractionValue;
    }

    int offsetMinutes = 0;
    if (!scanner.literal('Z')) {
        int sign;
        if (scanner.literal('+')) sign = 1;
        else if (scanner.literal('-')) sign = -1;
        else return std::nullopt;
        const auto offsetHours = scanner.digits(2);
        if (!offsetHours || !scanner.literal(':')) return std::nullopt;
        const auto offsetMinuteValue = scanner.digits(2);
        if (!offsetMinuteValue || *offsetHours > 23 || *offsetMinuteValue > 59) return std::nullopt;
        // The sign covers hours and minutes together: "+02:00" is 120 and "-05:30" is -330.
        offsetMinutes = sign * (*offsetHours * 60 + *offsetMinuteValue);
    }
    // Text left over after the zone makes the whole input invalid.
    if (!scanner.atEnd()) return std::nullopt;

    const year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                              day{static_cast<unsigned>(*dayValue)}};
    // ok() rejects dates such as February 30. Second 60 is refused too, so leap seconds do not
    // parse.
    if (!date.ok() || *hourValue > 23 || *minuteValue > 59 || *secondValue > 59) return std::nullopt;

    const auto local = sys_days{date} + hours{*hourValue} + minutes{*minuteValue} + seconds{*secondValue};
    // The offset says how far local time is ahead of UTC, so it is subtracted: 14:00 at +02:00 is
    // 12:00 UTC.
    const auto utc = local - minutes{offsetMinutes};
    // The clock counts nanoseconds in 64 bits: about 1678 to 2262.
    const auto limit = duration_cast<seconds>(system_clock::duration::max()) - seconds{1};
    // Compared in whole seconds, before the conversion to the clock's finer unit could overflow.
    // The second held back in the limit leaves room for the fraction added below.
    if (utc.time_since_epoch() > limit || utc.time_since_epoch() < -limit) return std::nullopt;
    return time_point_cast<system_clock::duration>(utc) +
           duration_cast<system_clock::duration>(std::chrono::nanoseconds{nanoseconds});
}

} // namespace ZarnISO8601
