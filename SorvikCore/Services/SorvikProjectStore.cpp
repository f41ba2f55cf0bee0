/*
 * Keeps projects, recordings and the demo under one base folder, and the settings in the user
 * defaults. A save encodes the project before touching the disk; other targets are then written
 * directly, while the autosave needs autosaveMutex_ and a lock on the Projects folder. The first
 * autosave write sets aside a file that cannot be read. If a lock once held is lost and cannot be
 * taken again, the project goes to a recovery file, which later saves reuse until the lock is
 * regained.
 */
#include "SorvikCore/Services/SorvikProjectStore.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

std::string localTimestamp(const char* pattern) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, pattern, &local);
    return text;
}

bool pathExists(const std::filesystem::path& path) {
    std::error_code error;
    // Asks about the entry itself, so a link whose target is gone still counts as present.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Compares the written paths only and resolves no links. For a folder /s, /s/Projects/a gives
    // "Projects/a" and is inside, /t gives "../t" and is not, and /s itself gives "." and is not.
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Runs one step of a save: a platform error it throws becomes the store's, naming the step.
template <typename Work>
auto saveStep(SorvikProjectStoreError::Step step, const std::filesystem::path& path, Work&& work) {
    try {
        // Returns whatever the work returns, void included; exceptions that are not a ZarnError
        // pass through as they are.
        return work();
    } catch (const ZarnError& failure) {
        throw SorvikProjectStoreError(step, path, failure.description());
    }
}

// "<stem>.<ending>", then "<stem>_2.<ending>", ...
std::filesystem::path numberedName(const std::filesystem::path& folder, const std::string& stem, int attempt,
                                   const std::string& ending) {
    return folder / (stem + (attempt > 1 ? "_" + std::to_string(attempt) : "") + ending);
}

// Why `folder` cannot be made or opened, found from the top down: the first part of its path
// that is not a folder one may enter, or a missing part that the folder above refuses. Only
// looks; the answer is for the message.
SorvikProjectStoreError folderFailure(const std::filesystem::path& folder, std::string systemReason) {
    using Cause = SorvikProjectStoreError::Cause;
    // Moves the reason out, so it may run only once; each call below returns at once.
    const auto fault = [&](Cause cause, const std::filesystem::path& path) {
        return SorvikProjectStoreError::unusableFolder(cause, path, std::move(systemReason));
    };
    std::filesystem::path partial;
    for (const std::filesystem::path& component : folder.lexically_normal()) {
        if (component.empty()) continue;
        const std::filesystem::path above = partial;
        partial /= component;
        struct stat status{};
        if (::lstat(partial.c_str(), &status) != 0) {
            // EACCES on looking up a part means the folder above may not be entered, so that one
            // is named.
            if (errno == EACCES) return fault(Cause::notReadable, above);
            // A missing part can be explained only by asking the folder above why it refuses; if
            // that folder may be written to, the cause lies elsewhere and ends as unknown.
            if (errno != ENOENT || above.empty()) break;
            if (::access(above.c_str(), W_OK | X_OK) == 0) break;
            if (errno == EROFS) return fault(Cause::readOnly, partial);
            if (errno == EACCES) return fault(Cause::notWritable, partial);
            break;
        }
        // stat follows the link and overwrites status, so the folder test below judges the target;
        // a link into nowhere or in a circle is named as broken.
        if (S_ISLNK(status.st_mode) && ::stat(partial.c_str(), &status) != 0) {
            if (errno == ENOENT || errno == ELOOP) return fault(Cause::brokenLink, partial);
            break;
        }
        if (!S_ISDIR(status.st_mode)) return fault(Cause::fileInTheWay, partial);
    }
    // The walk checks that parts are folders but not that the last may be listed, which opening it
    // needs.
    if (partial == folder.lexically_normal() && ::access(folder.c_str(), R_OK | X_OK) != 0 && errno == EACCES)
        return fault(Cause::notReadable, folder);
    return fault(Cause::unknown, folder);
}

// Makes the folder and any missing above it with `mode`; a failure says what is wrong where.
void makeFolder(const std::filesystem::path& folder, mode_t mode) {
    try {
        ZarnPaths::ensureDirectory(folder, mode);
    } catch (const ZarnError& failure) {
        throw folderFailure(folder, failure.description());
    }
}

// The Projects folder made when missing and locked without waiting: nothing while another
// process holds it.
std::optional<ZarnFileLock> lockProjectsFolder(const std::filesystem::path& folder) {
    makeFolder(folder, ZarnPaths::privateDirectoryMode);
    ZarnFileLock lock = ZarnFileLock::onFolder(folder, ZarnFileLock::Wait::no);
    // Three outcomes: held gives the lock, busy gives nothing, and neither means the folder could
    // not be opened, which is an error and not a sign of another studio.
    if (lock.held()) return lock;
    if (lock.busy()) return std::nullopt;
    throw folderFailure(folder, "Could not open the folder \"" + folder.string() + "\" to lock it.");
}

} // namespace

