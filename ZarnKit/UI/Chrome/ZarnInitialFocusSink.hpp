#pragma once

#include <QWidget>

// An invisible widget that holds the keyboard focus when a window opens, so no button shows a
// focus ring before the user chose one. It takes no clicks and is not in the Tab chain; Tab
// pressed while it holds the focus moves on to the first control of the chain.
class ZarnInitialFocusSink : public QWidget {
public:
    explicit ZarnInitialFocusSink(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
