#include "SorvikApp/Controllers/SorvikSingleInstance.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>
#include <QVariant>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

SorvikSingleInstance::SorvikSingleInstance(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SorvikSingleInstance::~SorvikSingleInstance() {
    if (server_->isListening()) server_->close();
}

bool SorvikSingleInstance::listen() {
    const auto path = socketPath();
    if (!path) return false;
    const QString name = QString::fromStdString(path->string());
    // Someone answers: another studio runs. Nobody answers: a crashed one left its socket.
    // (Qt would otherwise bind beside the live socket and rename over it.)
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

bool SorvikSingleInstance::isListening() const { return server_->isListening(); }

void SorvikSingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setProperty("sorvikBuffer", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void SorvikSingleInstance::readFrom(QLocalSocket* socket) {
    QByteArray buffer = socket->property("sorvikBuffer").toByteArray() + socket->readAll();
    if (std::size_t(buffer.size()) > maximumMessageBytes + 2) {
        socket->abort();
        return;
    }
    // The message ends with an empty line.
    const bool complete = buffer.endsWith("\n\n") || buffer == "\n";
    socket->setProperty("sorvikBuffer", complete ? QByteArray() : buffer);
    if (!complete) return;
    socket->disconnectFromServer();
    if (handler_) handler_(splitItems(buffer));
}
