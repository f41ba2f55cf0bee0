#pragma once

#include <string>
#include <vector>

#include "ZarnKit/UI/Shell/ZarnMenuElement.hpp"

// One further top-level menu of the menu bar.
struct ZarnCustomMenu {
    ZarnMenuElement::TitleClosure title;
    std::vector<ZarnMenuElement> elements;

    ZarnCustomMenu(ZarnMenuElement::TitleClosure title, std::vector<ZarnMenuElement> elements)
        : title(std::move(title)), elements(std::move(elements)) {}
    // A menu whose title never changes.
    ZarnCustomMenu(const std::string& fixedTitle, std::vector<ZarnMenuElement> elements)
        : title([fixedTitle] { return fixedTitle; }), elements(std::move(elements)) {}
    ZarnCustomMenu(const char* fixedTitle, std::vector<ZarnMenuElement> elements)
        : ZarnCustomMenu(std::string(fixedTitle), std::move(elements)) {}
};
