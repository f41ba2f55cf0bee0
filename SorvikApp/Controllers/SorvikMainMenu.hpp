#pragma once

#include <vector>

#include "ZarnKit/UI/Shell/ZarnCustomMenu.hpp"
#include "ZarnKit/UI/Shell/ZarnEditMenuOverrides.hpp"
#include "ZarnKit/UI/Shell/ZarnMenuElement.hpp"

class SorvikAppDelegate;

// The studio's own menus as declarative elements for the kit's launcher: the File items, the
// Edit handlers and the "Studio" menu. Titles read the view model's language and state each
// time a menu opens; every action forwards to the view model, most after bringing the studio
// window forward. The delegate lives for the whole process.
namespace SorvikMainMenu {
std::vector<ZarnMenuElement> fileItems(SorvikAppDelegate& delegate);
ZarnEditMenuOverrides editOverrides(SorvikAppDelegate& delegate);
ZarnCustomMenu studioMenu(SorvikAppDelegate& delegate);
// Brings the window forward, then shows the settings sheet.
void openSettings(SorvikAppDelegate& delegate);
} // namespace SorvikMainMenu
