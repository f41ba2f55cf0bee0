#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "ZarnKit/Cloud/ZarnFeedbackKind.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"

class QAbstractButton;

enum class ZarnFeedbackButtonStyle { compactIcon, labeledPill };

// The kit's invitation to send feedback: opens the maker's feedback page in the browser with the
// program, its short version, a kind and the language. Two looks: a small icon chip that never
// takes the keyboard focus, and a labelled glass pill.
class ZarnFeedbackButton : public QWidget {
public:
    ZarnFeedbackButton(std::string appName, ZarnAppVersion version, ZarnFeedbackKind kind, ZarnLanguage language,
                       ZarnFeedbackButtonStyle style, std::optional<std::string> baseURL, QWidget* parent = nullptr);

    ZarnFeedbackButtonStyle style() const noexcept { return style_; }
    QAbstractButton* button() const noexcept { return button_; }
    void openFeedbackPage() const;

private:
    std::string appName_;
    ZarnAppVersion version_;
    ZarnFeedbackKind kind_;
    ZarnLanguage language_;
    ZarnFeedbackButtonStyle style_;
    std::optional<std::string> baseURL_;
    QAbstractButton* button_;
};
