#pragma once

#include "ZarnKit/UI/Shell/ZarnMenuElement.hpp"

// Handlers that take the Edit menu's commands over from text editing; an empty one leaves its
// command to the focused text widget. Duplicate exists only when its handler is given.
struct ZarnEditMenuOverrides {
    ZarnMenuElement::Action undo;
    ZarnMenuElement::FlagClosure canUndo;
    ZarnMenuElement::Action redo;
    ZarnMenuElement::FlagClosure canRedo;
    ZarnMenuElement::Action cut;
    ZarnMenuElement::Action copy;
    ZarnMenuElement::Action paste;
    ZarnMenuElement::Action duplicate;
    ZarnMenuElement::Action selectAll;
};
