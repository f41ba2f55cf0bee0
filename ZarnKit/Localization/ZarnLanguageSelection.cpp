/*
 * Builds a picker's selection from the stored preference, and asks the system afresh whenever no
 * language is held.
 */
#include "ZarnKit/Localization/ZarnLanguageSelection.hpp"

ZarnLanguageSelection ZarnLanguageSelection::current() {
    return ZarnLanguage::isFollowingSystem() ? system() : explicitLanguage(ZarnLanguage::current());
}

ZarnLanguage ZarnLanguageSelection::resolvedLanguage() const {
    return language_ ? *language_ : ZarnLanguage::systemResolved();
}
