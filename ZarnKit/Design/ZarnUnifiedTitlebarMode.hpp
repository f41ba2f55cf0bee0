#pragma once

// How a window's content meets its title bar: a header row beside the window buttons, or a
// sidebar that runs to the top edge below them.
enum class ZarnUnifiedTitlebarMode { unifiedHeader, fullHeightSidebar };
