/*
 * Sends the feedback form as a multipart POST, or builds a web page address for giving feedback in
 * the browser. submit() checks the input, resolves and checks the address, fills the fields, picks
 * a boundary found in none of them, builds the body, sends it and turns the reply into a receipt
 * or a ZarnFeedbackError. The browser path uses the same base address, slug and system
 * description. The clipboard reader is one process-wide slot behind a mutex, and
 * readScreenshotFromPasteboard() needs the host to have filled it.
 */
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sys/utsname.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Http/ZarnURL.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackClipboard.hpp"
#include "ZarnKit/Cloud/ZarnServiceAddress.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// Multipart lines end in CR LF; a bare line feed would not form a valid delimiter.
constexpr std::string_view lineBreak = "\r\n";

// Counts characters rather than bytes, so "ç" counts as one and the minimum lengths in submit() do
// not depend on the script.
std::size_t characterCount(std::string_view text) {
    return ZarnGraphemeText::countOf(text);
}

// Works byte by byte, so removed must hold ASCII only; a multi-byte character there would strip
// matching bytes out of other characters.
std::string withoutCharacters(std::string_view text, std::string_view removed) {
    std::string kept;
    kept.reserve(text.size());
    for (char character : text) {
        if (removed.find(character) == std::string_view::npos) {
            kept.push_back(character);
        }
    }
    return kept;
}

// Header values and part headers: no line breaks, no other control characters.
std::string headerSafe(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char character : text) {
        // char may be signed, and then the bytes of non-ASCII UTF-8 would be negative and dropped
        // by the range test. As unsigned values they are 0x80 or more and are kept.
        auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F) {
            kept.push_back(character);
        }
    }
    return kept;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// A boundary that occurs in no part: otherwise a value could end the part
// early and forge parts of its own.
std::string freshBoundary(const ZarnFeedbackService::FormFields& fields,
                          const std::vector<ZarnFeedbackScreenshot>& screenshots) {
    // A clash is as good as impossible with a random identifier, and the loop simply draws again
    // if one occurs. Names, file names and types are searched as well as values.
    while (true) {
        std::string boundary = "ZarnFeedback-" + ZarnUUID::random().string();
        bool clashes = false;
        for (const auto& [name, value] : fields) {
            clashes = clashes || contains(name, boundary) || contains(value, boundary);
        }
        for (const auto& screenshot : screenshots) {
            clashes = clashes || contains(screenshot.data, boundary) || contains(screenshot.filename, boundary) ||
                      contains(screenshot.mimeType, boundary);
        }
        if (!clashes) {
            return boundary;
        }
    }
}

std::string unquotedOSReleaseValue(std::string_view value) {
    // Two characters at least, so that a lone quote is not taken for both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        char quote = value.front();
        value = value.substr(1, value.size() - 2);
        // Single quotes keep backslashes as they are; only double quotes give them meaning.
        if (quote == '\'') {
            return std::string(value);
        }
        std::string text;
        for (std::size_t index = 0; index < value.size(); ++index) {
            // The backslash is dropped and the next character kept, so \" gives a plain quote. A
            // backslash at the very end has nothing to escape and stays.
            if (value[index] == '\\' && index + 1 < value.size()) {
                ++index;
            }
            text.push_back(value[index]);
        }
        return text;
    }
    return std::string(value);
}

