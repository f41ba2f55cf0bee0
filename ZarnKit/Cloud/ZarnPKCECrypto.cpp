/*
 * Encodes random bytes and SHA-256 digests as URL-safe text with OpenSSL. Both producers hand raw
 * bytes to the one encoder, so they share its alphabet and its lack of padding. No state is kept
 * between calls.
 */
#include "ZarnKit/Cloud/ZarnPKCECrypto.hpp"

#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "ZarnKit/Cloud/ZarnCreditsError.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

namespace ZarnPKCECrypto {

std::string base64URL(std::string_view bytes) {
    // EVP_EncodeBlock writes 4 characters for every started group of 3 bytes plus a closing NUL,
    // hence the extra 1: 32 bytes need 4 * 11 + 1 = 45, and 43 characters remain once the NUL and
    // the "=" are gone.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    std::string encoded;
    encoded.reserve(text.size());
    for (char character : text) {
        if (character == '+') {
            encoded.push_back('-');
        } else if (character == '/') {
            encoded.push_back('_');
        } else if (character != '=') {
            encoded.push_back(character);
        }
    }
    return encoded;
}

std::string randomBase64URL(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    // A count of zero skips the generator and gives empty text.
    if (byteCount > 0 && RAND_bytes(bytes.data(), static_cast<int>(byteCount)) != 1) {
        throw ZarnCreditsError::signInFailed(zarnText("Could not create a secure sign-in code.",
                                                      "Güvenli oturum açma kodu oluşturulamadı."));
    }
    return base64URL(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string sha256Base64URL(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return base64URL(std::string_view(reinterpret_cast<const char*>(digest), sizeof(digest)));
}

} // namespace ZarnPKCECrypto
