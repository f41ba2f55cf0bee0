#pragma once

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// Qt's own texts (key names in menus, standard dialog buttons) in the interface language, from
// the catalogs shipped with Qt (Debian's qt6-translations-l10n). English needs none.
namespace ZarnQtTranslations {

// Installs the catalog of `language` in place of the one installed before, once a QApplication
// exists; widgets are told of the change and redraw their texts. False when the language has no
// catalog here (Qt's English texts stay).
bool apply(ZarnLanguage language);

} // namespace ZarnQtTranslations
