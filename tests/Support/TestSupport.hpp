#pragma once

#include <filesystem>
#include <string>

namespace sorvik::test {

// The fresh folder that HOME and the XDG folders of this test program point at.
const std::filesystem::path& homeDirectory();

// A new empty folder inside the test home, unique per call.
std::filesystem::path makeTemporaryDirectory(const std::string& prefix = "case");

std::filesystem::path sourceDirectory();
std::filesystem::path buildDirectory();
std::filesystem::path bundleDirectory();

// A locale with a decimal comma (German): the system's if it has one, else compiled
// into the test home with localedef and found through LOCPATH. Empty when neither works.
std::string germanLocaleName();

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

} // namespace sorvik::test
