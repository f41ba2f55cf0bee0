#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/System/ZarnSuiteCommandResult.hpp"
#include "ZarnKit/System/ZarnVirtualMemorySummary.hpp"

class QBoxLayout;
class QGridLayout;
class ZarnSuiteCommandBus;

// The whole memory picture of one summary: title and state badges, gauges for physical memory
// and for swap plus the memory sibling's pools and disks, four figure pills, and the sibling's
// Smart Offload, Thaw and Disk Lab commands. Stateless: the host makes a new card per summary.
class ZarnVirtualMemoryGaugeCard : public QWidget {
    Q_OBJECT
public:
    using Feedback = std::function<void(const std::string&)>;

    struct Pill {
        std::string label;
        std::string value;
        std::string detail;  // empty: none
        ZarnColor tint;
    };

    // `bus` null: ZarnSuiteCommandBus::shared().
    ZarnVirtualMemoryGaugeCard(ZarnVirtualMemorySummary summary, ZarnLanguage language, QColor accentColor,
                               ZarnSuiteApp sourceApp, Feedback onFeedback, ZarnSuiteCommandBus* bus = nullptr,
                               QWidget* parent = nullptr);

    static ZarnColor statusColor(const ZarnVirtualMemorySummary& summary);
    static std::string physicalValueText(const ZarnVirtualMemorySummary& summary);
    static std::string virtualValueText(const ZarnVirtualMemorySummary& summary, ZarnLanguage language);
    static std::vector<Pill> pills(const ZarnVirtualMemorySummary& summary, ZarnLanguage language);
    // Success: the summary, else the button's own text. Failure: the summary, else that the
    // tool cannot be reached (never an empty text).
    static std::string outcome(const ZarnSuiteCommandResult& result, const std::string& successEN,
                               const std::string& successTR, ZarnLanguage language);
    // Writes the Disk Lab command into the mailbox and notifies or opens the sibling; silent.
    static void openDiskLab(ZarnSuiteCommandBus& bus, ZarnSuiteApp sourceApp);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void runCommand(bool thaw);
    void arrange();

    ZarnVirtualMemorySummary summary_;
    ZarnLanguage language_;
    ZarnSuiteApp sourceApp_;
    Feedback onFeedback_;
    ZarnSuiteCommandBus* bus_;
    QBoxLayout* gauges_ = nullptr;
    QGridLayout* pillGrid_ = nullptr;
    std::vector<QWidget*> pillWidgets_;
    int pillColumns_ = 0;
};
