#include "EndToEnd/Support/AccessibleWidgets.hpp"

#include <atspi/atspi.h>

#include <cstdlib>
#include <stdexcept>

#include "EndToEnd/Support/DesktopSession.hpp"

namespace sorvik::e2e {

namespace {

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

// Depth first through showing objects only: hidden tabs and closed sheets are not looked into.
std::optional<ScreenRect> search(AtspiAccessible* object, const std::string& name, const std::string& role, int depth) {
    if (depth > 40) return std::nullopt;
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
        if (!child) continue;
        std::optional<ScreenRect> found;
        if (showing(child)) {
            if (text(atspi_accessible_get_name(child, nullptr)) == name &&
                (role.empty() || text(atspi_accessible_get_role_name(child, nullptr)) == role)) {
                if (AtspiComponent* component = atspi_accessible_get_component_iface(child)) {
                    if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                        if (rect->width > 0 && rect->height > 0)
                            found = ScreenRect{rect->x, rect->y, rect->width, rect->height};
                        g_free(rect);
                    }
                    g_object_unref(component);
                }
            }
            if (!found) found = search(child, name, role, depth + 1);
        }
        g_object_unref(child);
        if (found) return found;
    }
    return std::nullopt;
}

void setVariable(const std::vector<std::string>& environment, const std::string& key) {
    for (const std::string& entry : environment)
        if (entry.starts_with(key + "=")) ::setenv(key.c_str(), entry.c_str() + key.size() + 1, 1);
}

} // namespace

AccessibleWidgets::AccessibleWidgets(const DesktopSession& session) {
    // The library finds the accessibility bus through this process's session bus and display.
    setVariable(session.environment(), "DBUS_SESSION_BUS_ADDRESS");
    setVariable(session.environment(), "DISPLAY");
    if (atspi_init() > 1) throw std::runtime_error("the accessibility library did not start");
}

AccessibleWidgets::~AccessibleWidgets() { atspi_exit(); }

std::optional<ScreenRect> AccessibleWidgets::find(const std::string& application, const std::string& name,
                                                  const std::string& role, std::chrono::milliseconds timeout) {
    std::optional<ScreenRect> found;
    waitUntil(
        [&] {
            AtspiAccessible* desktop = atspi_get_desktop(0);
            const int count = atspi_accessible_get_child_count(desktop, nullptr);
            for (int index = 0; index < count && !found; ++index) {
                AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, index, nullptr);
                if (!app) continue;
                // Windows come and go between searches: nothing is taken from an old look.
                atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
                if (text(atspi_accessible_get_name(app, nullptr)) == application) found = search(app, name, role, 0);
                g_object_unref(app);
            }
            g_object_unref(desktop);
            return found.has_value();
        },
        timeout);
    return found;
}

} // namespace sorvik::e2e
