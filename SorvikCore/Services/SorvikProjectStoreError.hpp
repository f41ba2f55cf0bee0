#pragma once

#include <filesystem>
#include <string>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// A project save that failed, with the step it failed at. The description is the underlying
// error's own (English); localizedDescription() says the same in the interface language, and
// where the underlying detail exists only in English (the system's reason for a failed write)
// it is left out of the other languages' text.
class SorvikProjectStoreError : public ZarnError {
public:
    enum class Step {
        folder,        // the target's folder could not be made or opened
        encoding,      // the project holds a value JSON cannot
        heldElsewhere, // another studio holds the autosave's lock
        setAside,      // an unreadable autosave could not be kept under another name
        write,         // the file could not be written
    };
    // What keeps a folder from being made or opened, where the store can tell; then both
    // languages say it.
    enum class Cause {
        unknown,      // only the system's reason (English) says
        fileInTheWay, // a file, or a link to one, has the folder's name
        brokenLink,   // a link of that name leads to nothing
        notWritable,  // the folder above may not be written
        readOnly,     // the folder above is on a read-only file system
        notReadable,  // the folder is there but may not be opened
    };

    SorvikProjectStoreError(Step step, std::filesystem::path path, std::string description)
        : ZarnError(std::move(description)), step_(step), path_(std::move(path)) {}
    // Step folder: `path` is the folder at fault (for notWritable and readOnly the one that
    // could not be made in the folder above it); `systemReason` is the description when the
    // cause is unknown.
    static SorvikProjectStoreError unusableFolder(Cause cause, const std::filesystem::path& path,
                                                  std::string systemReason);

    Step step() const noexcept { return step_; }
    Cause cause() const noexcept { return cause_; }
    // The file or folder concerned.
    const std::filesystem::path& path() const noexcept { return path_; }
    std::string localizedDescription(ZarnLanguage language) const;

private:
    Step step_;
    Cause cause_ = Cause::unknown;
    std::filesystem::path path_;
};
