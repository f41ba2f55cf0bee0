/*
 * Stacks two mode switchers, one with no explicit list of modes and one with the three-tier list,
 * above two sidebar section headers that differ in their flag, and registers them as one picture.
 */
#include <QVBoxLayout>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/UI/Shell/ZarnExperienceModeSwitcher.hpp"

namespace {

std::unique_ptr<QWidget> switchers() {
    // Read once per call, so both switchers in a picture use the same language.
    const ZarnLanguage language = ZarnLanguage::current();
    auto root = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    const QColor accent(255, 111, 97);
    layout->addWidget(new ZarnExperienceModeSwitcher(ZarnExperienceMode::easy, {}, accent, language, {}));
    layout->addWidget(new ZarnExperienceModeSwitcher(ZarnExperienceMode::ultra, ZarnExperienceMode::threeTier(), accent,
                                                     language, {}));
    layout->addWidget(new ZarnSidebarToolsDisclosureHeader("MASTERING", false, std::string("3"), accent, {}));
    layout->addWidget(new ZarnSidebarToolsDisclosureHeader("ANALYSIS", true, std::string("2"), QColor(80, 220, 255), {}));
    return root;
}

const sorvik::screenshots::Registration modes{{"experience-modes", "switchers", switchers, QSize(300, 170),
                                               {"en", "tr"}, {}}};

} // namespace
