#pragma once

#include <gtest/gtest.h>

#include "ZarnKit/Utilities/ZarnDomainError.hpp"

// The ZarnDomainError a call throws; a call that throws none fails the test.
template <typename Call>
ZarnDomainError captureDomainError(Call&& call) {
    try {
        call();
    } catch (const ZarnDomainError& error) {
        return error;
    }
    ADD_FAILURE() << "no ZarnDomainError was thrown";
    return ZarnDomainError("", 0, "");
}
