/*
 * Turns a language pair into Qt text, and creates labels coloured through their palette instead of
 * a style sheet.
 */
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"

#include <QLabel>

#include "ZarnKit/Localization/ZarnText.hpp"

namespace StudioWidgets {

QString text(std::string_view en, std::string_view tr, ZarnLanguage language) {
    return QString::fromStdString(zarnText(en, tr, language));
}

QLabel* label(QWidget* parent, const QFont& font, const QColor& color) {
    auto* result = new QLabel(parent);
    result->setFont(font);
    // Works on a copy of the palette and changes only the role a label draws its text in.
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

} // namespace StudioWidgets
