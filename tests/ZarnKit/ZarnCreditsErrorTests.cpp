/*
 * Checks the exact sentences ZarnCreditsError produces in English and Turkish, and how they shift
 * with the distribution channel. The language is an argument of errorDescription, but the channel
 * comes from a runtime override held by ZarnDistributionChannel, which is state shared by the
 * tests here. ChannelScope sets that override before a text is asked for and clears it afterwards.
 * One test walks a table of errors, and the other shows that a single error object changes its
 * text when the channel changes.
 */
#include <gtest/gtest.h>

#include "ZarnKit/Cloud/ZarnCreditsError.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"

namespace {

// Restores the channel whatever a test set.
struct ChannelScope {
    explicit ChannelScope(ZarnDistributionChannel channel) { ZarnDistributionChannel::setRuntimeOverride(channel); }
    // Clears the override instead of putting back an earlier one. Scopes therefore must follow one
    // another and not nest: once an inner scope ended, the outer one would carry on with no
    // override at all.
    ~ChannelScope() { ZarnDistributionChannel::setRuntimeOverride(std::nullopt); }
};

} // namespace

TEST(ZarnCreditsError, TextsInBothLanguagesAndChannels) {
    struct Case {
        ZarnCreditsError error;
        ZarnDistributionChannel channel;
        std::string english, turkish;
    };
    // The appStore rows carry no web address, while the directWeb and googlePlay rows of the same
    // errors name it. The 5 given to insufficientCredits does not show up in the text. A server
    // error with an empty message keeps the colon and the space after it, so 502 gives "HTTP 502:
    // ".
    const std::vector<Case> cases = {
        {ZarnCreditsError::insufficientCredits(5), ZarnDistributionChannel::directWeb,
         "Insufficient Tindralux Credits. Top up at account.tindralux.com or switch to your own API key / local "
         "Ollama.",
         "Tindralux Krediniz yetersiz. account.tindralux.com üzerinden kredi yükleyebilir veya kendi API "
         "anahtarınıza / yerel Ollama'ya geçebilirsiniz."},
        {ZarnCreditsError::insufficientCredits(), ZarnDistributionChannel::appStore,
         "Insufficient Tindralux Credits. Switch to your own API key / local Ollama.",
         "Tindralux Krediniz yetersiz. Kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz."},
        {ZarnCreditsError::serverError(502, ""), ZarnDistributionChannel::directWeb, "HTTP 502: ", "HTTP 502: "},
        {ZarnCreditsError::serverError(0, "No HTTP response"), ZarnDistributionChannel::directWeb,
         "HTTP 0: No HTTP response", "HTTP 0: No HTTP response"},
        {ZarnCreditsError::signInFailed("Portal said no"), ZarnDistributionChannel::directWeb, "Portal said no",
         "Portal said no"},
        {ZarnCreditsError::invalidGatewayURL(), ZarnDistributionChannel::directWeb,
         "Invalid Tindralux API gateway URL.", "Geçersiz Tindralux API geçit adresi."},
        {ZarnCreditsError::notSignedIn(), ZarnDistributionChannel::appStore,
         "Connect your Tindralux account first to use Tindralux Credits.",
         "Tindralux Kredisi kullanmak için önce Tindralux hesabınızı bağlayın."},
        {ZarnCreditsError::notSignedIn(), ZarnDistributionChannel::googlePlay,
         "Connect your account.tindralux.com account first to use Tindralux Credits.",
         "Tindralux Kredisi kullanmak için önce account.tindralux.com hesabınızı bağlayın."},
        {ZarnCreditsError::unauthorized(), ZarnDistributionChannel::appStore,
         "Your Tindralux session expired. Please sign in again.",
         "Tindralux oturumunuzun süresi doldu. Lütfen yeniden oturum açın."},
        {ZarnCreditsError::unauthorized(), ZarnDistributionChannel::directWeb,
         "Your Tindralux session expired. Please reconnect your account.tindralux.com account.",
         "Tindralux oturumunuzun süresi doldu. Lütfen account.tindralux.com hesabınızı yeniden bağlayın."},
        {ZarnCreditsError::signInTimedOut(), ZarnDistributionChannel::directWeb,
         "Browser sign-in timed out. Please try connecting again.",
         "Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin."},
        {ZarnCreditsError::signInCancelled(), ZarnDistributionChannel::directWeb, "Sign-in was cancelled.",
         "Hesap bağlantısı iptal edildi."},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the override is cleared before the next row sets its
        // own.
        ChannelScope channel(c.channel);
        EXPECT_EQ(c.error.errorDescription(ZarnLanguage::en), c.english);
        EXPECT_EQ(c.error.errorDescription(ZarnLanguage::tr), c.turkish);
    }
}

// The error is built before a channel is set, then asked twice. Were the text or the channel fixed
// at construction, the two answers could not differ as they do here.
TEST(ZarnCreditsError, ChannelIsReadWhenTheTextIsAskedFor) {
    const auto error = ZarnCreditsError::unauthorized();
    {
        ChannelScope channel(ZarnDistributionChannel::appStore);
        EXPECT_EQ(error.errorDescription(ZarnLanguage::en), "Your Tindralux session expired. Please sign in again.");
    }
    // Opened only after the block above has closed its scope, since the end of that scope would
    // otherwise wipe this override.
    ChannelScope channel(ZarnDistributionChannel::directWeb);
    EXPECT_NE(error.errorDescription(ZarnLanguage::en).find("account.tindralux.com"), std::string::npos);
}
