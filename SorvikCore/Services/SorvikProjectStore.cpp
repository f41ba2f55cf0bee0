#include "SorvikCore/Services/SorvikProjectStore.hpp"

#include <cmath>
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
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Runs one step of a save: a platform error it throws becomes the store's, naming the step.
template <typename Work>
auto saveStep(SorvikProjectStoreError::Step step, const std::filesystem::path& path, Work&& work) {
    try {
        return work();
    } catch (const ZarnError& failure) {
        throw SorvikProjectStoreError(step, path, failure.description());
    }
}

} // namespace

SorvikProjectStore::SorvikProjectStore(std::optional<std::filesystem::path> baseDirectory)
    : baseDirectory_(baseDirectory ? *baseDirectory : ZarnPaths::makerFolder() / "Sorvik") {
    removeStaleTemporaryFiles();
}

bool SorvikProjectStore::lockAutosave() {
    if (autosaveLock_) return autosaveLock_->isCurrent();
    try {
        ZarnPaths::ensureDirectory(projectsDirectory(), ZarnPaths::privateDirectoryMode);
    } catch (const std::exception&) {
        return false;
    }
    ZarnFileLock lock = ZarnFileLock::onFolder(projectsDirectory(), ZarnFileLock::Wait::no);
    if (!lock.held()) return false;
    autosaveLock_.emplace(std::move(lock));
    return true;
}

std::vector<std::filesystem::path> SorvikProjectStore::removeStaleTemporaryFiles(
    std::chrono::system_clock::time_point now) const {
    std::vector<std::filesystem::path> removed;
    const auto cutoff = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24));
    for (const auto& folder : {baseDirectory_, projectsDirectory(), recordingsDirectory(), demoDirectory()}) {
        // Entries are looked at and removed relative to the open folder, never through a path
        // that could be swapped underneath; links are not followed.
        const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderDescriptor < 0) continue;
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
            if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_mtime >= cutoff) continue;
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
    static SorvikProjectStore store;
    return store;
}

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
    const bool autosave = target == defaultAutosaveURL();
    // A studio whose Projects folder was removed or replaced no longer knows who owns the
    // project there: it writes nothing, not even the folder.
    if (autosave && autosaveLock_ && !autosaveLock_->isCurrent())
        throw SorvikProjectStoreError(Step::lockLost, projectsDirectory(),
                                      "This studio no longer holds the project's lock (its Projects folder was removed "
                                      "or replaced); autosaving stopped so that another studio's project is not "
                                      "overwritten.");
    // The store's own folders and files are the user's alone; a file saved elsewhere follows the umask.
    const bool own = isOwn(target);
    if (!target.parent_path().empty())
        saveStep(Step::folder, target.parent_path(), [&] {
            ZarnPaths::ensureDirectory(target.parent_path(), own ? ZarnPaths::privateDirectoryMode : 0755);
        });
    // Encoding fails on a non-finite number before anything touches the disk.
    const std::string bytes = saveStep(Step::encoding, target, [&] { return SorvikProjectFile::encode(project); });
    const auto write = [&] {
        saveStep(Step::write, target, [&] {
            if (own)
                ZarnAtomicFile::write(target, bytes, ZarnPaths::privateFileMode);
            else
                ZarnAtomicFile::write(target, bytes);
        });
    };
    if (!autosave) {
        write();
        return target;
    }
    // A process without the lock takes it for this one write, so it never overwrites the
    // autosave of a studio that has the project open.
    std::optional<ZarnFileLock> borrowed;
    if (!autosaveLock_) {
        borrowed.emplace(ZarnFileLock::onFolder(target.parent_path(), ZarnFileLock::Wait::no));
        if (!borrowed->held())
            throw SorvikProjectStoreError(Step::heldElsewhere, target,
                                          "Another Sorvik studio has the project open; the autosave was not written.");
    }
    std::call_once(autosaveChecked_, [&] { setAsideUnreadableAutosave(target); });
    write();
    return target;
}

SorvikProject SorvikProjectStore::loadProject(std::optional<std::filesystem::path> url) const {
    const std::filesystem::path target = url.value_or(defaultAutosaveURL());
    return SorvikProjectFile::load(target);
}

SorvikProjectStore::AutosaveLoad SorvikProjectStore::loadAutosaveOrStarter() const {
    const auto autosave = defaultAutosaveURL();
    if (!pathExists(autosave)) return {SorvikProject::starterSession(), AutosaveState::missing, {}};
    try {
        return {loadProject(autosave), AutosaveState::loaded, {}};
    } catch (const std::exception& failure) {
        return {SorvikProject::starterSession(), AutosaveState::unreadable, failure.what()};
    }
}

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
        if (error)
            throw SorvikProjectStoreError(SorvikProjectStoreError::Step::setAside, autosave,
                                          "The unreadable autosave could not be set aside: " + error.message());
    }
}

std::filesystem::path SorvikProjectStore::nextRecordingURL(double sampleRate) const {
    const std::int64_t hertz = SorvikCheckedConversions::checkedInteger(
        SorvikCheckedConversions::checkedSampleRate(sampleRate), "sample rate", 1, 10'000'000);
    const std::string stem = "MicTake_" + localTimestamp("%Y%m%d_%H%M%S") + "_" + std::to_string(hertz) + "Hz";
    std::filesystem::path candidate = recordingsDirectory() / (stem + ".wav");
    for (int attempt = 2; pathExists(candidate); ++attempt)
        candidate = recordingsDirectory() / (stem + "_" + std::to_string(attempt) + ".wav");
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
    return {target, buffer.duration()};
}
