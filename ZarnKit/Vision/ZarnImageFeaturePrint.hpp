#pragma once

#include <vector>

// A compact description of an image's look for comparing images: the low
// frequencies of its brightness and the spread of its colours.
struct ZarnImageFeaturePrint {
    std::vector<float> values;

    // 0 for equal prints, growing as images look less alike (at most about 2.5).
    // Throws ZarnDomainError (domain "ZarnVisionServices", code 5) for prints of another kind.
    double distance(const ZarnImageFeaturePrint& other) const;

    bool operator==(const ZarnImageFeaturePrint&) const = default;
};
