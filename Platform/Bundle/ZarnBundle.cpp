/*
 * Finds the program's bundle folder and looks things up inside it. main() picks the folder, and
 * the ZarnBundle it returns keeps its own copy, so a later override affects only later calls.
 * infoValue() parses Info.plist afresh on each call, while resourcePath() only checks that a file
 * exists.
 */
#include "Platform/Bundle/ZarnBundle.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <plist/plist.h>

#include "Platform/Files/ZarnFileContents.hpp"

namespace {

namespace fs = std::filesystem;

// Guards the optional in overrideStorage(); hold it for every access.
std::mutex overrideMutex;
std::optional<fs::path>& overrideStorage() {
    static std::optional<fs::path> folder;
    return folder;
}

// Goes up two levels from the executable: /opt/app/bin/tool gives /opt/app. An unreadable link
// falls back to the current directory, and a failed canonical() to the link's text.
fs::path executableBundle() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return fs::current_path(error);
    const fs::path real = fs::canonical(executable, error);
    return (error ? executable : real).parent_path().parent_path();
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};

} // namespace

ZarnBundle ZarnBundle::main() {
    {
        std::lock_guard lock(overrideMutex);
        if (overrideStorage()) return ZarnBundle(*overrideStorage());
    }
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("SORVIK_BUNDLE"); folder && *folder) return ZarnBundle(folder);
    return ZarnBundle(executableBundle());
}

void ZarnBundle::setMainOverride(const fs::path& folder) {
    std::lock_guard lock(overrideMutex);
    if (folder.empty()) overrideStorage().reset();
    else overrideStorage() = folder;
}

std::optional<std::string> ZarnBundle::infoValue(std::string_view key) const {
    // An information list is a few hundred bytes; anything vast is not one.
    const auto contents = ZarnFileContents::readRegularFile(folder_ / "Info.plist", 16u << 20);
    if (!contents || contents->empty()) return std::nullopt;

    plist_t parsed = nullptr;
    // The 16 MiB read limit keeps the size within uint32_t. parsed starts as null, so a failed
    // parse is caught by the root check below.
    plist_from_memory(contents->data(), static_cast<uint32_t>(contents->size()), &parsed);
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;

    const std::string keyText(key);
    const plist_t item = plist_dict_get_item(root.get(), keyText.c_str());
    if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    // The text still belongs to the tree that root frees, hence the copy into a string before
    // returning.
    const char* text = plist_get_string_ptr(item, &length);
    if (!text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<fs::path> ZarnBundle::resourcePath(std::string_view name, std::string_view extension) const {
    std::string fileName(name);
    if (!extension.empty()) {
        fileName += '.';
        fileName += extension;
    }
    if (fileName.empty()) return std::nullopt;
    const fs::path path = resourcesDirectory() / fileName;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    return path;
}
