#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Design/ZarnExperienceMode.hpp"

class QAbstractButton;

// A segmented pill of the offered experience modes; the selected one is tinted (ultra always in
// its warm orange). Picking a segment reports it, also when it is already selected; the host
// owns the selection and sets it back.
class ZarnExperienceModeSwitcher : public QWidget {
public:
    // No modes means easy and pro. More than two use the compact metrics.
    ZarnExperienceModeSwitcher(ZarnExperienceMode selection, std::vector<ZarnExperienceMode> modes, QColor accent,
                               ZarnLanguage language, std::function<void(ZarnExperienceMode)> onSelect,
                               QWidget* parent = nullptr);

    void setSelection(ZarnExperienceMode selection);
    ZarnExperienceMode selection() const noexcept { return selection_; }
    const std::vector<ZarnExperienceMode>& modes() const noexcept { return modes_; }
    bool isCompact() const noexcept { return modes_.size() > 2; }
    QAbstractButton* segment(ZarnExperienceMode mode) const;
    // The tint of a mode's segment when selected.
    QColor tint(ZarnExperienceMode mode) const;

    static QColor ultraTint() { return QColor(255, 122, 69); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZarnExperienceMode selection_;
    std::vector<ZarnExperienceMode> modes_;
    QColor accent_;
    ZarnLanguage language_;
    std::function<void(ZarnExperienceMode)> onSelect_;
    std::vector<QAbstractButton*> segments_;
};

// A compact, tinted header row of a collapsible group of sidebar tools: a chevron, the title,
// and a badge while collapsed. A click asks the host to open or close the group.
class ZarnSidebarToolsDisclosureHeader : public QWidget {
public:
    ZarnSidebarToolsDisclosureHeader(std::string title, bool isExpanded, std::optional<std::string> badge, QColor tint,
                                     std::function<void()> onToggle, QWidget* parent = nullptr);

    void setExpanded(bool isExpanded);
    bool isExpanded() const noexcept { return isExpanded_; }
    bool showsBadge() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string title_;
    bool isExpanded_;
    std::optional<std::string> badge_;
    QColor tint_;
    std::function<void()> onToggle_;
};
