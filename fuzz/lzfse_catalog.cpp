// Catalog files as the store reads them: LZFSE or plain JSON, a pack or a flat map, then
// template compilation and lookups of texts the file itself suggests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/LoadedLanguageCatalog.hpp"
#include "ZarnKit/Localization/ZarnLocalizationPack.hpp"
#include "ZarnKit/Utilities/ZarnLZFSE.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("bvx")) {
        auto decoded = ZarnLZFSE::decompress(text, 1u << 20);
        if (!decoded) return 0;
        text = std::move(*decoded);
    }
    ZarnLocalizationPack pack;
    try {
        const auto json = ZarnJSON::parse(text);
        try {
            pack = ZarnLocalizationPack::decode(json);
        } catch (const ZarnError&) {
            pack.strings = ZarnLocalizationPack::decodeFlatMap(json);
        }
    } catch (const ZarnError&) {
        return 0;
    }
    const LoadedLanguageCatalog catalog(pack.strings, pack.templates);
    int lookups = 0;
    for (const auto& [source, target] : pack.templates) {
        if (++lookups > 64) break;
        (void)catalog.lookup(std::nullopt, source);
        (void)catalog.lookup(target, target + source);
    }
    for (const auto& [key, value] : pack.strings) {
        if (++lookups > 128) break;
        (void)catalog.lookup(key, value);
    }
    return 0;
}
