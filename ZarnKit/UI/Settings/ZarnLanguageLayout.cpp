/*
 * Turns a language into widget settings: isRTL() picks the layout direction and the language code
 * picks the locale. The code is converted by pointer and length because a string_view need not end
 * in a null.
 */
#include "ZarnKit/UI/Settings/ZarnLanguageLayout.hpp"

#include <QLocale>
#include <QString>
#include <QWidget>

Qt::LayoutDirection zarnLayoutDirection(ZarnLanguage language) {
    return language.isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
}

void zarnContentLayoutDirection(QWidget& widget, ZarnLanguage language) {
    widget.setLayoutDirection(zarnLayoutDirection(language));
}

void zarnLocaleEnvironment(QWidget& widget, ZarnLanguage language) {
    const std::string_view code = language.code();
    widget.setLocale(QLocale(QString::fromUtf8(code.data(), qsizetype(code.size()))));
}
