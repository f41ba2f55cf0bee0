/*
 * Checks connecting, emitting and disconnecting on a signal, including changes made from inside a
 * running slot. Slots run during emit in the order they were connected, and each test records the
 * calls to compare them afterwards.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Observation/ZarnSignal.hpp"

TEST(ZarnSignal, CallsConnectedSlotsInOrderWithTheArguments) {
    ZarnSignal<std::string, double> loudnessChanged;
    std::vector<std::string> calls;
    const auto first = loudnessChanged.connect([&](const std::string& name, double value) {
        calls.push_back("1:" + name + "=" + std::to_string(static_cast<int>(value)));
    });
    loudnessChanged.connect([&](const std::string& name, double) { calls.push_back("2:" + name); });
    loudnessChanged.emit("master", -16.0);
    loudnessChanged.disconnect(first);
    // Disconnecting an id twice is harmless; the count below shows that the second slot stays
    // connected.
    loudnessChanged.disconnect(first);
    loudnessChanged.emit("mix", -23.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:master=-16", "2:master", "2:mix"}));
    EXPECT_EQ(loudnessChanged.connectionCount(), 1u);
}

TEST(ZarnSignal, SlotsMayDisconnectOthersAndReEmit) {
    ZarnSignal<int> changed;
    std::vector<int> seen;
    // Captured by reference and filled in once the second slot is connected, before the first
    // emit.
    ZarnSignal<int>::ConnectionId later = 0;
    changed.connect([&](int value) {
        seen.push_back(value);
        changed.disconnect(later);
        // The guard ends the recursion: emit(1) triggers emit(2), which goes no further. The
        // second slot is already gone by then, so neither 101 nor 102 is recorded.
        if (value == 1) changed.emit(2);
    });
    later = changed.connect([&](int value) { seen.push_back(100 + value); });
    changed.emit(1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(ZarnSignal, ACopyHasNoConnections) {
    ZarnSignal<> signal;
    int calls = 0;
    signal.connect([&] { ++calls; });
    // Copying takes over no slots, so emitting on the copy leaves the counter at 0 and only the
    // original raises it to 1.
    const ZarnSignal<> copy = signal;
    copy.emit();
    signal.emit();
    EXPECT_EQ(calls, 1);
    signal.disconnectAll();
    signal.emit();
    EXPECT_EQ(calls, 1);
}
