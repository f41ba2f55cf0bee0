/*
 * Exercises notifications sent between processes over the D-Bus session bus. An observer registers
 * a callback for a name, post sends a name with an optional object and JSON payload, and Inbox
 * gathers what arrives so that a test can wait for it. Some tests need a private bus and return
 * early without one, while others point DBUS_SESSION_BUS_ADDRESS at a dead path or at daemons they
 * start themselves. Those tests change the environment of the whole process and put the old
 * address back at the end.
 */
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"
#include "Support/SessionBus.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

using sorvik::test::insidePrivateSessionBus;

// Collects notifications under a mutex, because waitFor blocks the test's thread while the
// callbacks arrive on another.
class Inbox {
public:
    ZarnDistributedNotificationCenter::Callback collector() {
        return [this](const ZarnDistributedNotification& notification) {
            std::lock_guard lock(mutex_);
            received_.push_back(notification);
            arrived_.notify_all();
        };
    }

    // Waits until a notification of `name` has arrived; answers everything received by then.
    std::vector<ZarnDistributedNotification> waitFor(const std::string& name) {
        std::unique_lock lock(mutex_);
        // The condition searches everything received so far, so a notification that came before
        // the call ends the wait at once. After 10 seconds the wait gives up and the list is
        // returned without the name, so callers must check the result.
        arrived_.wait_for(lock, 10s, [&] {
            for (const auto& notification : received_)
                if (notification.name == name) return true;
            return false;
        });
        return received_;
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const auto& notification : received_) result.push_back(notification.name);
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ZarnDistributedNotification> received_;
};

// Sends a signal without going through post, so its arguments can be malformed. The command goes
// through a shell, which is why callers put JSON in single quotes. The answer is 0 on success.
int sendSignal(const std::string& arguments) {
    const std::string command = "dbus-send --session --type=signal /com/tindralux/DistributedNotification "
                                "com.tindralux.DistributedNotification.Posted " +
                                arguments;
    return std::system(command.c_str());
}

} // namespace

TEST(ZarnDistributedNotificationCenter, DeliversPostsBetweenConnectionsWithTheirPayload) {
    if (!insidePrivateSessionBus()) return;
    ZarnDistributedNotificationCenter sender;
    ZarnDistributedNotificationCenter receiver;
    Inbox named;
    Inbox everything;
    receiver.addObserver("com.tindralux.suite.command.sorvik", named.collector());
    // An empty name observes every notification.
    const auto allToken = receiver.addObserver("", everything.collector());
    ASSERT_TRUE(receiver.isConnected());

    const json userInfo = {{"path", "/tmp/Gökçe take.wav"}, {"count", 2}};
    // Posted first and under another name, so the named inbox would hold two entries if names were
    // not filtered.
    ASSERT_TRUE(sender.post("com.tindralux.suite.other", "x"));
    ASSERT_TRUE(sender.post("com.tindralux.suite.command.sorvik", "sorvik", userInfo));

    const auto received = named.waitFor("com.tindralux.suite.command.sorvik");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].object, "sorvik");
    EXPECT_EQ(received[0].userInfo, userInfo);
    everything.waitFor("com.tindralux.suite.command.sorvik");
    EXPECT_EQ(everything.names(),
              (std::vector<std::string>{"com.tindralux.suite.other", "com.tindralux.suite.command.sorvik"}));

    // Signals of one sender arrive in order: once the marker is in, so is the post before it.
    receiver.removeObserver(allToken);
    Inbox marker;
    receiver.addObserver("marker", marker.collector());
    ASSERT_TRUE(sender.post("com.tindralux.suite.command.sorvik"));
    ASSERT_TRUE(sender.post("marker"));
    marker.waitFor("marker");
    // The named inbox has its first post and this one. The other inbox stays at the two it had,
    // since its observer was removed before the later posts.
    EXPECT_EQ(named.names().size(), 2u);
    EXPECT_EQ(everything.names().size(), 2u);
}

