/*
 * Finds controls and the active window of programs in a test desktop by walking the accessibility
 * tree, so a test can learn where to click or when a shortcut will land. Both public calls poll
 * `lookOnce`, and each look forks a child that connects to the session's buses, walks the tree and
 * sends four integers back through a pipe. The parent takes a positive width and height as the
 * sign of success, so the two kinds of look share one reply format. A failed library call counts
 * as "not there yet", and the next look tries again.
 */
#include "EndToEnd/Support/AccessibleWidgets.hpp"

#include <atspi/atspi.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "EndToEnd/Support/DesktopSession.hpp"

namespace sorvik::e2e {

namespace {

// Takes over a string the library allocated and frees it after copying, so callers can nest the
// getter in the call. A null, as from a failed getter, becomes an empty string.
std::string text(gchar* owned) {
    std::string result = owned ? owned : "";
    g_free(owned);
    return result;
}

bool showing(AtspiAccessible* object) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool result = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    return result;
}

// Qt reads a lone "&" in a label as a mnemonic mark and leaves it out of the accessible name
// ("Trim & Stems" reads "Trim  Stems"): names are compared without ampersands and with blanks
// run together.
std::string comparable(const std::string& name) {
    // "Trim & Stems" keeps "Trim ", drops the ampersand, then drops the second blank because the
    // result already ends in one: "Trim Stems". The accessible "Trim  Stems" comes out the same.
    // Both sides of a comparison must go through here.
    std::string result;
    for (const char character : name) {
        if (character == '&') continue;
        if (character == ' ' && !result.empty() && result.back() == ' ') continue;
        result += character;
    }
    return result;
}

// Depth first through showing objects only: hidden tabs and closed sheets are not looked into.
std::optional<ScreenRect> search(AtspiAccessible* object, const std::string& name, const std::string& role, int depth) {
    // Bounds the recursion, so a very deep or circular tree still ends the look.
    if (depth > 40) return std::nullopt;
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
        if (!child) continue;
        std::optional<ScreenRect> found;
        if (showing(child)) {
            // A child is tested before its descendants, so an outer control wins over an inner one
            // of the same name. `name` must already be in comparable form; an empty role matches
            // every role.
            if (comparable(text(atspi_accessible_get_name(child, nullptr))) == name &&
                (role.empty() || text(atspi_accessible_get_role_name(child, nullptr)) == role)) {
                if (AtspiComponent* component = atspi_accessible_get_component_iface(child)) {
                    if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                        // A match without any area gives nothing to click, so the search goes on
                        // among its descendants.
                        if (rect->width > 0 && rect->height > 0)
                            found = ScreenRect{rect->x, rect->y, rect->width, rect->height};
                        g_free(rect);
                    }
                    g_object_unref(component);
                }
            }
            if (!found) found = search(child, name, role, depth + 1);
        }
        // Every child reference is released before the early return, whether or not it matched.
        g_object_unref(child);
        if (found) return found;
    }
    return std::nullopt;
}

// The program's window of that name, when the program itself holds it as its active window.
std::optional<ScreenRect> searchActiveWindow(AtspiAccessible* app, const std::string& name) {
    std::optional<ScreenRect> found;
    const int count = atspi_accessible_get_child_count(app, nullptr);
    for (int index = 0; index < count && !found; ++index) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, index, nullptr);
        if (!window) continue;
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        // Matches on the active state and the title alone. The 1 by 1 rectangle is only a mark for
        // "found": its size has to be positive to get through the check at the end of `lookOnce`.
        if (states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE) &&
            comparable(text(atspi_accessible_get_name(window, nullptr))) == name)
            found = ScreenRect{0, 0, 1, 1};
        if (states) g_object_unref(states);
        g_object_unref(window);
    }
    return found;
}

// One look through the tree, in a child process of its own: the library keeps its bus
// connections for the life of a process, so a look never meets an earlier session's buses.
std::optional<ScreenRect> lookOnce(const std::vector<std::string>& environment, const std::string& accessibilityBus,
                                   const std::string& application, const std::string& name, const std::string& role,
                                   bool activeWindow = false) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(ends[0]);
        // Only the child's variables change, and they must be set before `atspi_init` connects.
        // The offset skips the key and its "=": for "DISPLAY=:5" it is 8, which leaves ":5".
        for (const char* key : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"})
            for (const std::string& entry : environment)
                if (entry.starts_with(std::string(key) + "=")) ::setenv(key, entry.c_str() + std::strlen(key) + 1, 1);
        ::setenv("AT_SPI_BUS_ADDRESS", accessibilityBus.c_str(), 1);
        std::optional<ScreenRect> found;
        // `atspi_init` returns 0 on success and 1 when already initialised; higher values are
        // errors and leave `found` empty.
        if (atspi_init() <= 1) {
            AtspiAccessible* desktop = atspi_get_desktop(0);
            const int count = atspi_accessible_get_child_count(desktop, nullptr);
            for (int index = 0; index < count && !found; ++index) {
                AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, index, nullptr);
                if (!app) continue;
                if (text(atspi_accessible_get_name(app, nullptr)) == application)
                    found = activeWindow ? searchActiveWindow(app, comparable(name)) : search(app, comparable(name), role, 0);
                g_object_unref(app);
            }
        }
        const int values[4] = {found ? found->x : 0, found ? found->y : 0, found ? found->width : 0,
                               found ? found->height : 0};
        // Sixteen bytes are within what a pipe writes in one piece, so the parent's single read
        // gets them whole. `_exit` then skips the exit handlers and buffered output copied from
        // the test process.
        [[maybe_unused]] const ssize_t written = ::write(ends[1], values, sizeof values);
        ::_exit(found ? 0 : 1);
    }
    ::close(ends[1]);
    int values[4] = {0, 0, 0, 0};
    pollfd reading{ends[0], POLLIN, 0};
    // A child that dies without writing closes the pipe, and the read comes back short at once.
    // One that hangs is given five seconds.
    const bool answered = ::poll(&reading, 1, 5000) > 0 && ::read(ends[0], values, sizeof values) == sizeof values;
    ::close(ends[0]);
    // Killing a silent child first keeps the `waitpid` below from blocking on it; the wait itself
    // leaves no zombie behind each look.
    if (!answered) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!answered || values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return ScreenRect{values[0], values[1], values[2], values[3]};
}

} // namespace

// Copies the environment and the bus address, so the session must be fully built by now.
AccessibleWidgets::AccessibleWidgets(const DesktopSession& session)
    : environment_(session.environment()), accessibilityBus_(session.accessibilityBus()) {}

std::optional<ScreenRect> AccessibleWidgets::find(const std::string& application, const std::string& name,
                                                  const std::string& role, std::chrono::milliseconds timeout) {
    std::optional<ScreenRect> found;
    // The timeout is checked only between looks, so a slow last look can run past it.
    waitUntil([&] { return (found = lookOnce(environment_, accessibilityBus_, application, name, role)).has_value(); },
              timeout);
    return found;
}

bool AccessibleWidgets::waitForActiveWindow(const std::string& application, const std::string& title,
                                            std::chrono::milliseconds timeout) {
    return waitUntil([&] { return lookOnce(environment_, accessibilityBus_, application, title, {}, true).has_value(); },
                     timeout);
}

} // namespace sorvik::e2e
