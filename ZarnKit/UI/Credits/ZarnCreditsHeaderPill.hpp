#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <memory>
#include <optional>

#include "ZarnKit/Design/ZarnCreditsHeaderPillUIState.hpp"
#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class ZarnCreditsWalletPopover;

// A capsule for a header bar: the wallet's available credits (or "Credits" while no account is
// connected) with a health dot and, when something needs attention, a warning mark. A click
// opens the wallet popover below it; coming on screen refreshes the store when stale.
class ZarnCreditsHeaderPill : public QAbstractButton {
    Q_OBJECT
public:
    ZarnCreditsHeaderPill(std::shared_ptr<ZarnCreditsViewStore> store, QColor accentColor,
                          std::optional<ZarnLanguage> language, QWidget* parent = nullptr);
    ~ZarnCreditsHeaderPill() override;

    ZarnLanguage language() const;
    QString pillLabel() const;
    QString tooltipText() const;
    bool showsWarningMark() const;
    QColor dotColor() const;
    QColor outlineColor() const;
    bool isPopoverPresented() const { return state_.isPopoverPresented; }
    // The open popover's content, else null.
    ZarnCreditsWalletPopover* popover() const { return popover_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isConnected() const;
    void sync();
    void togglePopover();
    QFont labelFont() const;

    std::shared_ptr<ZarnCreditsViewStore> store_;
    ZarnCreditsHeaderPillUIState state_;
    QColor accent_;
    std::optional<ZarnLanguage> languageOverride_;
    std::uint64_t storeConnection_ = 0;
    std::uint64_t languageConnection_ = 0;
    QPointer<QWidget> popup_;
    QPointer<ZarnCreditsWalletPopover> popover_;
};
