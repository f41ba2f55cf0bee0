// Importing audio files as clips, and the checks every path from outside passes first.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <system_error>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

constexpr double shortestImport = 0.01;
constexpr std::chrono::seconds importSaveInterval{1};

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

} // namespace

SorvikStudioViewModel::PathProblem SorvikStudioViewModel::storageProblem(const std::filesystem::path& path) {
    if (!ZarnPaths::canNameFile(path)) return PathProblem::holdsNUL;
    if (!ZarnJSON::isWritableText(path.native())) return PathProblem::notUTF8;
    return PathProblem::none;
}

std::string SorvikStudioViewModel::displayName(const std::filesystem::path& path) {
    std::string shown = ZarnProcessText::decodedLossy(path.native());
    for (std::size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at))
        shown.replace(at, 1, "\xEF\xBF\xBD");
    return shown;
}

bool SorvikStudioViewModel::fitsOnTimeline(double start, double duration) {
    return std::isfinite(start) && std::isfinite(duration) && start >= 0 &&
           start + duration <= SorvikCheckedConversions::maximumSeconds;
}

const AudioTrack* SorvikStudioViewModel::trackForNewClip(std::optional<ZarnUUID> preferred) const {
    const auto& tracks = project.get().tracks;
    if (preferred) {
        const auto named =
            std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrack& track) { return track.id == *preferred; });
        if (named != tracks.end()) return &*named;
    }
    const auto armed = std::find_if(tracks.begin(), tracks.end(), [](const AudioTrack& track) { return track.isArmedForRecord; });
    if (armed != tracks.end()) return &*armed;
    return tracks.empty() ? nullptr : &tracks.front();
}

ZarnUUID SorvikStudioViewModel::publishedTrackID(const AudioTrack* track) {
    if (track) return track->id;
    // Published before the undo step: undoing the new clip keeps the new, empty track.
    auto added = SorvikTimelineEngine::addTrack(project.get());
    const ZarnUUID id = added.track.id;
    setProject(std::move(added.project));
    return id;
}

struct SorvikStudioViewModel::PendingImport {
    std::filesystem::path url;
    std::optional<ZarnUUID> intoTrack;
    bool intoSelectedTrack = false;
    std::optional<double> at;
    // Set on the main thread once the worker's look at the file is back (at once for a path
    // refused before it is opened).
    bool isReady = false;
    bool exists = false;
    AudioDSPEngine::AudioFileInfo info;
    std::optional<std::string> failure;
    // Set with `failure` when the file is in a format that is not read: what FFmpeg took it for
    // (empty when nothing), so the toast can say it in the person's language.
    std::optional<std::string> formatNotRead;
};

void SorvikStudioViewModel::importAudioFile(const std::filesystem::path& url, std::optional<ZarnUUID> intoTrack,
                                            std::optional<double> at) {
    queueImport(url, intoTrack, false, at);
}

void SorvikStudioViewModel::importAudioFileIntoSelectedTrack(const std::filesystem::path& url) {
    queueImport(url, std::nullopt, true, std::nullopt);
}

void SorvikStudioViewModel::queueImport(const std::filesystem::path& url, std::optional<ZarnUUID> intoTrack,
                                        bool intoSelectedTrack, std::optional<double> at) {
    if (isTerminated_) return;
    auto pending = std::make_shared<PendingImport>();
    pending->url = url;
    pending->intoTrack = intoTrack;
    pending->intoSelectedTrack = intoSelectedTrack;
    pending->at = at;
    pendingImports_.push_back(pending);
    // Paths refused before they are opened need no worker; placeImport says why.
    if (!url.is_absolute() || storageProblem(url) != PathProblem::none) {
        pending->isReady = true;
    } else {
        // Opening and probing a file can take a long while (a slow disk, a long file): it never
        // happens on the main thread. Files are looked at side by side and placed in order.
        runInBackground(SorvikBackgroundWorkers::Priority::userInitiated,
                        [pending, url, stop = quitStop_.get_token()]() -> MainWork {
                            if (stop.stop_requested()) return {};
                            std::error_code error;
                            const bool exists = std::filesystem::exists(url, error);
                            AudioDSPEngine::AudioFileInfo info;
                            std::optional<std::string> failure;
                            std::optional<std::string> formatNotRead;
                            if (exists) {
                                try {
                                    info = AudioDSPEngine::inspectAudioFile(url);
                                } catch (const FFmpegAudioInput::FormatNotRead& thrown) {
                                    failure = thrown.what();
                                    formatNotRead = thrown.formatName();
                                } catch (const std::exception& thrown) {
                                    failure = thrown.what();
                                }
                            }
                            return [pending, exists, info, failure, formatNotRead](SorvikStudioViewModel& model) {
                                pending->exists = exists;
                                pending->info = info;
                                pending->failure = failure;
                                pending->formatNotRead = formatNotRead;
                                pending->isReady = true;
                                model.queueImportTurn();
                            };
                        },
                        [pending](SorvikStudioViewModel& model, const std::string& description) {
                            pending->exists = true;
                            pending->failure = description;
                            pending->isReady = true;
                            model.queueImportTurn();
                        });
    }
    placeReadyImports();
}

void SorvikStudioViewModel::placeReadyImports() {
    if (isTerminated_) {
        pendingImports_.clear();
        return;
    }
    if (pendingImports_.empty() || !pendingImports_.front()->isReady) return;
    const auto next = pendingImports_.front();
    pendingImports_.pop_front();
    placeImport(*next);
    if (pendingImports_.empty()) {
        lastImportSave_.reset();
        if (importSaveOwed_) autosaveQuietly();
        importSaveOwed_ = false;
    }
    queueImportTurn();
}

