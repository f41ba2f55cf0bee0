/*
 * Picks the badge's text: detailed with showBuild set, the tag otherwise.
 */
#include "ZarnKit/System/ZarnVersionBadge.hpp"

std::string ZarnVersionBadge::text() const
{
    return showBuild ? version.detailedDisplay() : version.tag();
}
