// Any bytes as a project file: reading either fails with a ZarnJSONError or
// yields a project that writes, reads back and writes again to the same bytes.
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const SorvikProject project = SorvikProjectFile::decode(text);
        (void)project.totalDuration();
        try {
            SorvikCheckedConversions::checkRenderable(project);
        } catch (const SorvikConversionError&) {
        }
        const std::string written = SorvikProjectFile::encode(project);
        if (SorvikProjectFile::encode(SorvikProjectFile::decode(written)) != written) {
            std::abort();
        }
    } catch (const ZarnJSONError&) {
    }
    return 0;
}
