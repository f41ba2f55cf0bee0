/*
 * Covers registering, posting and unregistering in the notification center, on one thread and on
 * several. Observers are held under a token and chosen by notification name, and each test records
 * the deliveries in a local list or counter. The results are read straight after post or join, so
 * delivery must be complete when post returns.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Notifications/ZarnNotificationCenter.hpp"

TEST(ZarnNotificationCenter, DeliversByNameWithObjectAndUserInfo) {
    ZarnNotificationCenter center;
    std::vector<std::string> received;
    const auto language = center.addObserver("com.tindralux.languageDidChange", [&](const ZarnNotification& note) {
        received.push_back(note.name + ":" + std::any_cast<std::string>(note.object));
    });
    // An empty name subscribes to every notification, so this observer also sees "other", which
    // nobody asked for by name.
    const auto everything = center.addObserver("", [&](const ZarnNotification& note) {
        received.push_back("any:" + note.name + ":" + note.userInfo.value("n", std::string()));
    });
    center.post(ZarnNotification{"com.tindralux.languageDidChange", std::string("tr")});
    center.post("other", {{"n", "1"}});
    EXPECT_EQ(received, (std::vector<std::string>{"com.tindralux.languageDidChange:tr",
                                                  "any:com.tindralux.languageDidChange:", "any:other:1"}));
    EXPECT_NE(language, everything);

    received.clear();
    center.removeObserver(language);
    // Removing a token a second time must do nothing, and in particular must leave the other
    // observer in place.
    center.removeObserver(language);
    center.post("com.tindralux.languageDidChange");
    EXPECT_EQ(received, std::vector<std::string>{"any:com.tindralux.languageDidChange:"});
}

TEST(ZarnNotificationCenter, ObserversMayPostAndUnregisterFromTheirCallback) {
    ZarnNotificationCenter center;
    std::vector<std::string> order;
    // Declared ahead of the first observer because its callback captures the variable by
    // reference; the real token is filled in before anything is posted.
    ZarnNotificationCenter::Token second = 0;
    const auto first = center.addObserver("ping", [&](const ZarnNotification&) {
        order.push_back("first");
        center.removeObserver(second); // a later observer of the same post is skipped
        center.post("pong");
    });
    second = center.addObserver("ping", [&](const ZarnNotification&) { order.push_back("second"); });
    center.addObserver("pong", [&](const ZarnNotification&) { order.push_back("pong"); });
    center.post("ping");
    EXPECT_EQ(order, (std::vector<std::string>{"first", "pong"}));
    center.removeObserver(first);
}

TEST(ZarnNotificationCenter, PostsFromManyThreadsReachEveryObserver) {
    ZarnNotificationCenter center;
    std::atomic<int> count{0};
    center.addObserver("tick", [&](const ZarnNotification&) { ++count; });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            for (int index = 0; index < 500; ++index) {
                // Registering and removing while other threads post changes the observer list in
                // the middle of their deliveries. These extra observers do nothing, so they leave
                // the count alone.
                const auto token = center.addObserver("tick", [](const ZarnNotification&) {});
                center.post("tick");
                center.removeObserver(token);
            }
        });
    for (auto& thread : threads) thread.join();
    // 4 threads times 500 posts, each reaching the counting observer exactly once.
    EXPECT_EQ(count.load(), 2000);
}

TEST(ZarnNotificationCenter, SharedIsOneCentre) {
    EXPECT_EQ(&ZarnNotificationCenter::shared(), &ZarnNotificationCenter::shared());
}
