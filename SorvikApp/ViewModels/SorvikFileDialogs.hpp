#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The studio's modal open and save panels. The desktop application provides them; each call
// returns once the person has answered, with nothing (or no file) when they cancelled.
class SorvikFileDialogs {
public:
    virtual ~SorvikFileDialogs() = default;

    // Several audio files (WAV, AIFF, MP3, M4A, FLAC), no folders.
    virtual std::vector<std::filesystem::path> chooseAudioFiles(const std::string& title) = 0;
    // One folder; new folders may be made in the panel.
    virtual std::optional<std::filesystem::path> chooseFolder(const std::string& prompt) = 0;
    // One project file (JSON).
    virtual std::optional<std::filesystem::path> chooseProjectFile() = 0;

    struct SaveRequest {
        std::string title;         // empty: the panel's own title
        std::string proposedName;  // the file name offered
        bool jsonOnly = false;     // project files; otherwise any file type
    };
    virtual std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest& request) = 0;
};