std::string readTextFile(const char* path) {
    std::ifstream stream(path);
    // A file that cannot be opened reads as empty, which currentOSDescription() takes as the sign
    // to try the next path.
    if (!stream) {
        return {};
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace

namespace {
// Guards the slot below; shared() and setShared() both take it.
std::mutex clipboardMutex;
std::shared_ptr<ZarnFeedbackClipboard>& clipboardSlot() {
    static std::shared_ptr<ZarnFeedbackClipboard> clipboard;
    return clipboard;
}
} // namespace

std::shared_ptr<ZarnFeedbackClipboard> ZarnFeedbackClipboard::shared() {
    // Returns a copy of the pointer made under the lock, so the caller's reader stays alive even
    // if setShared() replaces it meanwhile.
    std::lock_guard lock(clipboardMutex);
    return clipboardSlot();
}

void ZarnFeedbackClipboard::setShared(std::shared_ptr<ZarnFeedbackClipboard> clipboard) {
    std::lock_guard lock(clipboardMutex);
    clipboardSlot() = std::move(clipboard);
}

namespace ZarnFeedbackService {

std::string resolvedBaseURL(const std::optional<std::string>& override) {
    return ZarnServiceAddress::resolved(override, baseURLEnvironmentVariable, baseURLDefaultsKey, defaultBaseURL);
}

// Callers pass the finished address, path included, so what is checked is exactly what is used.
bool isPermittedAddress(std::string_view url) { return ZarnURL::isSecureOrLoopback(url); }

// Keeps letters, marks and numbers of any script and drops the rest: "My App 2" becomes "myapp2".
// A name made only of symbols gives an empty slug, which both the form and the web address leave
// out.
std::string normalizedAppSlug(std::string_view name) {
    auto lowered = ZarnUnicodeText::lowercased(name);
    std::string slug;
    const auto* bytes = reinterpret_cast<const uint8_t*>(lowered.data());
    int32_t length = static_cast<int32_t>(lowered.size());
    for (int32_t offset = 0; offset < length;) {
        int32_t start = offset;
        UChar32 codePoint;
        U8_NEXT(bytes, offset, length, codePoint);
        // U8_NEXT reports a malformed sequence as a negative value but has already moved offset
        // on, so skipping it cannot stall the loop.
        if (codePoint < 0) {
            continue;
        }
        auto category = U_GET_GC_MASK(codePoint);
        if (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
            slug.append(lowered, static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
        }
    }
    return slug;
}

// With NAME=Example, VERSION_ID="12", kernel 6.1 and machine x86_64 the result is "Example 12,
// Linux 6.1 (x86_64)". Empty kernel and machine texts are left out.
std::string osDescription(std::string_view osReleaseText, std::string_view kernelRelease, std::string_view machine) {
    std::optional<std::string> prettyName;
    std::optional<std::string> name;
    std::optional<std::string> versionID;
    std::istringstream lines{std::string(osReleaseText)};
    for (std::string line; std::getline(lines, line);) {
        auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos) {
            continue;
        }
        auto key = line.substr(0, equals);
        auto value = headerSafe(unquotedOSReleaseValue(ZarnUnicodeText::trimmed(line.substr(equals + 1))));
        // An empty entry counts as absent, so PRETTY_NAME="" still falls back to NAME. If a key is
        // repeated, its last value that is not empty wins.
        if (value.empty()) continue;
        if (key == "PRETTY_NAME") prettyName = value;
        if (key == "NAME") name = value;
        if (key == "VERSION_ID") versionID = value;
    }
    // PRETTY_NAME wins outright; VERSION_ID is used only together with NAME.
    std::string distribution = prettyName.value_or(name ? *name + (versionID ? " " + *versionID : "") : "");
    std::string kernel = "Linux";
    if (!kernelRelease.empty()) {
        kernel += " " + headerSafe(kernelRelease);
    }
    if (!machine.empty()) {
        kernel += " (" + headerSafe(machine) + ")";
    }
    return distribution.empty() ? kernel : distribution + ", " + kernel;
}

std::string currentOSDescription() {
    std::string osRelease = readTextFile("/etc/os-release");
    // The file under /etc takes precedence, and the one under /usr/lib is the standard fallback.
    if (osRelease.empty()) {
        osRelease = readTextFile("/usr/lib/os-release");
    }
    utsname system{};
    // If uname fails the kernel part is just "Linux", and the distribution is still reported.
    if (::uname(&system) != 0) {
        return osDescription(osRelease, {}, {});
    }
    return osDescription(osRelease, system.release, system.machine);
}

// Tries the display name, the bundle name and then the process name, passing over blank ones; the
// fallback is returned as given.
std::string resolvedCurrentAppName(const ZarnBundle& bundle, std::string_view fallback) {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto value = bundle.infoValue(key)) {
            auto trimmed = ZarnUnicodeText::trimmed(*value);
            if (!trimmed.empty()) {
                return trimmed;
            }
        }
    }
    auto processName = ZarnUnicodeText::trimmed(program_invocation_short_name);
    if (!processName.empty()) {
        return processName;
    }
    return std::string(fallback);
}

// The boundary must occur in no field or screenshot, which freshBoundary() ensures for submit().
// The Content-Type header has to carry the same one.
std::string buildMultipartBody(std::string_view boundary, const FormFields& fields,
                               const std::vector<ZarnFeedbackScreenshot>& screenshots) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // An empty field is left out altogether rather than sent blank, for example when no sender
        // name was given.
        if (value.empty()) {
            continue;
        }
        body.append("--").append(boundary).append(lineBreak);
        body.append("Content-Disposition: form-data; name=\"")
            .append(withoutCharacters(headerSafe(name), "\""))
            .append("\"")
            .append(lineBreak);
        body.append(lineBreak);
        // The value goes in unfiltered, so the line breaks of a message survive; the boundary
        // alone marks where it ends.
        body.append(value).append(lineBreak);
    }
    for (const auto& screenshot : screenshots) {
        body.append("--").append(boundary).append(lineBreak);
        body.append("Content-Disposition: form-data; name=\"screenshots[]\"; filename=\"")
            .append(withoutCharacters(headerSafe(screenshot.filename), "\""))
            .append("\"")
            .append(lineBreak);
        body.append("Content-Type: ").append(headerSafe(screenshot.mimeType)).append(lineBreak);
        body.append(lineBreak);
        body.append(screenshot.data).append(lineBreak);
    }
    // The trailing "--" marks the end of the whole body, not the start of another part.
    body.append("--").append(boundary).append("--").append(lineBreak);
    return body;
}

