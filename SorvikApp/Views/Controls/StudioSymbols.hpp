#pragma once

// Registers the symbols the studio's views draw beyond the kit's own (trim arrows, duplicate,
// ripple delete, align, loop, dial). Idempotent; every studio view calls it when it is built,
// so the drawings exist however the program is linked.
void ensureStudioSymbols();
