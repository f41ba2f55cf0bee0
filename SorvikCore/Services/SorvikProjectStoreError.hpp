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
        folder,        // the target's folder could not be made
        encoding,      // the project holds a value JSON cannot
        heldElsewhere, // another studio holds the autosave's lock
        lockLost,      // this studio's lock no longer guards the autosave
        setAside,      // an unreadable autosave could not be kept under another name
        write,         // the file could not be written
    };

    SorvikProjectStoreError(Step step, std::filesystem::path path, std::string description)
        : ZarnError(std::move(description)), step_(step), path_(std::move(path)) {}

    Step step() const noexcept { return step_; }
    // The file or folder concerned.
    const std::filesystem::path& path() const noexcept { return path_; }
    std::string localizedDescription(ZarnLanguage language) const;

private:
    Step step_;
    std::filesystem::path path_;
};