ZarnFeedbackReceipt receiptFromReply(long statusCode, std::string_view body, std::int64_t screenshotCount,
                                     ZarnLanguage language) {
    // Exceptions are switched off, so a body that is not JSON, such as an HTML error page, gives a
    // discarded value instead of throwing.
    auto json = nlohmann::json::parse(body, nullptr, false);
    bool isObject = !json.is_discarded() && json.is_object();
    if (statusCode < 200 || statusCode > 299) {
        if (isObject) {
            auto message = json.find("message");
            // The server's own message is used only if it is a string with content; otherwise the
            // user sees the status, for example "HTTP 503".
            if (message != json.end() && message->is_string() && !message->get<std::string>().empty()) {
                throw ZarnFeedbackError::serverRejected(message->get<std::string>());
            }
        }
        throw ZarnFeedbackError::serverRejected("HTTP " + std::to_string(statusCode));
    }
    // Starting values for a successful reply. Any 2xx counts as success even if its body cannot be
    // read, and the fields below replace these one at a time when present with the right type.
    ZarnFeedbackReceipt receipt{
        "ZARN-FB-OK", screenshotCount,
        zarnText("Thank you! Your feedback has been received.", "Teşekkürler! Geri bildiriminiz bize ulaştı.",
                 language)};
    if (isObject) {
        if (auto code = json.find("reference_code"); code != json.end() && code->is_string()) {
            receipt.referenceCode = code->get<std::string>();
        }
        if (auto count = json.find("attachments_count"); count != json.end() && count->is_number_integer()) {
            // JSON integers may be unsigned and exceed the signed range: 9223372036854775808 is
            // capped at INT64_MAX instead of turning negative. Signed values are taken as they
            // are.
            receipt.attachmentsCount = count->is_number_unsigned()
                                           ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                 count->get<std::uint64_t>(), INT64_MAX))
                                           : count->get<std::int64_t>();
        }
        if (auto message = json.find("message"); message != json.end() && message->is_string()) {
            receipt.message = message->get<std::string>();
        }
    }
    return receipt;
}

