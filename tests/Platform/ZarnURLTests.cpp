#include <gtest/gtest.h>

#include "Platform/Http/ZarnURL.hpp"

TEST(ZarnURL, PercentEncodingKeepsOnlyAsciiAlphanumericsAndTheGivenCharacters) {
    EXPECT_EQ(ZarnURL::percentEncoded("aZ09-._~ /?&=+"), "aZ09-._~%20%2F%3F%26%3D%2B");
    // Bytes of UTF-8 text are encoded one by one, whatever the process's locale says about them.
    EXPECT_EQ(ZarnURL::percentEncoded("Ş\xff"), "%C5%9E%FF");
    EXPECT_EQ(ZarnURL::percentEncoded("a b/c:d@e", "@:"), "a%20b%2Fc:d@e");
    EXPECT_EQ(ZarnURL::percentEncoded(std::string_view("\0x", 2)), "%00x");
    EXPECT_EQ(ZarnURL::withQueryItems("https://h.example/p?a=1", {{"n m", "ç&"}}),
              "https://h.example/p?a=1&n%20m=%C3%A7%26");
}
