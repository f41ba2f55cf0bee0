/*
 * Answers a plain Tab by walking the focus chain from the sink to the first visible, enabled
 * control of its window that takes Tab focus.
 */
#include "ZarnKit/UI/Chrome/ZarnInitialFocusSink.hpp"

#include <QKeyEvent>

ZarnInitialFocusSink::ZarnInitialFocusSink(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

bool ZarnInitialFocusSink::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // The chain is a ring, so coming back to the sink ends the search.
        for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
            if (next->window() == window() && (next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(window()) &&
                next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        // Tab is consumed even when nothing qualifies, so the focus stays here.
        return true;
    }
    return QWidget::event(event);
}
