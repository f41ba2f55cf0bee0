/*
 * Builds the errors of the feedback form and words them in English or Turkish. Its factories store
 * a kind with at most one detail, a number or a text, and describe() puts that detail into the
 * sentence. The wording is made once at construction for the ZarnError base and again whenever
 * errorDescription() is asked for a language.
 */
#include "ZarnKit/Cloud/ZarnFeedbackError.hpp"

#include "ZarnKit/Localization/ZarnText.hpp"

namespace {

std::string describe(ZarnFeedbackError::Kind kind, std::int64_t number, const std::string& text,
                     ZarnLanguage language) {
    using Kind = ZarnFeedbackError::Kind;
    // Holds a real limit for the two screenshot kinds only; the other factories pass 0, and their
    // sentences do not use it.
    const std::string count = std::to_string(number);
    const std::string host(ZarnFeedbackError::makerHostName);
    switch (kind) {
    case Kind::tooManyScreenshots:
        return zarnText("You can attach up to " + count + " screenshots.",
                        "En fazla " + count + " ekran görüntüsü ekleyebilirsiniz.", language);
    case Kind::screenshotTooLarge:
        return zarnText("Each screenshot must be smaller than " + count + " MB.",
                        "Her ekran görüntüsü en fazla " + count + " MB olabilir.", language);
    // Shown as received, so its language is whatever the sender of the text chose.
    case Kind::serverRejected:
        return text;
    // The sentence names the fixed makerHostName even when another base address was contacted;
    // text carries the transport's own detail.
    case Kind::networkFailure:
        return zarnText("Could not reach " + host + " (" + text +
                            "). You can open the feedback page in your browser instead.",
                        host + " adresine ulaşılamadı (" + text +
                            "). Dilerseniz tarayıcıdan göndermeyi deneyebilirsiniz.",
                        language);
    case Kind::invalidEndpoint:
        return zarnText("Feedback server address could not be resolved.",
                        "Geri bildirim sunucu adresi çözümlenemedi.", language);
    case Kind::invalidEmail:
        return zarnText("Please enter a valid email address.", "Lütfen geçerli bir e-posta adresi girin.", language);
    // The 10 is written into both sentences and must agree with the minimum that
    // ZarnFeedbackService::submit() enforces.
    case Kind::messageTooShort:
        return zarnText("Please write a bit more detail (at least 10 characters).",
                        "Lütfen en az 10 karakterlik kısa bir açıklama yazın.", language);
    }
    return {};
}

} // namespace

// The base comes first in initialisation, so describe() sees text before the move empties it.
ZarnFeedbackError::ZarnFeedbackError(Kind kind, std::int64_t number, std::string text)
    : ZarnError(describe(kind, number, text, ZarnLanguage::current())),
      kind_(kind), number_(number), text_(std::move(text)) {}

ZarnFeedbackError ZarnFeedbackError::tooManyScreenshots(std::int64_t max) {
    return ZarnFeedbackError(Kind::tooManyScreenshots, max, {});
}
// The limit is in whole megabytes: 5 gives "Each screenshot must be smaller than 5 MB."
ZarnFeedbackError ZarnFeedbackError::screenshotTooLarge(std::int64_t maxMB) {
    return ZarnFeedbackError(Kind::screenshotTooLarge, maxMB, {});
}
ZarnFeedbackError ZarnFeedbackError::serverRejected(std::string text) {
    return ZarnFeedbackError(Kind::serverRejected, 0, std::move(text));
}
ZarnFeedbackError ZarnFeedbackError::networkFailure(std::string detail) {
    return ZarnFeedbackError(Kind::networkFailure, 0, std::move(detail));
}
ZarnFeedbackError ZarnFeedbackError::invalidEndpoint() { return ZarnFeedbackError(Kind::invalidEndpoint, 0, {}); }
ZarnFeedbackError ZarnFeedbackError::invalidEmail() { return ZarnFeedbackError(Kind::invalidEmail, 0, {}); }
ZarnFeedbackError ZarnFeedbackError::messageTooShort() { return ZarnFeedbackError(Kind::messageTooShort, 0, {}); }

// Uses the stored fields, so one error can be worded in a language other than the one it was built
// in.
std::string ZarnFeedbackError::errorDescription(ZarnLanguage language) const {
    return describe(kind_, number_, text_, language);
}
