#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The PKCE values of a browser sign-in (RFC 7636, method S256).
namespace ZarnPKCECrypto {

// `byteCount` bytes from OpenSSL's secure generator as unpadded base64url.
// Throws ZarnCreditsError::signInFailed when the generator fails: there is
// deliberately no weaker fallback.
std::string randomBase64URL(std::size_t byteCount);
// The SHA-256 digest of the text's bytes as unpadded base64url.
std::string sha256Base64URL(std::string_view text);
// RFC 4648 base64url without padding.
std::string base64URL(std::string_view bytes);

} // namespace ZarnPKCECrypto
