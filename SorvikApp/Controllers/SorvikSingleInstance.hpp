#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SorvikCore/Services/SorvikHandOverWire.hpp"

class QSocketNotifier;
class QTimer;
class SorvikProjectStore;
class SorvikProjectStoreError;

// One studio per user: the first launch listens on a local socket in a private runtime folder
// (mode 0700, owned by the user); a later launch hands its URLs and files to it and ends.
// Both ends check the peer's user id (SO_PEERCRED), so no other account can drive the studio
// or pose as it. What passes is a few lines of text (SorvikHandOverWire): automation URLs and
// absolute paths; the studio answers what it took before it acts on it, and a message it
// cannot take is closed unanswered. A launch sends its items in as many messages as the
// limits need and says on standard error which items were not taken.
//
// The server stays up whatever its peers do: at most maximumConnections unfinished messages
// at once (a newer one closes the oldest), each closed when it is not complete within
// messageDeadline, and a failed accept (the process out of descriptors) never stops listening.
// Behind it, the project's autosave lock keeps a second studio from writing the project.
class SorvikSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maximumMessageBytes = SorvikHandOverWire::maximumMessageBytes;
    static constexpr std::size_t maximumItems = SorvikHandOverWire::maximumItems;
    static constexpr std::size_t maximumConnections = 8;
    static constexpr std::chrono::milliseconds messageDeadline{2000};

    // `$XDG_RUNTIME_DIR/sorvik`, else `/tmp/sorvik-<uid>`; made 0700 when missing. Nothing
    // when it exists with another owner, other rights or is not a folder.
    static std::optional<std::filesystem::path> runtimeFolder();
    static std::optional<std::filesystem::path> socketPath();
    // What the studio and a launch put in the socket's address: its path when that fits
    // (sun_path, 108 bytes with its NUL), else the same file through /proc/self/fd/<folder>, the
    // process's link to the socket's folder held open; empty when neither fits.
    static std::string socketAddressPath(const std::filesystem::path& socket, int folderDescriptor);

    // The program's arguments as items to hand over: "sorvik:" URLs stay as they are, file
    // URLs (decoded, whatever they hold) and words naming an existing file become absolute
    // paths (from `workingFolder`).
    static std::vector<std::string> itemsFromArguments(const std::vector<std::string>& arguments,
                                                       const std::filesystem::path& workingFolder);

    struct HandOver {
        // A studio of this user was there (it may still have refused the items).
        bool reached = false;
        // Every message was taken whole (with no items: the request to come forward).
        bool complete = false;
        // What was not taken was refused outright, so sending it again cannot repeat it; false
        // when an answer did not come in time (the studio may still act on it).
        bool mayRetry = false;
        // In their order.
        std::vector<std::string> notTaken;
    };
    // Hands the items to a running instance of the same user, message by message, each within
    // the timeout; stops at the first message not taken whole.
    static HandOver forwardToRunningInstance(const std::vector<std::string>& items, int timeoutMilliseconds = 2000);

    // Hands the items to a running studio, else makes this process the studio of the user's
    // project by taking the store's autosave lock for the process's life. Each message's answer
    // is waited for as long as `patience`. While another studio
    // holds the lock without answering (it may still be starting), or refuses a message (it is
    // short of descriptors or busy with other launches), both are tried again until `patience`
    // has passed. A Projects folder that cannot be made or opened ends the claim at once, since
    // no wait mends it: the store's SorvikProjectStoreError (step folder) says what is wrong.
    enum class Claim { ours, handedOver, heldElsewhere };
    struct ClaimResult {
        Claim claim = Claim::heldElsewhere;
        // ours: the items this studio opens itself; handedOver: what the running studio did not
        // take; heldElsewhere: all of them.
        std::vector<std::string> items;
        // handedOver: everything was taken.
        bool complete = false;
    };
    static ClaimResult claimProject(SorvikProjectStore& store, const std::vector<std::string>& items,
                                    std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Says on standard error and in the log which items the running studio did not take, each
    // as SorvikHandOverWire::shown names it (or that it did not answer a launch without items).
    static void reportNotTaken(const std::vector<std::string>& items);

    // Tells the person (a dialog in the interface language, standard error and the log) that
    // another studio has the project open and does not answer, so this one ends.
    static void reportProjectHeldElsewhere();
    // The same for a Projects folder that cannot be made or opened: what is wrong, where.
    static void reportProjectFolderUnusable(const SorvikProjectStoreError& failure);

    using Handler = std::function<void(const std::vector<std::string>&)>;
    explicit SorvikSingleInstance(Handler handler, QObject* parent = nullptr);
    ~SorvikSingleInstance() override;

    // Starts listening (a socket left by a crashed instance is replaced); false, with an error
    // in the log, when no socket can be made: the folder is not private, another instance
    // answers, or the system refuses.
    bool listen();
    bool isListening() const { return listener_ >= 0; }
    // Messages being received now.
    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;
    void acceptWaiting();
    void takeOrRefuse(int descriptor);
    // False when the connection is finished (complete, too long or closed) and has gone.
    bool readFrom(int descriptor);
    // Tells the launch how many items are taken; false when it can no longer hear it (it gave
    // up waiting), and then the items are not taken.
    static bool acknowledge(int descriptor, std::size_t taken);
    void close(int descriptor);
    void stopListening();

    Handler handler_;
    int listener_ = -1;
    std::filesystem::path boundPath_;
    QSocketNotifier* listenerNotifier_ = nullptr;
    // Held in reserve: given up for a moment at the descriptor limit to take a waiting
    // connection and close it, so it stops waking the loop.
    int spare_ = -1;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::uint64_t nextSerial_ = 0;
};