SorvikProjectStore::SorvikProjectStore(std::optional<std::filesystem::path> baseDirectory)
    : baseDirectory_(baseDirectory ? *baseDirectory : ZarnPaths::makerFolder() / "Sorvik") {
    removeStaleTemporaryFiles();
}

bool SorvikProjectStore::lockAutosave() {
    std::lock_guard guard(autosaveMutex_);
    return holdAutosaveLock();
}

// Only looks: unlike lockAutosave, it does not try to lock the folder again.
bool SorvikProjectStore::holdsAutosaveLock() const {
    std::lock_guard guard(autosaveMutex_);
    return autosaveLock_ && autosaveLock_->isCurrent();
}

// The caller must hold autosaveMutex_. A lock that is no longer current stays in autosaveLock_
// when this fails, which keeps saveProject on the recovery path and lets the next call try again.
bool SorvikProjectStore::holdAutosaveLock() const {
    if (autosaveLock_ && autosaveLock_->isCurrent()) return true;
    const bool lost = autosaveLock_.has_value();
    std::optional<ZarnFileLock> lock = lockProjectsFolder(projectsDirectory());
    if (!lock) return false;
    // A folder put in place of the lost one may hold another studio's project, or one put
    // back by hand: it is not taken over. One made afresh, or left empty, is.
    if (lost && pathExists(defaultAutosaveURL())) return false;
    if (lost)
        ZarnAppLogger::shared("Sorvik")->warn(
            "The locked Projects folder was removed or replaced; locked the folder there now", "lifecycle");
    autosaveLock_ = std::move(lock);
    // Saves go to the autosave again, so a later loss starts a new recovery file.
    recoveryFile_.reset();
    return true;
}

std::vector<std::filesystem::path> SorvikProjectStore::removeStaleTemporaryFiles(
    std::chrono::system_clock::time_point now) const {
    std::vector<std::filesystem::path> removed;
    // A younger temporary file may belong to a save still running. With now at noon, one changed
    // at 11:59 the day before goes and one from 12:00 stays.
    const auto cutoff = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24));
    for (const auto& folder : {baseDirectory_, projectsDirectory(), recordingsDirectory(), demoDirectory()}) {
        // Entries are looked at and removed relative to the open folder, never through a path
        // that could be swapped underneath; links are not followed.
        const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderDescriptor < 0) continue;
        // On success the listing owns the descriptor and closedir closes it; only after a failure
        // must it be closed by hand.
        DIR* listing = ::fdopendir(folderDescriptor);
        if (!listing) {
            ::close(folderDescriptor);
            continue;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (!ZarnAtomicFile::isTemporaryFileName(name)) continue;
            struct stat status{};
            if (::fstatat(folderDescriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Leaves folders, links, other users' files and recent ones alone.
            if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_mtime >= cutoff) continue;
            // A file that cannot be removed is left out of the result and does not stop the rest.
            if (::unlinkat(folderDescriptor, name.c_str(), 0) == 0) removed.push_back(folder / name);
        }
        ::closedir(listing);
    }
    if (!removed.empty()) {
        ZarnAppLogger::shared("Sorvik")->info(
            "Removed " + std::to_string(removed.size()) + " temporary file(s) left by interrupted writes", "lifecycle");
    }
    return removed;
}

SorvikProjectStore& SorvikProjectStore::shared() {
    // Built on first use, which also runs the clean-up of temporary files; the language makes this
    // happen once even with several threads.
    static SorvikProjectStore store;
    return store;
}

// Decides whether files get private access, both in writeProjectFile and for the demo.
bool SorvikProjectStore::isOwn(const std::filesystem::path& path) const { return isInside(path, baseDirectory_); }

std::filesystem::path SorvikProjectStore::projectsDirectory() const { return baseDirectory_ / "Projects"; }
std::filesystem::path SorvikProjectStore::recordingsDirectory() const { return baseDirectory_ / "Recordings"; }
std::filesystem::path SorvikProjectStore::demoDirectory() const { return baseDirectory_ / "Demo"; }
std::filesystem::path SorvikProjectStore::defaultAutosaveURL() const { return projectsDirectory() / autosaveFileName; }
std::filesystem::path SorvikProjectStore::demoFileURL() const { return demoDirectory() / "Sorvik_Podcast_Demo.wav"; }

