#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackError.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackKind.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackReceipt.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackScreenshot.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"

class ZarnBundle;

// Sends feedback to the maker: the form as one multipart POST, or the feedback
// web page with the same context. Keeps no state.
namespace ZarnFeedbackService {

inline constexpr std::size_t maxScreenshots = 5;
inline constexpr std::size_t maxScreenshotBytes = 5 * 1024 * 1024;
inline constexpr std::string_view baseURLDefaultsKey = "com.tindralux.feedbackBaseURL";
inline constexpr std::string_view baseURLEnvironmentVariable = "TINDRALUX_FEEDBACK_BASE_URL";
inline constexpr std::string_view defaultBaseURL = "https://tindralux.com";
inline constexpr std::string_view submissionPath = "/api/v1/feedback";
// The upload gives up once nothing has moved for this long.
inline constexpr std::chrono::seconds requestTimeout{25};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Validates, then posts the form and waits for the reply (run it away from the
// main thread). Throws ZarnFeedbackError.
ZarnFeedbackReceipt submit(std::string_view appName, const ZarnAppVersion& version, ZarnFeedbackKind kind,
                           std::string_view email, std::string_view senderName, std::string_view subject,
                           std::string_view message, const std::vector<ZarnFeedbackScreenshot>& screenshots,
                           ZarnLanguage language, const std::optional<std::string>& baseURL,
                           ZarnHttpSession& session);

// Fields with an empty value are left out. Quotes and line breaks are taken out
// of part names and file names, line breaks out of content types.
std::string buildMultipartBody(std::string_view boundary, const FormFields& fields,
                               const std::vector<ZarnFeedbackScreenshot>& screenshots);

// The receipt of a reply, or ZarnFeedbackError::serverRejected for a status outside 200 to 299.
ZarnFeedbackReceipt receiptFromReply(long statusCode, std::string_view body, std::int64_t screenshotCount,
                                     ZarnLanguage language);

std::optional<std::string> webFeedbackURL(std::string_view appName, const ZarnAppVersion& version,
                                          ZarnFeedbackKind kind, ZarnLanguage language,
                                          const std::optional<std::string>& baseURL);
void openInBrowser(std::string_view appName, const ZarnAppVersion& version, ZarnFeedbackKind kind,
                   ZarnLanguage language, const std::optional<std::string>& baseURL);

std::optional<ZarnFeedbackScreenshot> readScreenshotFromPasteboard();

std::string resolvedCurrentAppName(const ZarnBundle& bundle, std::string_view fallback);
std::string resolvedBaseURL(const std::optional<std::string>& override);
// An address the form may talk to: https, or http to this machine only.
bool isPermittedAddress(std::string_view url);
std::string normalizedAppSlug(std::string_view name);

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)": the
// distribution from /etc/os-release and the kernel from uname.
std::string currentOSDescription();
std::string osDescription(std::string_view osReleaseText, std::string_view kernelRelease, std::string_view machine);

} // namespace ZarnFeedbackService
