#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/HaltwickLiveStatus.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/System/ZarnSuiteCommandKind.hpp"
#include "ZarnKit/System/ZarnSuiteCommandResult.hpp"
#include "ZarnKit/System/ZarnVirtualMemorySummary.hpp"

class ZarnSuiteCommandBus;

// A scrolling row of chips that send commands to the memory, process-killer and thermal
// siblings through the suite's command bus; each outcome goes to `onFeedback` as one text in the
// strip's language. A sibling gets chips when it is not the host and is installed or has its
// command-line tool; with none, the strip is empty and takes no room. Stateless: the host makes
// a new strip from fresh inputs.
class ZarnSuiteQuickActionsStrip : public QWidget {
    Q_OBJECT
public:
    using Feedback = std::function<void(const std::string&)>;

    struct Chip {
        std::string title;
        std::string symbol;
        ZarnColor tint;
        bool emphasized = false;
        std::string helpText;
        ZarnSuiteCommandKind kind;
        ZarnSuiteApp target;
        // Background features go through execute; windows and overlays through send.
        bool throughExecute = false;
        std::string successEN, successTR;
    };

    // `bus` null: ZarnSuiteCommandBus::shared().
    ZarnSuiteQuickActionsStrip(ZarnSuiteApp currentApp, std::optional<ZarnVirtualMemorySummary> vmSummary,
                               std::optional<HaltwickLiveStatus> haltwickStatus, ZarnLanguage language, bool compact,
                               Feedback onFeedback, ZarnSuiteCommandBus* bus = nullptr, QWidget* parent = nullptr);

    // The chips in order for these inputs; `available` tells whether a sibling gets chips.
    static std::vector<Chip> chips(ZarnSuiteApp currentApp, const std::optional<ZarnVirtualMemorySummary>& vmSummary,
                                   const std::optional<HaltwickLiveStatus>& haltwickStatus, ZarnLanguage language,
                                   bool compact, const std::function<bool(ZarnSuiteApp)>& available);
    // Not the host, and its tool is found or it is installed.
    static bool isAvailable(ZarnSuiteApp sibling, ZarnSuiteApp currentApp);
    // The text for a background feature's result.
    static std::string executeOutcome(const ZarnSuiteCommandResult& result, const Chip& chip, ZarnLanguage language);
    // The text for a window or overlay delivery; a failed one names the real cause.
    static std::string sendOutcome(bool delivered, const Chip& chip, ZarnLanguage language);

    const std::vector<Chip>& shownChips() const { return chips_; }

private:
    void trigger(const Chip& chip);

    ZarnSuiteApp currentApp_;
    ZarnLanguage language_;
    Feedback onFeedback_;
    ZarnSuiteCommandBus* bus_;
    std::vector<Chip> chips_;
};
