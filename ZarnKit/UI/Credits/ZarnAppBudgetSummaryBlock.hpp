#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Cloud/ZarnAppBudgetStatus.hpp"
#include "ZarnKit/Cloud/ZarnBudgetWarning.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The running application's spending today and this month against its caps, with a badge when a
// cap is near or reached and the gateway's budget warnings. Read-only: built from plain values;
// its hosts make a new one when the store changes.
class ZarnAppBudgetSummaryBlock : public QWidget {
    Q_OBJECT
public:
    ZarnAppBudgetSummaryBlock(std::string appName, std::optional<ZarnAppBudgetStatus> budget,
                              std::vector<ZarnBudgetWarning> warnings, ZarnLanguage language,
                              QWidget* parent = nullptr);

    // The amount text of one usage row ("150 / 500 cr (30%)" or "12.5 cr · No cap").
    static std::string amountText(double spent, std::optional<double> cap, std::optional<double> ratio,
                                  ZarnLanguage language);

private:
    std::string t(const std::string& en, const std::string& tr) const;
    QWidget* usageRow(const std::string& label, double spent, std::optional<double> cap, std::optional<double> ratio);
    QWidget* warningRow(const ZarnBudgetWarning& warning);

    ZarnLanguage language_;
};
