/*
 * Answers the application queries from the system itself. Listing walks the process folder,
 * resolves each process to its executable and from there to a bundle identifier; lookup tries
 * desktop entries before PATH; activation matches a process to a window by its process identifier
 * and sends a request to the root window. Each call reads the current state afresh and nothing is
 * cached. Failures come back as an empty optional, a shorter list or false.
 */
#include "Platform/Applications/ZarnLinuxApplicationEnvironment.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Applications/ZarnSearchPath.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"

namespace fs = std::filesystem;

namespace {

// The whole name must be a positive decimal number that fits pid_t: "1234" passes, while "self",
// "12a", "0" and an overflowing number give nothing. This is what separates process folders from
// the other entries beside them.
std::optional<pid_t> processIdentifier(const std::string& name) {
    pid_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc() || end != name.data() + name.size() || value <= 0) return std::nullopt;
    return value;
}

// Reading the link fails for a process that has ended or that the user may not inspect; the error
// code turns that into an empty result instead of an exception.
std::optional<fs::path> executableOf(const fs::path& processFolder) {
    std::error_code error;
    std::string target = fs::read_symlink(processFolder / "exe", error).string();
    if (error || target.empty()) return std::nullopt;
    // A program replaced on disk while it runs keeps its old path with this mark.
    constexpr std::string_view deletedMark = " (deleted)";
    // Without this, "/opt/tool/bin/tool (deleted)" would yield the name "tool (deleted)", and the
    // bundle's program name would no longer match.
    if (target.ends_with(deletedMark)) target.resize(target.size() - deletedMark.size());
    return fs::path(target);
}

// Fallback name for processes whose executable link gives nothing.
std::optional<std::string> kernelName(const fs::path& processFolder) {
    std::ifstream file(processFolder / "comm");
    std::string line;
    if (!file || !std::getline(file, line) || line.empty()) return std::nullopt;
    return line;
}

