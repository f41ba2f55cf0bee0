/*
 * Replaces the desktop clipboard's content with UTF-8 text, or does nothing when Qt offers no
 * clipboard.
 */
#include "SorvikApp/Controllers/SorvikQtClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

void SorvikQtClipboard::setPlainText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}
