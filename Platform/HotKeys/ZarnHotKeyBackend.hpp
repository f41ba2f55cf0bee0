#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Who registered a hot key: a four-character signature and a number.
struct ZarnHotKeyIdentity {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    bool operator==(const ZarnHotKeyIdentity&) const = default;
};

// One accepted registration of a backend; never reused.
using ZarnHotKeyRef = std::uint64_t;

// System-wide key combinations, named by the hot-key settings' virtual key
// codes and modifier mask. A press goes to the installed handlers, newest
// first, until one answers that it handled it; handlers run on the backend's
// own thread.
class ZarnHotKeyBackend {
public:
    using Handler = std::function<bool(const ZarnHotKeyIdentity& identity, ZarnHotKeyRef ref)>;

    virtual ~ZarnHotKeyBackend() = default;

    std::uint64_t installHandler(Handler handler);
    void removeHandler(std::uint64_t token);

    // None when the combination is refused: unknown key, taken by another
    // program or already registered here, or no hot keys on this desktop.
    virtual std::optional<ZarnHotKeyRef> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers,
                                                        ZarnHotKeyIdentity identity) = 0;
    virtual void unregisterHotKey(ZarnHotKeyRef ref) = 0;

    virtual bool isAvailable() const = 0;
    // Why hot keys are or are not available, for the log and the settings.
    virtual std::string statusDescription() const = 0;

    // The desktop's backend: X11 key grabs when a display answers, else one that
    // registers nothing. Made once per process.
    static std::shared_ptr<ZarnHotKeyBackend> system();

protected:
    // Offers a press to the handlers; answers whether one handled it.
    bool dispatch(const ZarnHotKeyIdentity& identity, ZarnHotKeyRef ref);

private:
    std::mutex handlersMutex_;
    std::uint64_t nextHandlerToken_ = 1;
    std::vector<std::pair<std::uint64_t, Handler>> handlers_;
};

// A desktop without hot keys (no X display, or Wayland only): every
// registration is refused, nothing fails.
class ZarnUnavailableHotKeyBackend : public ZarnHotKeyBackend {
public:
    explicit ZarnUnavailableHotKeyBackend(std::string reason) : reason_(std::move(reason)) {}
    std::optional<ZarnHotKeyRef> registerHotKey(std::uint32_t, std::uint32_t, ZarnHotKeyIdentity) override {
        return std::nullopt;
    }
    void unregisterHotKey(ZarnHotKeyRef) override {}
    bool isAvailable() const override { return false; }
    std::string statusDescription() const override { return reason_; }

private:
    std::string reason_;
};
