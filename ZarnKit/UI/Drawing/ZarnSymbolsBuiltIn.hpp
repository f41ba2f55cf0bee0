#pragma once

#include <functional>

#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

// The kit's own symbol drawings, handed to the registry on its first use.
void zarnAddBuiltInSymbols(const std::function<void(const char*, ZarnSymbols::Drawing)>& add);
// The second set: devices, documents, media and status symbols.
void zarnAddBuiltInMoreSymbols(const std::function<void(const char*, ZarnSymbols::Drawing)>& add);
