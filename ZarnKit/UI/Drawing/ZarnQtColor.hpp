#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

#include "ZarnKit/Design/ZarnColor.hpp"

// Design colours become QColor here, where they are painted: exact doubles in, extended-range
// floats kept so nothing rounds to bytes before the painter does.
QColor zarnQColor(const ZarnColor& color);

// The hex colour constructor on the painted colour type: 0xRRGGBB (top byte ignored).
QColor zarnQColor(std::uint32_t hex, double opacity = 1.0);

// The colour as a style sheet writes it: "rgba(r, g, b, a)", alpha from 0 to 255.
QString zarnCssColor(const ZarnColor& color);
