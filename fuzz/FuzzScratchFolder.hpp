#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

// One temporary folder per fuzzing process, for targets whose readers take a path: the input
// is written to a file in it. `tag` names the target in the folder's name.
inline std::string makeFuzzScratchFolder(const char* tag) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvik-fuzz-" + tag + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}
