/*
 * Turns a failure of the cloud account into an error object and, on request, into English or
 * Turkish text. The factories are the way in: they hand the private constructor the data their
 * kind uses and neutral values for the rest. describe() holds the wording; the constructor runs it
 * once for the ZarnError base, and errorDescription() runs it again from the stored fields.
 * shownText() stands apart: the factories do not call it, so outside text has to be shortened
 * before it is passed to them.
 */
#include "ZarnKit/Cloud/ZarnCreditsError.hpp"

#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

std::string portalHost() { return ZarnCreditsAccountManager::portalHostName(); }

// Only serverError reads status, and only serverError and signInFailed read message; both show it
// untranslated, whatever the language.
std::string describe(ZarnCreditsError::Kind kind, int status, const std::string& message, ZarnLanguage language) {
    using Kind = ZarnCreditsError::Kind;
    // Read afresh on each call, so a channel override set after the error was built still changes
    // the wording. The App Store variants leave out the portal's host name.
    const bool appStore = ZarnDistributionChannel::current() == ZarnDistributionChannel::appStore;
    switch (kind) {
    case Kind::insufficientCredits:
        if (appStore) {
            return zarnText("Insufficient Tindralux Credits. Switch to your own API key / local Ollama.",
                            "Tindralux Krediniz yetersiz. Kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
                            language);
        }
        return zarnText("Insufficient Tindralux Credits. Top up at " + portalHost() +
                            " or switch to your own API key / local Ollama.",
                        "Tindralux Krediniz yetersiz. " + portalHost() +
                            " üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.",
                        language);
    // serverError(502, "Bad gateway") reads "HTTP 502: Bad gateway".
    case Kind::serverError:
        return "HTTP " + std::to_string(status) + ": " + message;
    case Kind::signInFailed:
        return message;
    case Kind::invalidGatewayURL:
        return zarnText("Invalid Tindralux API gateway URL.", "Geçersiz Tindralux API geçit adresi.", language);
    case Kind::notSignedIn:
        if (appStore) {
            return zarnText("Connect your Tindralux account first to use Tindralux Credits.",
                            "Tindralux Kredisi kullanmak için önce Tindralux hesabınızı bağlayın.", language);
        }
        return zarnText("Connect your " + portalHost() + " account first to use Tindralux Credits.",
                        "Tindralux Kredisi kullanmak için önce " + portalHost() + " hesabınızı bağlayın.", language);
    case Kind::unauthorized:
        if (appStore) {
            return zarnText("Your Tindralux session expired. Please sign in again.",
                            "Tindralux oturumunuzun süresi doldu. Lütfen yeniden oturum açın.", language);
        }
        return zarnText("Your Tindralux session expired. Please reconnect your " + portalHost() + " account.",
                        "Tindralux oturumunuzun süresi doldu. Lütfen " + portalHost() +
                            " hesabınızı yeniden bağlayın.",
                        language);
    case Kind::signInTimedOut:
        return zarnText("Browser sign-in timed out. Please try connecting again.",
                        "Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin.", language);
    case Kind::signInCancelled:
        return zarnText("Sign-in was cancelled.", "Hesap bağlantısı iptal edildi.", language);
    }
    // Reached only for a value outside the enumeration. With no default in the switch, a compiler
    // can warn when a new kind has no text.
    return {};
}

} // namespace

// The base is initialised before the members, so describe() reads message before it is moved into
// message_. The base text is fixed in the language current at construction.
ZarnCreditsError::ZarnCreditsError(Kind kind, int status, std::string message,
                                   std::optional<std::int64_t> availableMicros)
    : ZarnError(describe(kind, status, message, ZarnLanguage::current())),
      kind_(kind), status_(status), message_(std::move(message)), availableMicros_(availableMicros) {}

// The amount is kept for availableMicros() and for comparison; it does not appear in the text.
// nullopt means the amount is not known.
ZarnCreditsError ZarnCreditsError::insufficientCredits(std::optional<std::int64_t> availableMicros) {
    return ZarnCreditsError(Kind::insufficientCredits, 0, {}, availableMicros);
}
ZarnCreditsError ZarnCreditsError::serverError(int status, std::string message) {
    return ZarnCreditsError(Kind::serverError, status, std::move(message), std::nullopt);
}
ZarnCreditsError ZarnCreditsError::signInFailed(std::string message) {
    return ZarnCreditsError(Kind::signInFailed, 0, std::move(message), std::nullopt);
}
ZarnCreditsError ZarnCreditsError::invalidGatewayURL() { return ZarnCreditsError(Kind::invalidGatewayURL, 0, {}, {}); }
ZarnCreditsError ZarnCreditsError::notSignedIn() { return ZarnCreditsError(Kind::notSignedIn, 0, {}, {}); }
ZarnCreditsError ZarnCreditsError::unauthorized() { return ZarnCreditsError(Kind::unauthorized, 0, {}, {}); }
ZarnCreditsError ZarnCreditsError::signInTimedOut() { return ZarnCreditsError(Kind::signInTimedOut, 0, {}, {}); }
ZarnCreditsError ZarnCreditsError::signInCancelled() { return ZarnCreditsError(Kind::signInCancelled, 0, {}, {}); }

std::string ZarnCreditsError::shownText(std::string_view text) {
    if (!ZarnProcessText::isValidUTF8(text)) return {};
    // The limit counts characters rather than bytes, so the cut cannot fall inside a multi-byte
    // sequence. Text of 300 characters comes back unchanged; 301 become the first 300 plus "…".
    const ZarnGraphemeText characters(text);
    if (characters.count() <= maxShownCharacters) return std::string(text);
    return std::string(characters.prefix(maxShownCharacters)) + "…";
}

std::string ZarnCreditsError::errorDescription(ZarnLanguage language) const {
    return describe(kind_, status_, message_, language);
}
