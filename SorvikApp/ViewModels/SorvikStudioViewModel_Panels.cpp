// Chapter files, chapter lists on the clipboard, and opening and saving project files.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

// Takes chapters and whole projects in and out of the studio through files and the clipboard. The
// work runs directly in the call, without a background job or progress. Where a dialog is needed,
// a missing or dismissed one ends the method quietly, and an exception from the store ends it with
// a message before any later step. Opening replaces the shared project, so it loads the file first
// and touches the running state only after that succeeded.
void SorvikStudioViewModel::exportChaptersToFolder() {
    if (project.get().chapters.empty()) {
        toast("No chapters to export.", "Dışa aktarılacak bölüm yok.", true);
        return;
    }
    if (!fileDialogs_) return;
    const auto folder = fileDialogs_->chooseFolder(text("Export Chapters", "Bölümleri Dışa Aktar"));
    if (!folder) return;
    SorvikProjectStore::ChapterFileURLs files;
    try {
        files = store_.exportChapters(project.get().chapters, *folder, project.get().name);
    } catch (const std::exception& failure) {
        showToast(failure.what(), true);
        return;
    }
    revealFiles_({files.textURL, files.jsonURL});
    toast("Exported .chapters.txt & .chapters.json", ".chapters.txt ve .chapters.json aktarıldı");
}

void SorvikStudioViewModel::copyYouTubeChaptersToClipboard() {
    const std::string list = SorvikTimelineEngine::exportChaptersAsText(project.get().chapters);
    // Without a clipboard the copy is skipped.
    if (clipboard_) clipboard_->setPlainText(list);
    toast("Copied YouTube chapter list to clipboard", "YouTube bölüm listesi panoya kopyalandı");
}

void SorvikStudioViewModel::copyFFMetadataChapters() {
    const SorvikProject& open = project.get();
    const std::string metadata =
        SorvikBroadcastDoctorAndChapterEngine::exportFFMetadataChapters(open.chapters, open.totalDuration(), open.name);
    if (clipboard_) clipboard_->setPlainText(metadata);
    const std::string count = std::to_string(open.chapters.size());
    toast("Copied FFMETADATA1 chapters (" + count + " chapter(s))",
          "FFMETADATA1 bölümleri kopyalandı (" + count + " bölüm)");
}

// A file that cannot be loaded leaves playback, undo history and the open project as they were.
void SorvikStudioViewModel::openProjectPanel() {
    if (!fileDialogs_) return;
    const auto file = fileDialogs_->chooseProjectFile();
    if (!file) return;
    std::optional<SorvikProject> loaded;
    try {
        loaded = store_.loadProject(*file);
    } catch (const std::exception& failure) {
        showToast(failure.what(), true);
        return;
    }
    if (isPlaying.get()) stop();
    // The old steps belong to the project being closed; kept, an undo would bring its state back
    // into the new one.
    undoManager_.clear();
    undoHistoryChanged.emit();
    // Copied first, because the move below takes the loaded project's contents.
    const std::string name = loaded->name;
    setProject(std::move(*loaded));
    // The former selection held ids from the closed project, so it is chosen anew.
    selectFirstTrackAndClip();
    updateEngine();
    refreshAllWaveformsAndLoudness();
    toast("Opened project: " + name, "Proje açıldı: " + name);
}

// Saves the project as it stands once the dialog returns and leaves the undo history alone.
void SorvikStudioViewModel::saveProjectAs() {
    if (!fileDialogs_) return;
    const auto url = fileDialogs_->chooseSaveLocation(
        {"", SorvikExportEngine::sanitizedBaseName(project.get().name) + ".sorvik.json", true});
    if (!url) return;
    try {
        store_.saveProject(project.get(), *url);
    } catch (const std::exception& failure) {
        showToast(failure.what(), true);
        return;
    }
    const std::string fileName = url->filename().string();
    toast("Saved project: " + fileName, "Proje kaydedildi: " + fileName);
}
