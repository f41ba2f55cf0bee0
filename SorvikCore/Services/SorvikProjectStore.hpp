#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/ZarnFileLock.hpp"
#include "SorvikCore/Models/ChapterMarker.hpp"
#include "SorvikCore/Models/SorvikAppSettings.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

// The application's folder on disk and everything persisted from the project
// model: projects and the autosave, the settings record in the user defaults,
// names of new microphone takes, chapter files and the demo podcast. Both
// programs share it, so the command-line tool reads the studio's autosave.
class SorvikProjectStore final {
public:
    // Without a folder: <Application Support>/Tindralux/Sorvik. Creates nothing; removes the
    // stale temporary files of interrupted writes (removeStaleTemporaryFiles).
    explicit SorvikProjectStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt);
    SorvikProjectStore(const SorvikProjectStore&) = delete;
    SorvikProjectStore& operator=(const SorvikProjectStore&) = delete;

    // Built on first use, once, from any thread.
    static SorvikProjectStore& shared();

    static constexpr const char* settingsKey = "com.tindralux.sorvik.settings.v1";
    static constexpr const char* autosaveFileName = "autosave.sorvik.json";

    const std::filesystem::path& baseDirectory() const noexcept { return baseDirectory_; }
    std::filesystem::path projectsDirectory() const;
    std::filesystem::path recordingsDirectory() const;
    std::filesystem::path demoDirectory() const;
    std::filesystem::path defaultAutosaveURL() const;
    std::filesystem::path demoFileURL() const;

    // Whether `path` lies in the store's folder. The folders the store makes there are 0700 and
    // its files 0600 (projects, the demo, takes and stems); folders that exist are left alone.
    bool isOwn(const std::filesystem::path& path) const;

    // Writes atomically (the previous file stays whole on any failure) and returns where: the
    // autosave when `url` is absent. An autosave that cannot be read is set aside before it
    // would first be replaced. The autosave is written only under its lock: a process that does
    // not hold it takes it for the one write and is refused while another process holds it
    // (another studio has the project open). A studio whose Projects folder was removed makes it
    // again, locks it and saves there; while the folder at that path is another's (another
    // process holds it, or it holds an autosave this studio did not write) the studio saves to a
    // recovery file beside it instead and returns that: "Recovered_<yyyyMMdd_HHmmss>.sorvik.json"
    // (local time, "_2", "_3", ... before the ending when taken; never a file that exists),
    // named on its first write and replaced by the later ones. Every failure throws
    // SorvikProjectStoreError naming the step, with the underlying error's description; a
    // folder that cannot be made or opened says what is wrong with which path.
    std::filesystem::path saveProject(const SorvikProject& project,
                                      std::optional<std::filesystem::path> url = std::nullopt) const;

    // Throws ZarnFileError when the file cannot be read, ZarnJSONError (naming
    // the key) when it is not a project.
    SorvikProject loadProject(std::optional<std::filesystem::path> url = std::nullopt) const;

    enum class AutosaveState { loaded, missing, unreadable };
    struct AutosaveLoad {
        SorvikProject project;
        AutosaveState state;
        std::string reason;  // why an unreadable autosave was not used
    };
    // The autosave, else the starter project; says which and why.
    AutosaveLoad loadAutosaveOrStarter() const;

    // Takes the autosave's lock (flock on the Projects folder itself, which nothing inside it
    // can undo, made 0700 when missing) and holds it until the store goes, for the studio: one
    // studio at a time owns the project. False when another process holds it. Throws
    // SorvikProjectStoreError (step folder, with the cause) when the folder cannot be made or
    // opened. When the folder is removed or replaced the lock is lost; it is taken again only
    // on a folder that holds no autosave (see saveProject).
    bool lockAutosave();
    // Whether this store took the lock and it still guards the Projects folder.
    bool holdsAutosaveLock() const;

    // "MicTake_<yyyyMMdd_HHmmss>_<rate>Hz.wav" in the Recordings folder, local
    // time; "_2", "_3", ... before ".wav" when that take exists already.
    std::filesystem::path nextRecordingURL(double sampleRate) const;

    SorvikAppSettings loadSettings() const;
    // Why the document holding the settings reads as empty (it is not a regular file, too large or
    // damaged; it is set aside at the next change), for the log; nothing when it reads or is missing.
    std::optional<std::string> unreadableSettingsReason() const;
    // Stores the record (unless it cannot be encoded) and makes its language current.
    void saveSettings(const SorvikAppSettings& settings) const;

    struct ChapterFileURLs {
        std::filesystem::path textURL;
        std::filesystem::path jsonURL;
    };
    ChapterFileURLs exportChapters(const std::vector<ChapterMarker>& chapters, const std::filesystem::path& folder,
                                   const std::string& baseName) const;

    static StereoPCMBuffer generateSineWaveBuffer(double frequencyHz, double amplitude, double duration,
                                                  double sampleRate, std::optional<double> rightAmplitude = std::nullopt,
                                                  double rightPhaseOffsetRadians = 0);
    // 8.4 s of a synthetic voice in the centre over a quiet antiphase bed.
    static StereoPCMBuffer generatePodcastDemoBuffer(double sampleRate);
    // `project` with the demo file as the one clip of its first track (the starter project's
    // track when it has none) and the demo's three chapters: what the studio's demo button loads.
    static SorvikProject placingPodcastDemo(SorvikProject project, const std::filesystem::path& demoFile,
                                            double duration);
    // Writes the demo as 24-bit WAV (the demo file when no destination is given)
    // and returns where, and its duration in seconds.
    std::pair<std::filesystem::path, double> createPodcastDemoWAV(
        double sampleRate, std::optional<std::filesystem::path> destinationURL = std::nullopt) const;

    // Removes what earlier versions left of interrupted writes in the store's own folders
    // (the base folder, Projects, Recordings, Demo; not below them): regular files named
    // ".<name>.<UUID>.tmp", owned by this user and last changed more than a day before `now`.
    // Nothing else is touched. Returns the removed files.
    std::vector<std::filesystem::path> removeStaleTemporaryFiles(
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

private:
    void setAsideUnreadableAutosave(const std::filesystem::path& autosave) const;
    // Under autosaveMutex_: whether this store holds the lock on the folder at the Projects
    // path now, taking it when it is free (and, once lost, when the folder holds no autosave).
    bool holdAutosaveLock() const;
    // Under autosaveMutex_: writes the recovery file, named on its first write.
    std::filesystem::path saveRecoveryFile(const std::string& bytes) const;
    void writeProjectFile(const std::filesystem::path& target, const std::string& bytes) const;

    std::filesystem::path baseDirectory_;
    // The autosave on disk is checked once per process before it is first replaced.
    mutable std::once_flag autosaveChecked_;
    // The lock on the Projects folder once this store took it (kept, stale, once it is lost),
    // and the recovery file while the folder there is another's. Guarded by autosaveMutex_,
    // which also keeps the studio's autosaves one at a time.
    mutable std::mutex autosaveMutex_;
    mutable std::optional<ZarnFileLock> autosaveLock_;
    mutable std::optional<std::filesystem::path> recoveryFile_;
};
