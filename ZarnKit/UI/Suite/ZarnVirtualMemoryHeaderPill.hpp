#pragma once

#include <QAbstractButton>

#include <functional>
#include <string>

#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/ZarnVirtualMemorySummary.hpp"

// A header capsule telling whether memory is being stretched and by what (swap, or the memory
// sibling's pools and disks). A tap runs `onTap`, else brings up the memory sibling. Stateless.
class ZarnVirtualMemoryHeaderPill : public QAbstractButton {
    Q_OBJECT
public:
    ZarnVirtualMemoryHeaderPill(ZarnVirtualMemorySummary summary, ZarnLanguage language,
                                std::function<void()> onTap = {}, QWidget* parent = nullptr);

    static ZarnColor pillColor(const ZarnVirtualMemorySummary& summary);
    static std::string pillTitle(const ZarnVirtualMemorySummary& summary, ZarnLanguage language);
    static std::string symbolName(const ZarnVirtualMemorySummary& summary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    ZarnVirtualMemorySummary summary_;
    ZarnLanguage language_;
    std::function<void()> onTap_;
};
