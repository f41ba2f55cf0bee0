/*
 * Runs the browser sign-in from start to end on the calling thread. It opens a loopback listener,
 * sends the browser to the portal with a challenge and a state, waits for the callback, and
 * exchanges the code it brings for a token together with the verifier kept here. The browser's
 * connection stays open through the exchange, so the page it shows can report the real outcome.
 */
#include <future>

#include <unistd.h>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Http/ZarnURL.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"
#include "ZarnKit/Cloud/ZarnLoopbackHTTP.hpp"
#include "ZarnKit/Cloud/ZarnPKCECrypto.hpp"
#include "ZarnKit/Cloud/ZarnServiceAddress.hpp"

namespace {

// Closes the listener and the signal's descriptors on every way out.
struct SignInResources {
    ZarnLoopbackHTTP::Listener listener;
    ZarnLoopbackCancelSignal signal;
    ~SignInResources() {
        ::close(listener.fd);
        signal.closeDescriptors();
    }
};

class ClientConnection {
public:
    // Takes over the descriptor and closes it on destruction. As a later local than the sign-in
    // resources, the connection is closed before the listener.
    explicit ClientConnection(int fd) : fd_(fd) {}
    ~ClientConnection() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::string ZarnCreditsAccountManager::startOneClickSignIn(std::string_view portalBase, double timeoutSeconds,
                                                           bool openBrowser, bool syncSharedStore,
                                                           ConnectURLCallback onConnectURLReady,
                                                           std::stop_token stop) {
    // The verifier stays in this process until redemption; the page address carries just its
    // SHA-256 challenge, so the address alone is not enough to redeem the code.
    const std::string verifier = ZarnPKCECrypto::randomBase64URL(32);
    const std::string challenge = ZarnPKCECrypto::sha256Base64URL(verifier);
    const std::string state = ZarnPKCECrypto::randomBase64URL(16);

    // Bound before the address is built, because the redirect needs the port the system picked.
    SignInResources resources{ZarnLoopbackHTTP::bindEphemeralLoopback(), {}};
    const std::string page = ZarnServiceAddress::withoutEdgeSlashes(portalBase) + "/baglan";
    // The portal address comes from the gateway's profile: only a page that is safe to hand the challenge to.
    const auto parsed = ZarnURL::parse(page);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !ZarnURL::isSecureOrLoopback(page)) {
        throw ZarnCreditsError::invalidGatewayURL();
    }
    const auto connectURL = ZarnURL::withQueryItems(
        page, {{"redirect_uri", "http://127.0.0.1:" + std::to_string(resources.listener.port)},
               {"code_challenge", challenge},
               {"code_challenge_method", "S256"},
               {"state", state},
               {"client", currentAppHeader()}});
    if (!connectURL) throw ZarnCreditsError::invalidGatewayURL();

    if (onConnectURLReady) onConnectURLReady(*connectURL);
    if (openBrowser) ZarnWorkspace::openURL(*connectURL);

    const ZarnLoopbackCallbackHit hit =
        ZarnLoopbackHTTP::awaitCallback(resources.listener.fd, state, timeoutSeconds, resources.signal, stop);
    const ClientConnection browser(hit.clientFD);
    const ZarnLanguage language = ZarnLanguage::current();
    std::string token;
    try {
        token = redeemConnectCode(hit.code, verifier);
    } catch (...) {
        // The browser is told of the refusal before the error travels on; otherwise its page would
        // be left without an answer.
        ZarnLoopbackHTTP::writeRawResponse(browser.fd(),
                                           ZarnLoopbackHTTP::pageResponse(ZarnLoopbackHTTP::Page::codeRefused, language));
        throw;
    }
    ZarnLoopbackHTTP::writeRawResponse(browser.fd(),
                                       ZarnLoopbackHTTP::pageResponse(ZarnLoopbackHTTP::Page::connected, language));
    if (syncSharedStore) {
        std::promise<void> refreshed;
        ZarnMainExecutor::shared()->post([&refreshed] {
            ZarnCreditsAccountStore::shared()->refresh([&refreshed] { refreshed.set_value(); });
        });
        // Waiting keeps the local promise alive until the posted refresh has used it by reference.
        refreshed.get_future().wait();
    }
    return token;
}