void SorvikStudioViewModel::queueImportTurn() {
    // One file per turn: a long list that is all back at once still never holds the main thread.
    // Inspections that come back together arrive in one turn, so they only ask for the next one.
    if (pendingImports_.empty() || !pendingImports_.front()->isReady || importTurnQueued_) return;
    importTurnQueued_ = true;
    postToMain([](SorvikStudioViewModel& model) {
        model.importTurnQueued_ = false;
        model.placeReadyImports();
    });
}

void SorvikStudioViewModel::placeImport(const PendingImport& pending) {
    const std::filesystem::path& url = pending.url;
    const std::string fileName = displayName(url.filename());
    // Paths from outside are taken only as absolute local paths; a relative one has no base here.
    if (!url.is_absolute()) {
        toast("File not found: " + fileName, "Dosya bulunamadı: " + fileName, true);
        return;
    }
    // Refused where it enters: a path the project file cannot hold would make every later save fail.
    if (const PathProblem problem = storageProblem(url); problem != PathProblem::none) {
        logError("import", "Import refused, the project cannot store the path " + displayName(url));
        if (problem == PathProblem::holdsNUL) {
            toast("Cannot import " + fileName + ": its path holds a NUL character.",
                  fileName + " içe aktarılamıyor: yolu bir NUL karakteri içeriyor.", true);
        } else {
            toast("Cannot import " + fileName + ": the project can only store file paths in UTF-8.",
                  fileName + " içe aktarılamıyor: proje yalnızca UTF-8 dosya yollarını saklayabilir.", true);
        }
        return;
    }
    if (!pending.exists) {
        toast("File not found: " + fileName, "Dosya bulunamadı: " + fileName, true);
        return;
    }
    if (pending.failure) {
        logError("import", "Import failed: " + *pending.failure);
        if (const auto& format = pending.formatNotRead) {
            const std::string readEN = FFmpegAudioInput::formatsReadList(" and ");
            const std::string readTR = FFmpegAudioInput::formatsReadList(" ve ");
            if (format->empty()) {
                toast("Cannot import " + fileName + ": it is not in a format Sorvik reads (" + readEN + ").",
                      fileName + " içe aktarılamıyor: Sorvik'in okuduğu bir biçimde değil (" + readTR + ").", true);
            } else {
                toast("Cannot import " + fileName + ": " + *format + " files are not read. Sorvik reads " + readEN +
                          ".",
                      fileName + " içe aktarılamıyor: " + *format + " dosyaları okunmuyor. Sorvik'in okuduğu biçimler: " +
                          readTR + ".",
                      true);
            }
            return;
        }
        showToast(*pending.failure, true);
        return;
    }
    const AudioDSPEngine::AudioFileInfo& info = pending.info;
    if (!(info.duration > shortestImport)) {
        toast("Audio file is empty.", "Ses dosyası boş.", true);
        return;
    }

    const AudioTrack* target = trackForNewClip(pending.intoSelectedTrack ? selectedTrackID.get() : pending.intoTrack);
    const std::optional<double>& at = pending.at;
    const double start = at && std::isfinite(*at) ? *at : target ? target->duration() : 0.0;
    const std::string name = url.stem().string();
    if (!fitsOnTimeline(start, info.duration)) {
        logError("import", "Import refused, no place on the timeline for " + fileName);
        toast("Cannot place " + quoted(name) + ": it would end past the timeline's limit.",
              quoted(name) + " yerleştirilemiyor: zaman çizelgesinin sınırını aşardı.", true);
        return;
    }
    const ZarnUUID trackID = publishedTrackID(target);
    const AudioClip clip(ZarnUUID::random(), name, url.string(), 0, info.duration, info.duration, start, 0, 0, 0, 1, 0);
    // A save writes the whole project and waits for the disk: while more files of the same
    // hand-over wait behind this one, the run saves once a second and once when it ends.
    const bool saveNow = pendingImports_.empty() || !lastImportSave_ ||
                         executor_->now() - *lastImportSave_ >= importSaveInterval;
    if (saveNow) lastImportSave_ = executor_->now();
    importSaveOwed_ = !saveNow;
    applyEdit("Import Audio", SorvikTimelineEngine::insertClip(clip, trackID, project.get()),
              stepUndo | stepEngine | (saveNow ? stepAutosave : 0u) | stepAnalysis);
    selectedTrackID.set(trackID);
    selectedClipID.set(clip.id);
    loadWaveform(clip.sourcePath);
    logInfo("import", "Imported " + fileName + " (" + ZarnNumberFormat::fixed(info.duration, 2) + "s, " +
                          ZarnNumberFormat::fixed(info.sampleRate, 0) + "Hz)");
    const std::string seconds = ZarnNumberFormat::fixed(info.duration, 1) + "s";
    toast("Imported " + quoted(clip.name) + " (" + seconds + ")", quoted(clip.name) + " içe aktarıldı (" + seconds + ")");
}

void SorvikStudioViewModel::openImportFilePanel() {
    if (!fileDialogs_) return;
    const auto files = fileDialogs_->chooseAudioFiles(text("Import Audio Files into Sorvik", "Sorvik'e Ses Dosyası Aktar"));
    // The selection is read as each file is placed, so the files follow the track the first one chose.
    for (const auto& file : files) importAudioFileIntoSelectedTrack(file);
}
