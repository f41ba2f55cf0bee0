#pragma once

#include <Qt>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QWidget;

// Right to left for Arabic, Persian and Hebrew, left to right for every other language.
Qt::LayoutDirection zarnLayoutDirection(ZarnLanguage language);
// The widget (and what it holds) laid out in the language's direction.
void zarnContentLayoutDirection(QWidget& widget, ZarnLanguage language);
// The widget's locale (numbers, dates) set to the language's code.
void zarnLocaleEnvironment(QWidget& widget, ZarnLanguage language);
