/*
 * Builds a failure's message with describe() at two moments. The constructor hands the base class
 * a text in the language current at that time, and errorDescription() makes it anew from the
 * stored fields in the language asked for. The named constructors fill the fields their kind uses
 * and leave the others empty or 0.
 */
#include "ZarnKit/System/ZarnProcessError.hpp"

#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

std::string describe(ZarnProcessError::Kind kind, const std::string& name, int32_t code,
                     const std::string& stderrText, ZarnLanguage language) {
    switch (kind) {
    case ZarnProcessError::Kind::binaryNotFound:
        return zarnText("Required executable '" + name + "' was not found.",
                        "Gerekli '" + name + "' aracı bulunamadı.", language);
    case ZarnProcessError::Kind::nonZeroExit: {
        // A tool's own words go out as they are, in every language.
        auto trimmed = ZarnUnicodeText::trimmed(stderrText);
        // Output with nothing left after trimming counts as none, and the exit code is reported
        // instead, as in "Process exited with code 2."
        if (!trimmed.empty()) {
            return trimmed;
        }
        return "Process exited with code " + std::to_string(code) + ".";
    }
    case ZarnProcessError::Kind::cancelled:
        return zarnText("Operation cancelled.", "İşlem iptal edildi.", language);
    }
    return {};
}

} // namespace

// The base class is initialised before the members, so describe() reads name and stderrText before
// they are moved from.
ZarnProcessError::ZarnProcessError(Kind kind, std::string name, int32_t code, std::string stderrText)
    : ZarnError(describe(kind, name, code, stderrText, ZarnLanguage::current())),
      kind_(kind), name_(std::move(name)), code_(code), stderrText_(std::move(stderrText)) {}

ZarnProcessError ZarnProcessError::binaryNotFound(std::string name) {
    return ZarnProcessError(Kind::binaryNotFound, std::move(name), 0, {});
}

ZarnProcessError ZarnProcessError::nonZeroExit(int32_t code, std::string stderrText) {
    return ZarnProcessError(Kind::nonZeroExit, {}, code, std::move(stderrText));
}

ZarnProcessError ZarnProcessError::cancelled() {
    return ZarnProcessError(Kind::cancelled, {}, 0, {});
}

std::string ZarnProcessError::errorDescription(ZarnLanguage language) const {
    return describe(kind_, name_, code_, stderrText_, language);
}
