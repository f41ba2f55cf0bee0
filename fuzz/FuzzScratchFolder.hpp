#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// One temporary folder per fuzzing process, for targets whose readers take a path: the input
// is written to a file in it. `tag` names the target in the folder's name. Held in a static, it
// goes when the process ends through exit (libFuzzer's end of a run); a crash leaves it.
class FuzzScratchFolder {
public:
    explicit FuzzScratchFolder(const char* tag) {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvik-fuzz-" + tag + "-XXXXXX";
        if (!::mkdtemp(path_.data())) std::abort();
    }
    ~FuzzScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzScratchFolder(const FuzzScratchFolder&) = delete;
    FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
