#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <memory>
#include <string>

#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/ZarnVersionBadge.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

#include <QDialog>

class ZarnFeedbackButton;

// The version capsule ("v1.4.2", with " (105)" when the build is shown).
class ZarnVersionBadgeView : public QAbstractButton {
public:
    explicit ZarnVersionBadgeView(ZarnVersionBadge badge, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    ZarnVersionBadge badge_;
};

// The version capsule for a toolbar: a click opens the version-and-logs sheet (a window-modal
// dialog of at least 720 × 560), optionally with the compact feedback chip beside it.
class ZarnVersionBadgeButton : public QWidget {
public:
    // Without a logger, the shared one registered under `appName`.
    ZarnVersionBadgeButton(std::string appName, ZarnAppVersion version, std::shared_ptr<ZarnAppLogger> logger,
                           ZarnProductPalette palette, ZarnLanguage language, bool showBuild, bool showFeedbackButton,
                           QWidget* parent = nullptr);
    ~ZarnVersionBadgeButton() override;

    ZarnVersionBadgeView* badge() const noexcept { return badge_; }
    ZarnFeedbackButton* feedbackButton() const noexcept { return feedback_; }
    const std::shared_ptr<ZarnAppLogger>& logger() const noexcept { return logger_; }
    bool isPresented() const;
    QDialog* sheet() const { return sheet_; }
    void present();

private:
    std::string appName_;
    ZarnAppVersion version_;
    std::shared_ptr<ZarnAppLogger> logger_;
    ZarnProductPalette palette_;
    ZarnLanguage language_;
    ZarnVersionBadgeView* badge_;
    ZarnFeedbackButton* feedback_ = nullptr;
    QPointer<QDialog> sheet_;
};
