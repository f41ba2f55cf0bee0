#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QLabel;
class QWidget;

// Small pieces every studio view builds its widgets from.
namespace StudioWidgets {

// The English/Turkish pair in the view model's language, as Qt text.
QString text(std::string_view en, std::string_view tr, ZarnLanguage language);

// A label in a font and a text colour.
QLabel* label(QWidget* parent, const QFont& font, const QColor& color);

} // namespace StudioWidgets
