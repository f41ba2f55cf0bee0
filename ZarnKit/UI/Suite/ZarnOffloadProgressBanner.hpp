#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/MemrookOffloadLiveProgress.hpp"

// The memory sibling's offload run as it publishes it: state icon, step badge, phase, bytes,
// percentage and Cancel or close; a progress bar; the detail line; and, in the full layout, the
// four step pills. It only shows: cancelling and dismissing are the host's.
class ZarnOffloadProgressBanner : public QWidget {
    Q_OBJECT
public:
    enum class StepState { done, active, pending };

    ZarnOffloadProgressBanner(MemrookOffloadLiveProgress progress, ZarnLanguage language, bool compact,
                              std::function<void()> onCancel, std::function<void()> onDismiss,
                              QWidget* parent = nullptr);

    static ZarnColor accentColor(const MemrookOffloadLiveProgress& progress);
    // The fraction held within 0...1 (not finite: 0), as the bar and the percentage use it.
    static double shownFraction(const MemrookOffloadLiveProgress& progress);
    static std::string percentText(const MemrookOffloadLiveProgress& progress);
    static std::string badgeText(const MemrookOffloadLiveProgress& progress, ZarnLanguage language);
    static StepState stepState(const MemrookOffloadLiveProgress& progress, int step);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MemrookOffloadLiveProgress progress_;
    bool compact_;
};
