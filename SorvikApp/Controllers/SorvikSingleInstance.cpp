#include "SorvikApp/Controllers/SorvikSingleInstance.hpp"

#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

bool peerIsSameUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (descriptor < 0 || getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

bool isPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && isPrivate(info);
}

// `$XDG_RUNTIME_DIR/sorvik` when that folder is private, else `/tmp/sorvik-<uid>`; not checked.
std::filesystem::path chosenRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute() && isPrivateFolder(runtime))
        return std::filesystem::path(runtime) / "sorvik";
    return std::filesystem::temp_directory_path() / ("sorvik-" + std::to_string(getuid()));
}

void logNoSocket(const std::string& why) {
    ZarnAppLogger::shared("Sorvik")->log(ZarnLogLevel::error, "lifecycle",
                                         "No socket for other launches: " + why +
                                             ". A second launch cannot hand its files to this studio.");
}

// Says what failed for the path, with errno's reason.
std::string failure(const char* what, const std::filesystem::path& path) {
    const int cause = errno;
    return std::string(what) + " " + SorvikHandOverWire::shown(path.native()) + " failed (" + std::strerror(cause) + ")";
}

// The socket's address for bind and connect, with the folder it may reach through held open.
struct SocketAddress {
    sockaddr_un address{};
    int folder = -1;

    SocketAddress() = default;
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    ~SocketAddress() {
        if (folder >= 0) ::close(folder);
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// None (errno set) when the path fits no address or its folder is no longer private.
std::unique_ptr<SocketAddress> socketAddressOf(const std::filesystem::path& path) {
    auto made = std::make_unique<SocketAddress>();
    made->address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(made->address.sun_path)) {
        // Checked again on the open folder: it is what the address reaches.
        made->folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (made->folder < 0 || ::fstat(made->folder, &info) != 0) return nullptr;
        if (!isPrivate(info)) {
            errno = EPERM;
            return nullptr;
        }
    }
    const std::string text = SorvikSingleInstance::socketAddressPath(path, made->folder);
    if (text.empty()) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(made->address.sun_path, text.c_str(), text.size() + 1);
    return made;
}

} // namespace

std::optional<std::filesystem::path> SorvikSingleInstance::runtimeFolder() {
    const std::filesystem::path folder = chosenRuntimeFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isPrivateFolder(folder)) return std::nullopt;
    return folder;
}

std::string SorvikSingleInstance::socketAddressPath(const std::filesystem::path& socket, int folderDescriptor) {
    constexpr std::size_t room = sizeof(sockaddr_un::sun_path);
    if (socket.native().size() < room) return socket.native();
    if (folderDescriptor < 0) return {};
    std::string linked = "/proc/self/fd/" + std::to_string(folderDescriptor) + "/" + socket.filename().native();
    return linked.size() < room ? linked : std::string();
}

std::optional<std::filesystem::path> SorvikSingleInstance::socketPath() {
    const auto folder = runtimeFolder();
    if (!folder) return std::nullopt;
    return *folder / "studio.socket";
}