TEST(ZarnDistributedNotificationCenter, TrustsNoPayloadFromOtherProcesses) {
    if (!insidePrivateSessionBus()) return;
    ZarnDistributedNotificationCenter receiver;
    Inbox inbox;
    receiver.addObserver("", inbox.collector());
    ASSERT_TRUE(receiver.isConnected());

    // The first three signals must be dropped altogether: wrong argument types, too few arguments
    // and an empty name. The next two have a usable name but a payload that is no JSON object, so
    // they are delivered with an empty one.
    EXPECT_EQ(sendSignal("int32:1 int32:2 int32:3"), 0);
    EXPECT_EQ(sendSignal("string:onlyName"), 0);
    EXPECT_EQ(sendSignal("string: string:o string:{}"), 0);
    EXPECT_EQ(sendSignal("string:bad-json string:o string:'{\"unclosed'"), 0);
    EXPECT_EQ(sendSignal("string:array-json string:o string:'[1,2]'"), 0);
    EXPECT_EQ(sendSignal("string:good string:peer string:'{\"k\":\"v\"}'"), 0);

    // "good" is sent last, and each dbus-send finishes before the next one starts, so its arrival
    // means the earlier signals have been dealt with.
    const auto received = inbox.waitFor("good");
    ASSERT_EQ(inbox.names(), (std::vector<std::string>{"bad-json", "array-json", "good"}));
    EXPECT_EQ(received[0].userInfo, json::object());
    EXPECT_EQ(received[1].userInfo, json::object());
    EXPECT_EQ(received[2].object, "peer");
    EXPECT_EQ(received[2].userInfo, (json{{"k", "v"}}));
}

TEST(ZarnDistributedNotificationCenter, WithoutABusPostingAnswersFalse) {
    const fs::path empty = sorvik::test::makeTemporaryDirectory("nobus");
    // Kept as a copy, because the pointer from getenv may become invalid once setenv changes the
    // variable.
    const std::optional<std::string> address =
        std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::optional<std::string>(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
                                                : std::nullopt;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (empty / "no-bus").string()).c_str(), 1);
    {
        ZarnDistributedNotificationCenter center;
        // Registering works without a bus and still gives a token other than 0; only posting
        // reports the missing connection.
        EXPECT_NE(center.addObserver("x", [](const ZarnDistributedNotification&) {}), 0u);
        EXPECT_FALSE(center.post("com.tindralux.suite.command.sorvik"));
        EXPECT_FALSE(center.isConnected());
    }
    if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(ZarnDistributedNotificationCenter, RefusesWhatCannotBeSent) {
    ZarnDistributedNotificationCenter center;
    EXPECT_FALSE(center.post(""));
    // JSON has no infinity, and the library would write null in its place, so the post is refused
    // rather than sent with a changed value.
    EXPECT_FALSE(center.post("name", "", json{{"gain", std::numeric_limits<double>::infinity()}}));
}

namespace {

// A bus daemon of the test's own, so the test can take it away.
struct PrivateBusDaemon {
    pid_t pid = -1;
    std::string address;

    // Starts the daemon with its output on a pipe and reads from there the address it listens on.
    // If the program cannot be run, the child exits, the pipe closes and the address stays empty,
    // which the test checks.
    PrivateBusDaemon() {
        int output[2];
        if (::pipe(output) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            ::_exit(127);
        }
        ::close(output[1]);
        char buffer[512];
        ssize_t count;
        // The address may come in pieces, so reading goes on until the line break. Waiting for end
        // of file would hang, since the daemon keeps running.
        while ((count = ::read(output[0], buffer, sizeof buffer)) > 0) {
            address.append(buffer, static_cast<std::size_t>(count));
            if (address.find('\n') != std::string::npos) break;
        }
        ::close(output[0]);
        if (const auto end = address.find('\n'); end != std::string::npos) address.resize(end);
    }
    // Kills the daemon at once and reaps it, so no zombie remains. Setting pid to -1 lets the
    // destructor call this again without effect.
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~PrivateBusDaemon() { stop(); }
};

} // namespace

TEST(ZarnDistributedNotificationCenter, ABusThatGoesAwayEndsNothingAndTheNextBusIsReached) {
    const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    {
        PrivateBusDaemon first;
        ASSERT_FALSE(first.address.empty());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", first.address.c_str(), 1);
        ZarnDistributedNotificationCenter center;
        Inbox inbox;
        center.addObserver("com.tindralux.test.again", inbox.collector());
        ASSERT_TRUE(center.isConnected());

        first.stop();
        // Until the loop has seen the bus go, the old connection still counts (a post on it
        // may even fail before then, which proves nothing); once it has, nothing is reached.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The loss is noticed only after some delay, so the test polls every 20 ms for at most 30
        // seconds; the posts' results do not matter here.
        while (center.isConnected() && std::chrono::steady_clock::now() < deadline) {
            center.post("com.tindralux.test.gone");
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(center.isConnected()) << "the loop never saw the bus go";
        EXPECT_FALSE(center.post("com.tindralux.test.gone"));

        PrivateBusDaemon second;
        ASSERT_FALSE(second.address.empty());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", second.address.c_str(), 1);
        // The address is read from the environment again, so this post opens a connection to the
        // second daemon.
        EXPECT_TRUE(center.post("com.tindralux.test.again"));
        // No observer was added since the first bus, so this arrival shows that the old
        // registration was carried over to the new connection.
        EXPECT_EQ(inbox.waitFor("com.tindralux.test.again").size(), 1u);
    }
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
