/*
 * Maps names to a fixed table of applications, where an identity is a position in that table.
 * Loose names, such as bundle identifiers or process names, are reduced to a bare lowercase key
 * and matched against earlier names, then against the table. JSON takes the strict path instead:
 * it writes the raw identifier and accepts nothing but an exact one. To find the running
 * application, the bundle's own entries are tried before the process name.
 */
#include "ZarnKit/System/ZarnAppIdentity.hpp"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <fstream>
#include <utility>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// In table order; the emblem groups are positions 0-34, 35-51 and 52-90.
constexpr std::array<std::string_view, ZarnAppIdentity::count> rawValues{
    "dyrinailt", "trarkult", "kaivesk", "lakan", "sekule", "zirinom", "stiskex", "jaithaith",
    "pairinuvel", "rorinumar", "pesur", "stowickair", "lerin", "funeiven", "broven", "zeavenerin",
    "skelmar", "dutaline", "trudorene", "rykerk", "steax", "fadoraind", "dreakik", "cogitra",
    "juwick", "skaleoven", "peven", "tavrenel", "mimok", "realuvel", "flimeale", "himyne",
    "grevux", "vaivos", "skuxevel", "zuneev", "zoltusk", "haimareack", "dremarynd", "diwickalt",
    "peamom", "waick", "fleax", "skedor", "vantrel", "quorrin", "dyrin", "sorvik",
    "drilydor", "furinix", "grendos", "jymeak", "deakux", "memrook", "kelvane", "haltwick",
    "gryrk", "bryltavel", "seath", "quorlith", "suvenyle", "zeavenesk", "flerinomar", "pimar",
    "haick", "forinalt", "hexaivel", "vaine", "drirodor", "treawick", "nulox", "flair",
    "mitheador", "rivel", "zyltox", "skimar", "trailin", "vovenas", "jaick", "mairk",
    "drumarosk", "kaivyn", "daisiven", "wimund", "veasilt", "drinal", "treavel", "nairk",
    "coxyne", "teltith", "steavel",
};

// Earlier names of rows, checked before the raw identifiers.
constexpr std::array<std::pair<std::string_view, std::size_t>, 5> legacyAliases{{
    {"pellucor", 59},
    {"drimurk", 2},
    {"piruvel", 2},
    {"lairinirk", 1},
    {"hyrene", 9},
}};

// The last non-empty dot-separated piece, or the whole name when there is none.
std::string_view lastPiece(std::string_view name) {
    // Empty pieces don't replace the last one found, so "org.example.Dutaline." still yields
    // "Dutaline". The result points into the caller's text and must not outlive it.
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? name.size() : dot;
        if (end > start) last = name.substr(start, end - start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return last.empty() ? name : last;
}

// Letters, marks and digits only (general categories L, M, N).
std::string lettersMarksAndDigits(const std::string& text) {
    std::string kept;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar = 0;
        // Moves `offset` past one UTF-8 character and sets `scalar` negative for malformed bytes,
        // which are then skipped.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) continue;
        if (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
            // Copies the original bytes of the character, so a multi-byte letter is kept whole.
            kept.append(text, std::size_t(start), std::size_t(offset - start));
        }
    }
    return kept;
}

std::string processName() {
    // Linux gives the process's short name here, at most 15 bytes long. If the file can't be
    // opened, `name` stays empty and the C library's name is used.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    if (name.empty() && program_invocation_short_name) name = program_invocation_short_name;
    return name;
}

} // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view ZarnAppIdentity::rawValue() const noexcept { return rawValues[position_]; }

// Compares exactly: "Dutaline" with a capital finds nothing, and earlier names aren't considered.
std::optional<ZarnAppIdentity> ZarnAppIdentity::fromRawValue(std::string_view rawValue) noexcept {
    for (std::size_t position = 0; position < count; ++position) {
        if (rawValues[position] == rawValue) return atPosition(position);
    }
    return std::nullopt;
}

const std::array<ZarnAppIdentity, ZarnAppIdentity::count>& ZarnAppIdentity::allCases() noexcept {
    // Expands the positions 0 to count - 1 at compile time, so index and table position agree and
    // every call returns the same array.
    static constexpr auto rows = []<std::size_t... positions>(std::index_sequence<positions...>) {
        return std::array<ZarnAppIdentity, count>{atPosition(positions)...};
    }(std::make_index_sequence<count>{});
    return rows;
}

std::optional<ZarnAppIdentity> ZarnAppIdentity::resolve(std::string_view name) {
    // The last piece has to be taken first, since the filter removes the dots that separate
    // pieces. "org.example.Piru-Vel" becomes "Piru-Vel", then "piru-vel", then "piruvel", an
    // earlier name for position 2, "kaivesk". Digits survive, so "Quorrin 2" becomes "quorrin2"
    // and matches nothing.
    const std::string key = lettersMarksAndDigits(ZarnUnicodeText::lowercased(lastPiece(name)));
    for (const auto& [alias, position] : legacyAliases) {
        if (key == alias) return atPosition(position);
    }
    return fromRawValue(key);
}

std::optional<ZarnAppIdentity> ZarnAppIdentity::current(const ZarnBundle& bundle, std::string_view process) {
    // An entry that is present but resolves to no row doesn't end the search; the next key is
    // tried, and finally the process name.
    for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName"}) {
        if (const auto value = bundle.infoValue(key)) {
            if (const auto row = resolve(*value)) return row;
        }
    }
    return resolve(process);
}

std::optional<ZarnAppIdentity> ZarnAppIdentity::current() { return current(ZarnBundle::main(), processName()); }

void nlohmann::adl_serializer<ZarnAppIdentity>::to_json(nlohmann::json& value, ZarnAppIdentity identity) {
    value = std::string(identity.rawValue());
}

ZarnAppIdentity nlohmann::adl_serializer<ZarnAppIdentity>::from_json(const nlohmann::json& value) {
    // `get_ptr` returns null for a value that isn't a string, so a wrong type and an unknown name
    // end in the same error below.
    const auto* text = value.get_ptr<const std::string*>();
    const auto parsed = text ? ZarnAppIdentity::fromRawValue(*text) : std::nullopt;
    if (!parsed) throw ZarnJSONError("Invalid application identity: " + ZarnJSON::excerpt(value.dump()));
    return *parsed;
}
