// Any bytes as a project file: reading either fails with a ZarnJSONError or
// yields a project that writes, reads back and writes again to the same bytes,
// and that the timeline edits take without harm, whatever numbers it holds.
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Decodes the input as a project, runs the timeline edits on copies, and then checks that encoding
// is stable. `project` itself stays as decoded, so the check at the end covers what was read and
// not the edits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const SorvikProject project = SorvikProjectFile::decode(text);
        (void)project.totalDuration();
        try {
            // A refusal here is an accepted answer, and the edits below still run on a project
            // that cannot be rendered.
            SorvikCheckedConversions::checkRenderable(project);
        } catch (const SorvikConversionError&) {
        }
        SorvikProject edited = SorvikTimelineEngine::splitAtPlayhead(1.5, std::nullopt, project).project;
        edited = SorvikTimelineEngine::autoAlignProject(edited, false, 0);
        edited = SorvikTimelineEngine::autoAlignProject(edited, true, 0.5);
        // With no first clip a default ZarnUUID is looked up, which keeps both [0] accesses in
        // range.
        if (const auto location = SorvikTimelineEngine::findClip(
                project.tracks.empty() || project.tracks[0].clips.empty() ? ZarnUUID() : project.tracks[0].clips[0].id,
                project)) {
            const ZarnUUID trackID = project.tracks[location->trackIndex].id;
            // Trimming starts from `project` again, not from the split and aligned copy, so the
            // location just found still fits.
            edited = SorvikTimelineEngine::trimClipStart(trackID, location->clip.id, -1, project);
            edited = SorvikTimelineEngine::trimClipEnd(trackID, location->clip.id, 2, edited);
            edited = SorvikTimelineEngine::rippleDeleteClip(trackID, location->clip.id, edited);
        }
        edited = SorvikTimelineEngine::addChapter("", 3, "", edited).project;
        (void)SorvikTimelineEngine::exportChaptersAsText(edited.chapters);
        // Caught here so that a failed export does not skip the round trip below.
        try {
            (void)SorvikTimelineEngine::exportChaptersAsJSON(edited.chapters);
        } catch (const ZarnJSONError&) {
        }
        const std::string written = SorvikProjectFile::encode(project);
        if (SorvikProjectFile::encode(SorvikProjectFile::decode(written)) != written) {
            std::abort();
        }
    } catch (const ZarnJSONError&) {
    }
    return 0;
}
