#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// One studio per user: the first launch listens on a local socket in a private runtime folder
// (mode 0700, owned by the user); a later launch hands its URLs and files to it and ends.
// Both ends check the peer's user id (SO_PEERCRED), so no other account can drive the studio
// or pose as it. What passes is a few lines of text: automation URLs and absolute paths.
class SorvikSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maximumMessageBytes = 64 * 1024;
    static constexpr std::size_t maximumItems = 256;

    // `$XDG_RUNTIME_DIR/sorvik`, else `/tmp/sorvik-<uid>`; made 0700 when missing. Nothing
    // when it exists with another owner, other rights or is not a folder.
    static std::optional<std::filesystem::path> runtimeFolder();
    static std::optional<std::filesystem::path> socketPath();

    // The program's arguments as items to hand over: "sorvik:" URLs stay as they are, file
    // URLs and words naming an existing file become absolute paths (from `workingFolder`).
    static std::vector<std::string> itemsFromArguments(const std::vector<std::string>& arguments,
                                                       const std::filesystem::path& workingFolder);

    // Hands the items to a running instance of the same user; true when one took them.
    static bool forwardToRunningInstance(const std::vector<std::string>& items, int timeoutMilliseconds = 2000);

    using Handler = std::function<void(const std::vector<std::string>&)>;
    explicit SorvikSingleInstance(Handler handler, QObject* parent = nullptr);
    ~SorvikSingleInstance() override;

    // Starts listening (a socket left by a crashed instance is replaced); false when the folder
    // is not private or another instance answers.
    bool listen();
    bool isListening() const;

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    Handler handler_;
    QLocalServer* server_;
};
