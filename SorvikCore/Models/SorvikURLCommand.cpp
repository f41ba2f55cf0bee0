/*
 * Turns the text of an automation URL into one command, or into nothing when it is not a URL this
 * scheme knows. The text is split into scheme, host, path and query items, and the last three are
 * percent-decoded only after the split. The lowercased host then picks the command, and the path
 * or query supplies its argument. Nothing is opened or run here. A bad loudness value falls back
 * to a default, while a bad URL gives no command.
 */
#include "SorvikCore/Models/SorvikURLCommand.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <locale.h>
#include <utility>
#include <vector>

namespace {

constexpr double defaultTargetLUFS = -16;

// Works on A to Z alone and ignores the locale, so the bytes of UTF-8 letters pass through
// unchanged.
char asciiLower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
    return lowered;
}

bool equalsIgnoringASCIICase(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// "%XX" becomes its byte; a "%" without two hex digits after it stays as written.
// "+" stays "+": automation URLs are not form posts.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Two characters must follow the "%", so "50%" and "%4" are copied as they are; "%2F"
        // becomes "/" and the index skips its two digits.
        if (text[index] == '%' && index + 2 < text.size()) {
            const int high = hexValue(text[index + 1]);
            const int low = hexValue(text[index + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                index += 2;
                continue;
            }
        }
        decoded.push_back(text[index]);
    }
    return decoded;
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value; // absent for an item written without "="
};

struct ParsedURL {
    std::string scheme;
    std::string host;
    std::string path;
    std::vector<QueryItem> queryItems;
};

bool isSchemeCharacter(char character, bool first) {
    const bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
    if (first) return letter;
    return letter || (character >= '0' && character <= '9') || character == '+' || character == '-' ||
           character == '.';
}

// scheme ":" ["//" authority] path ["?" query] ["#" fragment], after RFC 3986.
std::optional<ParsedURL> parseURL(std::string_view text) {
    // The first colon ends the scheme; a text without one, or starting with one, is no URL.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < colon; ++index) {
        if (!isSchemeCharacter(text[index], index == 0)) {
            return std::nullopt;
        }
    }
    ParsedURL url;
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, since a "?" after "#" belongs to it, and the query next, since a
    // "/" in a value such as path=/a/b must not be taken for the end of the host.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        rest = rest.substr(0, hash);
    }
    std::string_view query;
    bool hasQuery = false;
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        hasQuery = true;
        rest = rest.substr(0, question);
    }
    // Without "//" the host stays empty, so "sorvik:record" leaves "record" as the path and ends
    // up as the studio command.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // User information is dropped before the port is looked for, because it may hold a colon
        // itself.
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        // A bracketed IPv6 host keeps its colons and brackets. With no closing bracket, npos + 1
        // wraps to 0 and the host is empty.
        if (!authority.empty() && authority.front() == '[') {
            authority = authority.substr(0, authority.find(']') + 1);
        } else if (const std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
            authority = authority.substr(0, portColon);
        }
        url.host = percentDecoded(authority);
    }
    url.path = percentDecoded(rest);
    if (hasQuery) {
        std::size_t start = 0;
        // Splitting precedes decoding, so "%26" in a value becomes "&" without starting a new
        // item. The "<=" lets the loop see the empty item after a final "&"; start then becomes
        // size + 1 and ends it.
        while (start <= query.size()) {
            const std::size_t ampersand = std::min(query.find('&', start), query.size());
            const std::string_view item = query.substr(start, ampersand - start);
            const std::size_t equals = item.find('=');
            if (equals == std::string_view::npos) {
                url.queryItems.push_back({percentDecoded(item), std::nullopt});
            } else {
                url.queryItems.push_back({percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1))});
            }
            start = ampersand + 1;
        }
    }
    return url;
}

// The value of the first item with the name (any case); later items of the name are not consulted.
std::optional<std::string> queryValue(const ParsedURL& url, std::string_view name) {
    for (const QueryItem& item : url.queryItems) {
        if (equalsIgnoringASCIICase(item.name, name)) {
            // An item without "=" also ends the search: "lufs&lufs=-12" gives no value.
            return item.value;
        }
    }
    return std::nullopt;
}

// The whole text as a number in the C locale: no leading blanks, nothing after it.
// strtod_l also takes "nan", "inf", hexadecimal floats and a leading "+".
std::optional<double> wholeNumber(const std::string& text) {
    if (text.empty() || text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) {
        return std::nullopt;
    }
    // Made once and kept for the life of the process, so that "-14.5" reads the same whatever
    // locale the user has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    // Text left over, nothing parsed at all, or a NUL inside the text makes end fall short of the
    // size.
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An absent or unparsable value gives -16; "-40" gives -30, "-14" stays and "0" gives -8.
double targetFrom(const std::optional<std::string>& lufs) {
    if (!lufs) {
        return defaultTargetLUFS;
    }
    const std::optional<double> number = wholeNumber(*lufs);
    if (!number) {
        return defaultTargetLUFS;
    }
    // Raised to -30 first (a not-a-number lands there), then lowered to -8.
    return clampedToRange(*number, -30, -8);
}

std::optional<SorvikURLCommand> openFileCommand(std::string path) {
    // A NUL would cut the path short in every system call, naming another file.
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return SorvikURLCommand::openFile(std::move(path));
}

} // namespace

SorvikURLCommand SorvikURLCommand::openFile(std::string path) {
    return SorvikURLCommand{Kind::openFile, std::move(path), 0};
}

// These factories leave the fields a kind does not use empty or 0, so the defaulted == finds two
// record commands equal.
SorvikURLCommand SorvikURLCommand::record() {
    return SorvikURLCommand{Kind::record, {}, 0};
}

SorvikURLCommand SorvikURLCommand::studio() {
    return SorvikURLCommand{Kind::studio, {}, 0};
}

SorvikURLCommand SorvikURLCommand::playPause() {
    return SorvikURLCommand{Kind::playPause, {}, 0};
}

SorvikURLCommand SorvikURLCommand::normalize(double targetLUFS) {
    return SorvikURLCommand{Kind::normalize, {}, targetLUFS};
}

std::optional<SorvikURLCommand> SorvikURLCommand::parse(std::string_view text) {
    const std::optional<ParsedURL> url = parseURL(text);
    if (!url || asciiLowercased(url->scheme) != "sorvik") {
        return std::nullopt;
    }
    const std::string host = asciiLowercased(url->host);
    if (host == "open" || host == "import") {
        // The query's path wins over the one after the host: "open/a.wav?path=/b.wav" names
        // /b.wav. An empty value falls through as if it were not given.
        if (std::optional<std::string> path = queryValue(*url, "path"); path && !path->empty()) {
            return openFileCommand(std::move(*path));
        }
        // A lone "/" names no file and gives the studio command.
        if (!url->path.empty() && url->path != "/") {
            return openFileCommand(url->path);
        }
        return studio();
    }
    if (host == "record" || host == "rec") {
        return record();
    }
    if (host == "studio" || host == "window" || host.empty()) {
        return studio();
    }
    if (host == "play" || host == "pause" || host == "toggle") {
        return playPause();
    }
    if (host == "normalize" || host == "master") {
        return normalize(targetFrom(queryValue(*url, "lufs")));
    }
    return std::nullopt;
}