// The input checks run first, so bad input throws before any network use, and only the first
// problem found is reported. Limits apply to the trimmed texts, which are also what is sent.
ZarnFeedbackReceipt submit(std::string_view appName, const ZarnAppVersion& version, ZarnFeedbackKind kind,
                           std::string_view email, std::string_view senderName, std::string_view subject,
                           std::string_view message, const std::vector<ZarnFeedbackScreenshot>& screenshots,
                           ZarnLanguage language, const std::optional<std::string>& baseURL,
                           ZarnHttpSession& session) {
    auto trimmedEmail = ZarnUnicodeText::trimmed(email);
    if (!contains(trimmedEmail, "@") || !contains(trimmedEmail, ".") || characterCount(trimmedEmail) < 5) {
        throw ZarnFeedbackError::invalidEmail();
    }
    auto trimmedMessage = ZarnUnicodeText::trimmed(message);
    if (characterCount(trimmedMessage) < 10) {
        throw ZarnFeedbackError::messageTooShort();
    }
    if (screenshots.size() > maxScreenshots) {
        throw ZarnFeedbackError::tooManyScreenshots(maxScreenshots);
    }
    for (const auto& screenshot : screenshots) {
        // Compared in bytes, and a file of exactly the limit passes. The error gets the limit in
        // whole megabytes.
        if (screenshot.data.size() > maxScreenshotBytes) {
            throw ZarnFeedbackError::screenshotTooLarge(maxScreenshotBytes / (1024 * 1024));
        }
    }
    std::string endpoint = resolvedBaseURL(baseURL) + std::string(submissionPath);
    if (!isPermittedAddress(endpoint)) {
        throw ZarnFeedbackError::invalidEndpoint();
    }

    auto sentSubject = ZarnUnicodeText::trimmed(subject);
    // With the app "Notes" and a bug report, the subject "Hi" is replaced by "Notes — Bug Report";
    // the title follows the chosen language.
    if (characterCount(sentSubject) < 3) {
        sentSubject = std::string(appName) + " — " + kind.title(language);
    }
    FormFields fields = {
        {"type", std::string(kind.rawValue())},
        {"program_slug", kind == ZarnFeedbackKind::newApp ? std::string("new_app") : normalizedAppSlug(appName)},
        {"program_name", std::string(appName)},
        {"email", trimmedEmail},
        {"sender_name", ZarnUnicodeText::trimmed(senderName)},
        {"subject", sentSubject},
        {"message", trimmedMessage},
        {"app_version", version.shortVersion},
        {"os_info", currentOSDescription()},
        {"locale", std::string(language.code())},
        {"source", "desktop_app"},
    };
    // Must come after the fields are complete, since the boundary is checked against their final
    // values.
    auto boundary = freshBoundary(fields, screenshots);

    ZarnHttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    // An idle limit, not a cap: a large screenshot on a slow link takes as long as it takes.
    request.timeout = std::chrono::milliseconds(0);
    request.idleTimeout = requestTimeout;
    // The program name enters a header here, so headerSafe() strips line breaks that would
    // otherwise begin another header.
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                       {"Accept", "application/json"},
                       {"User-Agent", "Tindralux/" + headerSafe(appName) + " ZarnKit"}};
    request.body = buildMultipartBody(boundary, fields, screenshots);

    ZarnHttpResponse response;
    try {
        // Only a transport failure is translated here. An HTTP error status comes back as a
        // response and is judged by receiptFromReply().
        response = session.send(request);
    } catch (const ZarnHttpTransportError& error) {
        throw ZarnFeedbackError::networkFailure(error.description());
    }
    // The number of screenshots sent serves as the receipt's count when the reply names none.
    return receiptFromReply(response.statusCode, response.body, static_cast<std::int64_t>(screenshots.size()),
                            language);
}

std::optional<std::string> webFeedbackURL(std::string_view appName, const ZarnAppVersion& version,
                                          ZarnFeedbackKind kind, ZarnLanguage language,
                                          const std::optional<std::string>& baseURL) {
    // Turkish has a translated path; other languages share one pattern, so "en" gives
    // "/en/feedback".
    std::string path = language == ZarnLanguage::tr ? std::string("/tr/geri-bildirim")
                                                    : "/" + std::string(language.code()) + "/feedback";
    std::string page = resolvedBaseURL(baseURL) + path;
    // nullopt tells the caller that there is no page to open, for instance when the configured
    // base address is plain HTTP to a remote host.
    if (!isPermittedAddress(page)) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> items = {
        {"type", std::string(kind.rawValue())}, {"source", "desktop_app"}, {"os", currentOSDescription()}};
    if (auto slug = normalizedAppSlug(appName); !slug.empty()) {
        items.emplace_back("app", slug);
    }
    if (!version.shortVersion.empty()) {
        items.emplace_back("version", version.shortVersion);
    }
    return ZarnURL::withQueryItems(page, items);
}

// Does nothing, and reports nothing, when no permitted address can be built.
void openInBrowser(std::string_view appName, const ZarnAppVersion& version, ZarnFeedbackKind kind,
                   ZarnLanguage language, const std::optional<std::string>& baseURL) {
    if (auto url = webFeedbackURL(appName, version, kind, language, baseURL)) {
        ZarnWorkspace::openURL(*url);
    }
}

std::optional<ZarnFeedbackScreenshot> readScreenshotFromPasteboard() {
    auto clipboard = ZarnFeedbackClipboard::shared();
    if (!clipboard) {
        return std::nullopt;
    }
    // PNG data is preferred because it is passed on unchanged; another image is converted only
    // when there is none, or when it is empty.
    auto png = clipboard->pngData();
    if (!png || png->empty()) {
        png = clipboard->imageAsPNG();
    }
    if (!png || png->empty()) {
        return std::nullopt;
    }
    // Seconds since the epoch make the file name, so two pastes within one second share it; their
    // random identifiers still differ. The size is not checked here but in submit().
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
    ZarnFeedbackScreenshot screenshot;
    screenshot.filename = "clipboard-" + std::to_string(seconds) + ".png";
    screenshot.mimeType = "image/png";
    screenshot.data = std::move(*png);
    return screenshot;
}

} // namespace ZarnFeedbackService
