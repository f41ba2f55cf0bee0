/*
 * Compares two feature prints by the Euclidean distance between their values, summed in double
 * precision.
 */
#include "ZarnKit/Vision/ZarnImageFeaturePrint.hpp"

#include <cmath>

#include "ZarnKit/Utilities/ZarnDomainError.hpp"

double ZarnImageFeaturePrint::distance(const ZarnImageFeaturePrint& other) const {
    // Two empty prints are refused as well, instead of counting as equal at distance 0.
    if (values.size() != other.values.size() || values.empty()) {
        throw ZarnDomainError("ZarnVisionServices", 5, "The image feature prints are of different kinds.");
    }
    double sum = 0;
    for (std::size_t index = 0; index < values.size(); ++index) {
        const double difference = static_cast<double>(values[index]) - other.values[index];
        sum += difference * difference;
    }
    return std::sqrt(sum);
}
