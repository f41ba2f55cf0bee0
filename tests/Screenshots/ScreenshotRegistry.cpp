/*
 * Keeps registered cases in a function-local list, built on first use so that static registrations
 * can run in any order.
 */
#include "Screenshots/ScreenshotRegistry.hpp"

namespace sorvik::screenshots {

namespace {
std::vector<ScreenshotCase>& storage() {
    static std::vector<ScreenshotCase> cases;
    return cases;
}
} // namespace

void registerCase(ScreenshotCase screenshot) { storage().push_back(std::move(screenshot)); }

const std::vector<ScreenshotCase>& registeredCases() { return storage(); }

} // namespace sorvik::screenshots
