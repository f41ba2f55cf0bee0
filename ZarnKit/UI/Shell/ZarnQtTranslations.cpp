/*
 * Keeps at most one Qt translator installed for the process and swaps it when the language
 * changes; the shared record remembers the last requested language and its translator.
 */
#include "ZarnKit/UI/Shell/ZarnQtTranslations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>

namespace ZarnQtTranslations {
namespace {

struct Installed {
    std::unique_ptr<QTranslator> translator;
    std::optional<ZarnLanguage> language;
};

Installed& installed() {
    static Installed shared;
    return shared;
}

} // namespace

bool apply(ZarnLanguage language) {
    if (!QCoreApplication::instance()) return false;
    Installed& current = installed();
    // A repeated request answers from the record without loading again. A language whose catalog
    // failed to load has a null translator, so it returns false again, while English returns true
    // with none.
    if (current.language == language) return current.translator != nullptr || language == ZarnLanguage::en;
    if (current.translator) QCoreApplication::removeTranslator(current.translator.get());
    current.translator.reset();
    current.language = language;
    if (language == ZarnLanguage::en) return true;
    auto translator = std::make_unique<QTranslator>();
    const QLocale locale(QString::fromUtf8(language.code().data(), qsizetype(language.code().size())));
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Qt does not take ownership, so the record must keep the translator alive while it is
    // installed.
    QCoreApplication::installTranslator(translator.get());
    current.translator = std::move(translator);
    return true;
}

} // namespace ZarnQtTranslations
