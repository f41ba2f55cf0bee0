#include "SorvikApp/Controllers/SorvikSingleInstance.hpp"

#include <QLocalSocket>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "SorvikCore/Services/SorvikProjectStore.hpp"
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

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

std::vector<std::string> splitItems(const QByteArray& message) {
    std::vector<std::string> items;
    for (const QByteArray& line : message.split('\n')) {
        if (line.isEmpty()) continue;
        if (items.size() == SorvikSingleInstance::maximumItems) break;
        items.push_back(line.toStdString());
    }
    return items;
}

} // namespace

std::optional<std::filesystem::path> SorvikSingleInstance::runtimeFolder() {
    std::filesystem::path base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder;
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute() && isPrivateFolder(runtime)) {
        folder = std::filesystem::path(runtime) / "sorvik";
    } else {
        folder = std::filesystem::temp_directory_path() / ("sorvik-" + std::to_string(getuid()));
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isPrivateFolder(folder)) return std::nullopt;
    return folder;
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
        if (argument.empty() || argument.find('\n') != std::string::npos || argument.find('\0') != std::string::npos)
            continue;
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
            if (std::filesystem::is_regular_file(absolute, error)) items.push_back(absolute.string());
        }
    }
    return items;
}

bool SorvikSingleInstance::forwardToRunningInstance(const std::vector<std::string>& items, int timeoutMilliseconds) {
    const auto path = socketPath();
    if (!path) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path->string()));
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    // Only hand files and commands to a studio of the same user.
    if (!peerIsSameUser(socket.socketDescriptor())) return false;
    QByteArray message;
    for (const std::string& item : items) {
        if (std::size_t(message.size()) + item.size() + 1 > maximumMessageBytes) break;
        message += QByteArray::fromStdString(item) + '\n';
    }
    // An empty message still asks the running studio to come forward.
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMilliseconds);
    return true;
}

SorvikSingleInstance::Claim SorvikSingleInstance::claimProject(SorvikProjectStore& store,
                                                               const std::vector<std::string>& items,
                                                               std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (true) {
        // A studio that answers takes the items; one that holds the lock without answering may
        // still be starting (not listening yet) or just ending (its lock is then free soon).
        if (forwardToRunningInstance(items, 1000)) return Claim::handedOver;
        if (store.lockAutosave()) return Claim::ours;
        if (std::chrono::steady_clock::now() >= giveUp) return Claim::heldElsewhere;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void SorvikSingleInstance::reportProjectHeldElsewhere() {
    const std::string english = "Another Sorvik studio has this project open and does not answer. Close it, then start "
                                "Sorvik again.";
    const std::string message = zarnText(english,
                                         "Bu projeyi başka bir Sorvik stüdyosu açık tutuyor ve yanıt vermiyor. Onu "
                                         "kapatın, sonra Sorvik'i yeniden başlatın.",
                                         ZarnLanguage::current());
    ZarnAppLogger::shared("Sorvik")->log(ZarnLogLevel::error, "lifecycle", english);
    std::fprintf(stderr, "Sorvik: %s\n", english.c_str());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvik"), QString::fromStdString(message), QMessageBox::Ok);
    box.exec();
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
    if (!path) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path->native().size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path->c_str(), path->native().size() + 1);
    const auto* socketAddress = reinterpret_cast<const sockaddr*>(&address);

    // Someone answers (or its queue is full): another studio runs. Nobody answers: a crashed
    // one left its socket, which is replaced.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answered = ::connect(probe, socketAddress, sizeof(address)) == 0 || errno == EAGAIN;
    ::close(probe);
    if (answered) return false;
    ::unlink(path->c_str());

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    if (::bind(listener, socketAddress, sizeof(address)) != 0 || ::chmod(path->c_str(), 0600) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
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
    if (buffer.endsWith("\n\n") || buffer == "\n") {
        const auto items = splitItems(buffer);
        close(descriptor);
        if (handler_) handler_(items);
        return false;
    }
    if (ended) {
        close(descriptor);
        return false;
    }
    return true;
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