std::filesystem::path SorvikProjectStore::saveProject(const SorvikProject& project,
                                                      std::optional<std::filesystem::path> url) const {
    using Step = SorvikProjectStoreError::Step;
    const std::filesystem::path target = url.value_or(defaultAutosaveURL());
    // Encoding fails on a non-finite number before anything touches the disk.
    const std::string bytes = saveStep(Step::encoding, target, [&] { return SorvikProjectFile::encode(project); });
    // Any target but the autosave path is written without the mutex or the folder lock.
    if (target != defaultAutosaveURL()) {
        writeProjectFile(target, bytes);
        return target;
    }
    // Held to the end of the write, so threads cannot mix up the lock, the one-time check and the
    // recovery name.
    std::lock_guard guard(autosaveMutex_);
    // A process without the lock takes it for this one write, so it never overwrites the
    // autosave of a studio that has the project open.
    std::optional<ZarnFileLock> borrowed;
    if (!autosaveLock_) {
        borrowed = lockProjectsFolder(projectsDirectory());
        if (!borrowed)
            throw SorvikProjectStoreError(Step::heldElsewhere, target,
                                          "Another Sorvik studio has the project open; the autosave was not written.");
    } else if (!holdAutosaveLock()) {
        // Reached only when a lock was held before and is lost, so the project in memory still
        // finds a place without touching the autosave of whoever has the folder now.
        return saveRecoveryFile(bytes);
    }
    // If this throws, call_once does not count it as done: nothing is written over the unreadable
    // file and the next save tries again.
    std::call_once(autosaveChecked_, [&] { setAsideUnreadableAutosave(target); });
    writeProjectFile(target, bytes);
    return target;
}

void SorvikProjectStore::writeProjectFile(const std::filesystem::path& target, const std::string& bytes) const {
    // The store's own folders and files are the user's alone; a file saved elsewhere follows the umask.
    const bool own = isOwn(target);
    // A bare file name has no parent, so there is no folder to make.
    if (!target.parent_path().empty())
        makeFolder(target.parent_path(), own ? ZarnPaths::privateDirectoryMode : 0755);
    saveStep(SorvikProjectStoreError::Step::write, target, [&] {
        if (own)
            ZarnAtomicFile::write(target, bytes, ZarnPaths::privateFileMode);
        else
            ZarnAtomicFile::write(target, bytes);
    });
}

std::filesystem::path SorvikProjectStore::saveRecoveryFile(const std::string& bytes) const {
    // One recovery file serves the whole spell without the lock, instead of a new one for each
    // save.
    if (recoveryFile_) {
        writeProjectFile(*recoveryFile_, bytes);
        return *recoveryFile_;
    }
    // The name is claimed by creating the file, so no file that is there is ever replaced.
    const std::string stem = "Recovered_" + localTimestamp("%Y%m%d_%H%M%S");
    std::filesystem::path candidate;
    // O_EXCL makes creation fail with EEXIST when the name is taken, which moves on to "_2", then
    // "_3"; any other error ends the loop by throwing.
    for (int attempt = 1;; ++attempt) {
        candidate = numberedName(projectsDirectory(), stem, attempt, ".sorvik.json");
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      ZarnPaths::privateFileMode);
        if (descriptor >= 0) {
            ::close(descriptor);
            break;
        }
        if (errno != EEXIST)
            throw SorvikProjectStoreError(SorvikProjectStoreError::Step::write, candidate,
                                          "Could not create the recovery file \"" + candidate.string() +
                                              "\": " + std::strerror(errno));
    }
    try {
        // Writes over the empty file just made; if that fails, the placeholder is removed rather
        // than left behind empty.
        writeProjectFile(candidate, bytes);
    } catch (const SorvikProjectStoreError&) {
        std::error_code ignored;
        std::filesystem::remove(candidate, ignored);
        throw;
    }
    // Set only after the write worked; after a failure the next save claims a name afresh.
    recoveryFile_ = candidate;
    ZarnAppLogger::shared("Sorvik")->warn("The Projects folder is another's now; the project is saved to " +
                                              candidate.string(),
                                          "lifecycle");
    return candidate;
}

SorvikProject SorvikProjectStore::loadProject(std::optional<std::filesystem::path> url) const {
    const std::filesystem::path target = url.value_or(defaultAutosaveURL());
    // Load errors reach the caller as they are thrown; saveStep wraps only the steps of a save.
    return SorvikProjectFile::load(target);
}

SorvikProjectStore::AutosaveLoad SorvikProjectStore::loadAutosaveOrStarter() const {
    const auto autosave = defaultAutosaveURL();
    // The three states let a caller tell a first start from a project that could not be read. The
    // file itself stays put here; saveProject moves it aside before the first overwrite.
    if (!pathExists(autosave)) return {SorvikProject::starterSession(), AutosaveState::missing, {}};
    try {
        return {loadProject(autosave), AutosaveState::loaded, {}};
    } catch (const std::exception& failure) {
        return {SorvikProject::starterSession(), AutosaveState::unreadable, failure.what()};
    }
}