std::vector<std::string> SorvikSingleInstance::itemsFromArguments(const std::vector<std::string>& arguments,
                                                                  const std::filesystem::path& workingFolder) {
    std::vector<std::string> items;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        // An item no message can carry (a NUL or a line break in it) stays one, to be named as
        // not taken rather than dropped unsaid.
        const QUrl url(QString::fromStdString(argument));
        if (url.isLocalFile()) {
            items.push_back(std::filesystem::path(url.toLocalFile().toStdString()).lexically_normal().string());
        } else if (url.scheme().compare("sorvik", Qt::CaseInsensitive) == 0) {
            items.push_back(argument);
        } else if (argument.front() != '-') {
            // Only words naming a file: the toolkit's own options and their values stay out.
            const std::filesystem::path path(argument);
            const auto absolute = (path.is_absolute() ? path : workingFolder / path).lexically_normal();
            std::error_code error;
            if (ZarnPaths::canNameFile(absolute) && std::filesystem::is_regular_file(absolute, error))
                items.push_back(absolute.string());
        }
    }
    return items;
}

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Waits for `events` on the descriptor until the deadline; false when it passed.
bool waitFor(int descriptor, short events, Deadline deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{descriptor, events, 0};
        const int ready = ::poll(&waiting, 1, int(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

enum class Sent { noStudio, taken, refused, unanswered };

// One message to the studio at `path`: how many of its items it took.
Sent sendMessage(const std::filesystem::path& path, const std::vector<std::string>& items, int timeoutMilliseconds,
                 std::size_t& taken) {
    taken = 0;
    const auto address = socketAddressOf(path);
    if (!address) return Sent::noStudio;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return Sent::noStudio;
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    if (::connect(descriptor, address->get(), sizeof(address->address)) != 0) {
        // A full queue: a studio is there, swamped by other connections.
        return errno == EAGAIN ? Sent::refused : Sent::noStudio;
    }
    // Only hand files and commands to a studio of the same user.
    if (!peerIsSameUser(descriptor)) return Sent::noStudio;
    // An empty message still asks the running studio to come forward.
    const std::string message = SorvikHandOverWire::encode(items);
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (std::size_t written = 0; written < message.size();) {
        const ssize_t count = ::send(descriptor, message.data() + written, message.size() - written, MSG_NOSIGNAL);
        if (count > 0) {
            written += std::size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(descriptor, POLLOUT, deadline)) return Sent::unanswered;
            continue;
        }
        // Closed before the message was whole: it cannot have been taken.
        return Sent::refused;
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        char chunk[64];
        const ssize_t count = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (count > 0) {
            answer.append(chunk, std::size_t(count));
            if (answer.size() > 64) return Sent::refused;
            continue;
        }
        if (count == 0) return Sent::refused;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Sent::refused;
        if (!waitFor(descriptor, POLLIN, deadline)) return Sent::unanswered;
    }
    const auto count = SorvikHandOverWire::parseAnswer(answer.substr(0, answer.find('\n') + 1), items.size());
    if (!count) return Sent::refused;
    taken = *count;
    return Sent::taken;
}

} // namespace

SorvikSingleInstance::HandOver SorvikSingleInstance::forwardToRunningInstance(const std::vector<std::string>& items,
                                                                              int timeoutMilliseconds) {
    HandOver handOver;
    const auto path = socketPath();
    if (!path) {
        handOver.notTaken = items;
        return handOver;
    }
    const auto messages = SorvikHandOverWire::messagesFor(items);
    std::vector<std::string> sendable;
    for (const auto& message : messages) sendable.insert(sendable.end(), message.begin(), message.end());
    // What no message can carry is never taken: it is named with the rest.
    std::vector<std::string> unsendable;
    for (const std::string& item : items)
        if (!SorvikHandOverWire::isSendable(item)) unsendable.push_back(item);

    std::size_t done = 0;
    for (const auto& message : messages) {
        std::size_t taken = 0;
        const Sent sent = sendMessage(*path, message, timeoutMilliseconds, taken);
        if (sent == Sent::noStudio && !handOver.reached) {
            handOver.notTaken = items;
            return handOver;
        }
        handOver.reached = true;
        done += sent == Sent::taken ? taken : 0;
        if (sent != Sent::taken || taken < message.size()) {
            // Only an answer that did not come leaves the studio free to act on the message later.
            handOver.mayRetry = sent != Sent::unanswered;
            handOver.notTaken.assign(sendable.begin() + std::ptrdiff_t(done), sendable.end());
            handOver.notTaken.insert(handOver.notTaken.end(), unsendable.begin(), unsendable.end());
            return handOver;
        }
    }
    handOver.notTaken = unsendable;
    handOver.complete = unsendable.empty();
    return handOver;
}

SorvikSingleInstance::ClaimResult SorvikSingleInstance::claimProject(SorvikProjectStore& store,
                                                                     const std::vector<std::string>& items,
                                                                     std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    std::vector<std::string> remaining = items;
    bool reached = false;
    while (true) {
        // A studio that answers takes the items; one that holds the lock without answering may
        // still be starting (not listening yet) or just ending (its lock is then free soon).
        // The studio answers before it acts on a message, so the answer is waited for as long as
        // the launch's patience: a studio busy with the previous message still answers in time.
        HandOver handOver = forwardToRunningInstance(remaining, int(patience.count()));
        if (handOver.reached) {
            reached = true;
            if (handOver.complete) return {Claim::handedOver, {}, true};
            // Taken in part: only the rest goes again, and only when that cannot import twice.
            remaining = std::move(handOver.notTaken);
            if (!handOver.mayRetry || std::chrono::steady_clock::now() >= giveUp)
                return {Claim::handedOver, remaining, false};
        } else if (store.lockAutosave()) {
            // The studio that took part of them has gone: this one opens the rest.
            return {Claim::ours, remaining, false};
        } else if (std::chrono::steady_clock::now() >= giveUp) {
            return {reached ? Claim::handedOver : Claim::heldElsewhere, remaining, false};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void SorvikSingleInstance::reportNotTaken(const std::vector<std::string>& items) {
    const auto say = [](const std::string& line) {
        ZarnAppLogger::shared("Sorvik")->log(ZarnLogLevel::warn, "lifecycle", line);
        std::fprintf(stderr, "Sorvik: %s\n", line.c_str());
    };
    if (items.empty()) say("the running studio did not answer.");
    for (const std::string& item : items) say("the running studio did not take " + SorvikHandOverWire::shown(item));
}

namespace {

// A launch that cannot become the studio says why in a dialog (the interface language), on
// standard error and in the log (English).
void reportStudioCannotStart(const std::string& english, const std::string& localized) {
    ZarnAppLogger::shared("Sorvik")->log(ZarnLogLevel::error, "lifecycle", english);
    std::fprintf(stderr, "Sorvik: %s\n", english.c_str());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvik"), QString::fromStdString(localized), QMessageBox::Ok);
    box.exec();
}

} // namespace

void SorvikSingleInstance::reportProjectHeldElsewhere() {
    const std::string english = "Another Sorvik studio has this project open and does not answer. Close it, then start "
                                "Sorvik again.";
    reportStudioCannotStart(english, zarnText(english,
                                              "Bu projeyi başka bir Sorvik stüdyosu açık tutuyor ve yanıt vermiyor. "
                                              "Onu kapatın, sonra Sorvik'i yeniden başlatın.",
                                              ZarnLanguage::current()));
}

void SorvikSingleInstance::reportProjectFolderUnusable(const SorvikProjectStoreError& failure) {
    const auto message = [&](ZarnLanguage language) {
        return zarnText("Sorvik cannot open its project folder. " + failure.localizedDescription(language) +
                            " Fix this, then start Sorvik again.",
                        "Sorvik proje klasörünü açamıyor. " + failure.localizedDescription(language) +
                            " Bunu düzeltin, sonra Sorvik'i yeniden başlatın.",
                        language);
    };
    reportStudioCannotStart(message(ZarnLanguage::en), message(ZarnLanguage::current()));
}

struct SorvikSingleInstance::Connection {
    std::uint64_t serial = 0;
    QByteArray buffer;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;
};

SorvikSingleInstance::SorvikSingleInstance(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

SorvikSingleInstance::~SorvikSingleInstance() {
    while (!connections_.empty()) close(connections_.begin()->first);
    stopListening();
}

bool SorvikSingleInstance::listen() {
    if (isListening()) return true;
    const auto path = socketPath();
    if (!path) {
        const std::filesystem::path folder = chosenRuntimeFolder();
        struct stat info {};
        logNoSocket("the folder " + SorvikHandOverWire::shown(folder.native()) +
                    (::lstat(folder.c_str(), &info) == 0
                         ? " is not a folder of this user's alone (mode 0700, owned by the user)"
                         : " cannot be made"));
        return false;
    }
    const auto address = socketAddressOf(*path);
    if (!address) {
        logNoSocket(failure("reaching", *path));
        return false;
    }

    // Someone answers (or its queue is full): another studio runs. Nobody answers: a crashed
    // one left its socket, which is replaced.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        logNoSocket(failure("a socket for", *path));
        return false;
    }
    const bool answered = ::connect(probe, address->get(), sizeof(address->address)) == 0 || errno == EAGAIN;
    ::close(probe);
    if (answered) {
        logNoSocket("another studio answers at " + SorvikHandOverWire::shown(path->native()));
        return false;
    }
    ::unlink(path->c_str());

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        logNoSocket(failure("a socket for", *path));
        return false;
    }
    if (::bind(listener, address->get(), sizeof(address->address)) != 0 || ::chmod(path->c_str(), 0600) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        logNoSocket(failure("listening at", *path));
        ::close(listener);
        return false;
    }
    listener_ = listener;
    boundPath_ = *path;
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    listenerNotifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(listenerNotifier_, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    return true;
}

void SorvikSingleInstance::stopListening() {
    if (listener_ < 0) return;
    delete listenerNotifier_;
    listenerNotifier_ = nullptr;
    // Only our own socket is removed: a newer studio may have bound the name since.
    struct stat bound {}, listening {};
    if (::lstat(boundPath_.c_str(), &bound) == 0 && ::fstat(listener_, &listening) == 0 && bound.st_ino == listening.st_ino)
        ::unlink(boundPath_.c_str());
    ::close(listener_);
    listener_ = -1;
    if (spare_ >= 0) ::close(spare_);
    spare_ = -1;
}

void SorvikSingleInstance::acceptWaiting() {
    // A bounded number per wake-up, so a flood of connections never holds the main thread.
    for (int round = 0; round < 64 && listener_ >= 0; ++round) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0) {
            takeOrRefuse(client);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        const bool outOfDescriptors = errno == EMFILE || errno == ENFILE;
        if (outOfDescriptors && spare_ >= 0) {
            // The waiting connection is taken and closed on the spare's descriptor.
            ::close(spare_);
            const int waiting = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (waiting >= 0) ::close(waiting);
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            continue;
        }
        if (outOfDescriptors || errno == ENOBUFS || errno == ENOMEM) {
            // Nothing to give up: rest a moment instead of spinning, then listen on.
            listenerNotifier_->setEnabled(false);
            QTimer::singleShot(100, this, [this] {
                if (spare_ < 0) spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (listenerNotifier_) listenerNotifier_->setEnabled(true);
            });
        }
        return;
    }
}

void SorvikSingleInstance::takeOrRefuse(int descriptor) {
    if (!peerIsSameUser(descriptor)) {
        ::close(descriptor);
        return;
    }
    const std::uint64_t serial = nextSerial_++;
    auto connection = std::make_unique<Connection>();
    connection->serial = serial;
    connections_.emplace(descriptor, std::move(connection));
    // A launch writes its message at once: most are complete when taken.
    if (!readFrom(descriptor)) return;
    if (connections_.size() > maximumConnections) {
        const auto oldest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
            return a.second->serial < b.second->serial;
        });
        close(oldest->first);
        if (!connections_.contains(descriptor)) return;
    }
    Connection& waiting = *connections_.at(descriptor);
    waiting.notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(waiting.notifier, &QSocketNotifier::activated, this, [this, descriptor] { readFrom(descriptor); });
    waiting.deadline = new QTimer(this);
    waiting.deadline->setSingleShot(true);
    connect(waiting.deadline, &QTimer::timeout, this, [this, descriptor, serial] {
        const auto found = connections_.find(descriptor);
        if (found != connections_.end() && found->second->serial == serial) close(descriptor);
    });
    waiting.deadline->start(messageDeadline);
}

bool SorvikSingleInstance::readFrom(int descriptor) {
    const auto found = connections_.find(descriptor);
    if (found == connections_.end()) return false;
    QByteArray& buffer = found->second->buffer;
    bool ended = false;
    char chunk[4096];
    while (true) {
        const ssize_t count = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (count > 0) {
            buffer.append(chunk, qsizetype(count));
            if (std::size_t(buffer.size()) > maximumMessageBytes + 2) {
                close(descriptor);
                return false;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        ended = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // The message ends with an empty line.
    if (SorvikHandOverWire::isComplete(std::string_view(buffer.constData(), std::size_t(buffer.size())))) {
        const auto items = SorvikHandOverWire::decode(std::string_view(buffer.constData(), std::size_t(buffer.size())));
        // Answered first: a launch that gave up waiting has said the items were not taken.
        const bool heard = acknowledge(descriptor, items.size());
        close(descriptor);
        if (heard && handler_) handler_(items);
        return false;
    }
    if (ended) {
        close(descriptor);
        return false;
    }
    return true;
}

bool SorvikSingleInstance::acknowledge(int descriptor, std::size_t taken) {
    const std::string answer = SorvikHandOverWire::answer(taken);
    // A few bytes into an empty send buffer: they go at once or the launch is gone.
    const ssize_t sent = ::send(descriptor, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == ssize_t(answer.size());
}

void SorvikSingleInstance::close(int descriptor) {
    const auto found = connections_.find(descriptor);
    if (found == connections_.end()) return;
    // Called from their own signals: the notifier and the timer go once control returns.
    if (QSocketNotifier* notifier = found->second->notifier) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    if (QTimer* deadline = found->second->deadline) {
        deadline->stop();
        deadline->deleteLater();
    }
    connections_.erase(found);
    ::close(descriptor);
}