// Our bundles keep their programs in bin/ beside Info.plist. The identifier belongs to the
// bundle's application only (CFBundleExecutable, else the program named CFBundleName), not to
// the command-line tools beside it.
std::optional<std::string> bundleIdentifierOf(const fs::path& executable) {
    // Two levels up from the program: "/opt/Demo/bin/demo" gives "/opt/Demo", where Info.plist is
    // looked for.
    const fs::path bundleFolder = executable.parent_path().parent_path();
    struct stat status{};
    if (::stat((bundleFolder / "Info.plist").c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const ZarnBundle bundle(bundleFolder);
    auto program = bundle.infoValue("CFBundleExecutable");
    if (!program) program = bundle.infoValue("CFBundleName");
    if (!program || *program != executable.filename().string()) return std::nullopt;
    return bundle.infoValue("CFBundleIdentifier");
}

bool isRegularFile(const fs::path& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The name gets joined onto search folders, so it must stay a single path component. A slash or
// ".." would lead out of the folder, and an embedded null character would cut the path short in
// the C calls.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Closes the connection on every return path of activate().
struct XcbConnection {
    xcb_connection_t* connection = nullptr;
    ~XcbConnection() {
        if (connection) xcb_disconnect(connection);
    }
};

// The argument 1 asks for existing atoms only, so a name that nobody has registered gives
// XCB_ATOM_NONE instead of being created. Replies are allocated with malloc, hence std::free as
// the deleter.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

ZarnLinuxApplicationEnvironment::ZarnLinuxApplicationEnvironment(fs::path processRoot)
    : processRoot_(std::move(processRoot)) {}

std::vector<ZarnRunningApplication> ZarnLinuxApplicationEnvironment::runningApplications() const {
    std::vector<ZarnRunningApplication> applications;
    std::error_code error;
    // The error-code forms keep a vanished or unreadable folder from throwing; the loop then ends
    // and the entries gathered so far are returned.
    for (fs::directory_iterator entry(processRoot_, error), end; !error && entry != end; entry.increment(error)) {
        const auto pid = processIdentifier(entry->path().filename().string());
        if (!pid) continue;
        ZarnRunningApplication application;
        application.processIdentifier = *pid;
        if (const auto executable = executableOf(entry->path())) {
            application.localizedName = executable->filename().string();
            application.bundleIdentifier = bundleIdentifierOf(*executable);
        } else {
            application.localizedName = kernelName(entry->path());
        }
        // A process that ended while being listed has nothing left to read.
        if (!application.localizedName) continue;
        applications.push_back(std::move(application));
    }
    // Directory iteration has no guaranteed order, so sorting by number makes the result
    // repeatable: 9 comes before 10, unlike in a sort by name.
    std::sort(applications.begin(), applications.end(),
              [](const auto& left, const auto& right) { return left.processIdentifier < right.processIdentifier; });
    return applications;
}

std::optional<fs::path> ZarnLinuxApplicationEnvironment::installedApplication(std::string_view desktopEntryID,
                                                                               std::string_view programName) const {
    if (isPlainName(desktopEntryID)) {
        // Folder order is precedence: the first match wins, so an entry in the user's own folder
        // hides one of the same name in the system folders.
        std::vector<fs::path> dataFolders{ZarnPaths::applicationSupport()};
        for (auto& folder : ZarnSearchPath::absoluteFolders(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
            dataFolders.push_back(std::move(folder));
        const std::string entryName = std::string(desktopEntryID) + ".desktop";
        for (const fs::path& folder : dataFolders) {
            const fs::path entry = folder / "applications" / entryName;
            if (isRegularFile(entry)) return entry;
        }
    }
    // Reached when no desktop entry matched or the identifier was not a plain name, so an empty
    // identifier searches PATH alone.
    if (isPlainName(programName)) {
        for (const fs::path& folder : ZarnSearchPath::absoluteFolders(std::getenv("PATH"))) {
            const fs::path program = folder / std::string(programName);
            if (ZarnSearchPath::isExecutableFile(program)) return program;
        }
    }
    return std::nullopt;
}

bool ZarnLinuxApplicationEnvironment::activate(const ZarnRunningApplication& application) {
    XcbConnection xcb{xcb_connect(nullptr, nullptr)};
    // xcb_connect reports failure through the connection's error state rather than a null pointer,
    // so that state has to be checked before the setup data is used.
    if (!xcb.connection || xcb_connection_has_error(xcb.connection)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb.connection)).data;
    if (!screen) return false;
    const xcb_atom_t clientList = atomNamed(xcb.connection, "_NET_CLIENT_LIST");
    const xcb_atom_t windowPID = atomNamed(xcb.connection, "_NET_WM_PID");
    const xcb_atom_t activeWindow = atomNamed(xcb.connection, "_NET_ACTIVE_WINDOW");
    // All three properties are needed: the window list, each window's process and the activation
    // message. If one atom is missing, no request can be made.
    if (clientList == XCB_ATOM_NONE || windowPID == XCB_ATOM_NONE || activeWindow == XCB_ATOM_NONE) return false;

    using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;
    // The length counts 32-bit units, so at most 4096 windows are read.
    Reply clients(xcb_get_property_reply(xcb.connection,
                                         xcb_get_property(xcb.connection, 0, screen->root, clientList,
                                                          XCB_ATOM_WINDOW, 0, 4096),
                                         nullptr),
                  &std::free);
    if (!clients || clients->format != 32) return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    // The value length is in bytes and a window identifier takes four: 12 bytes mean three
    // windows.
    const int windowCount = xcb_get_property_value_length(clients.get()) / 4;
    for (int index = 0; index < windowCount; ++index) {
        Reply pid(xcb_get_property_reply(xcb.connection,
                                         xcb_get_property(xcb.connection, 0, windows[index], windowPID,
                                                          XCB_ATOM_CARDINAL, 0, 1),
                                         nullptr),
                  &std::free);
        // Windows that do not publish a process identifier are skipped, as is one that closed
        // after the list was read. The length check comes before the value is dereferenced.
        if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4) continue;
        if (*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) !=
            static_cast<std::uint32_t>(application.processIdentifier))
            continue;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = windows[index];
        message.type = activeWindow;
        message.data.data32[0] = 2; // the request comes from a pager-like tool, which window managers honour
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The message goes to the root window with the substructure masks, which is how a window
        // manager receives it; the target window is named inside the message.
        xcb_send_event(xcb.connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // The event waits in the client's buffer until flushed, and the connection closes on
        // return. True therefore means the request was sent, not that the window came forward.
        // Only the first matching window is asked for.
        xcb_flush(xcb.connection);
        return true;
    }
    return false;
}

bool ZarnLinuxApplicationEnvironment::open(const fs::path& application, bool) {
    // A relative path would depend on the current folder, so it is refused.
    if (!application.is_absolute()) return false;
    // A desktop entry is a description and not a program, so gio has to interpret it; other paths
    // are started directly, with no arguments.
    if (application.extension() == ".desktop") return ZarnWorkspace::launchProgram({"gio", "launch", application.string()});
    return ZarnWorkspace::launchProgram({application.string()});
}
