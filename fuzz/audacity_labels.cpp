// The Audacity label reader on arbitrary bytes; what it reads, every chapter writer takes,
// and the label writer's text reads back to as many chapters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Engine = SorvikBroadcastDoctorAndChapterEngine;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Engine::AudacityLabelReading reading = Engine::readAudacityLabels(text);
    const double totalDuration = reading.chapters.empty() ? 0.0 : reading.chapters.back().time + 1.0;
    const std::string labels = Engine::exportAudacityLabels(reading.chapters, totalDuration);
    Engine::exportFFMetadataChapters(reading.chapters, totalDuration, text);
    Engine::exportWebVTTChapters(reading.chapters, totalDuration);
    const Engine::AudacityLabelReading again = Engine::readAudacityLabels(labels);
    if (again.chapters.size() != reading.chapters.size() || !again.skippedLines.empty()) {
        std::abort();
    }
    return 0;
}