// Reads the whole project just to learn whether it can be read; a readable one is left in place to
// be overwritten.
void SorvikProjectStore::setAsideUnreadableAutosave(const std::filesystem::path& autosave) const {
    if (!pathExists(autosave)) return;
    try {
        (void)loadProject(autosave);
        return;
    } catch (const std::exception& failure) {
        // A file we cannot read may still be the user's work: keep it under a new name.
        const auto aside = autosave.parent_path() /
                           (autosave.filename().string() + ".unreadable-" + localTimestamp("%Y%m%d_%H%M%S"));
        std::error_code error;
        std::filesystem::rename(autosave, aside, error);
        ZarnAppLogger::shared("Sorvik")->warn(
            "Unreadable autosave set aside as " + aside.filename().string() + " (" + failure.what() + ")" +
                (error ? "; moving it failed: " + error.message() : ""),
            "lifecycle");
        // Throwing stops the save before it would replace the file that could not be moved.
        if (error)
            throw SorvikProjectStoreError(SorvikProjectStoreError::Step::setAside, autosave,
                                          "The unreadable autosave could not be set aside: " + error.message());
    }
}

// At 48,000 Hz a name ends in "_48000Hz.wav", or in "_48000Hz_2.wav" when the first is there
// already. The file is not created here.
std::filesystem::path SorvikProjectStore::nextRecordingURL(double sampleRate) const {
    const std::int64_t hertz = SorvikCheckedConversions::checkedInteger(
        SorvikCheckedConversions::checkedSampleRate(sampleRate), "sample rate", 1, 10'000'000);
    const std::string stem = "MicTake_" + localTimestamp("%Y%m%d_%H%M%S") + "_" + std::to_string(hertz) + "Hz";
    std::filesystem::path candidate = numberedName(recordingsDirectory(), stem, 1, ".wav");
    for (int attempt = 2; pathExists(candidate); ++attempt)
        candidate = numberedName(recordingsDirectory(), stem, attempt, ".wav");
    return candidate;
}

SorvikAppSettings SorvikProjectStore::loadSettings() const {
    if (const auto stored = ZarnUserDefaults::shared().data(settingsKey)) {
        try {
            return SorvikAppSettings::fromJSON(
                ZarnJSON::parse(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size())));
        } catch (const std::exception&) {
            // An unreadable record gives the defaults.
        }
    }
    return SorvikAppSettings::defaults();
}

std::optional<std::string> SorvikProjectStore::unreadableSettingsReason() const {
    return ZarnUserDefaults::shared().unreadableReason();
}

void SorvikProjectStore::saveSettings(const SorvikAppSettings& settings) const {
    try {
        const std::string bytes = ZarnJSON::pretty(settings.toJSON());
        // Stored as the bytes of the JSON text, which loadSettings parses back.
        ZarnUserDefaults::shared().set(settingsKey, ZarnUserDefaults::Data(bytes.begin(), bytes.end()));
    } catch (const std::exception&) {
        // A record that cannot be encoded is not stored; the language still applies.
    }
    ZarnLanguage::setCurrent(settings.language);
}

SorvikProjectStore::ChapterFileURLs SorvikProjectStore::exportChapters(const std::vector<ChapterMarker>& chapters,
                                                                       const std::filesystem::path& folder,
                                                                       const std::string& baseName) const {
    ZarnPaths::ensureDirectory(folder);
    const std::string base = SorvikExportEngine::sanitizedBaseName(baseName);
    ChapterFileURLs urls{folder / (base + ".chapters.txt"), folder / (base + ".chapters.json")};
    // The text file comes first; if writing the JSON then throws, the text file stays.
    ZarnAtomicFile::write(urls.textURL, SorvikTimelineEngine::exportChaptersAsText(chapters));
    ZarnAtomicFile::write(urls.jsonURL, SorvikTimelineEngine::exportChaptersAsJSON(chapters));
    return urls;
}

std::pair<std::filesystem::path, double> SorvikProjectStore::createPodcastDemoWAV(
    double sampleRate, std::optional<std::filesystem::path> destinationURL) const {
    const std::filesystem::path target = destinationURL.value_or(demoFileURL());
    const StereoPCMBuffer buffer = generatePodcastDemoBuffer(sampleRate);
    SorvikExportEngine::writeStereoBuffer(
        buffer, target, SorvikExportFormat::wav24,
        isOwn(target) ? SorvikExportEngine::OutputAccess::ownerOnly : SorvikExportEngine::OutputAccess::standard);
    // The length comes from the buffer's own frames and rate: 480,000 frames at 48,000 Hz are 10
    // s.
    return {target, buffer.duration()};
}
