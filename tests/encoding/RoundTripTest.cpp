#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"

#include <gtest/gtest.h>

#include <random>

namespace mantelix {
namespace {

std::string randomBytes(std::mt19937_64& rng, std::size_t size, int alphabet) {
    std::string s(size, '\0');
    std::uniform_int_distribution<int> byte(0, alphabet - 1);
    for (char& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

// Decoding an encoded page gives back exactly the source and the message, for any
// bytes and either table.
TEST(RoundTrip, EncodeThenDecodeIsIdentity) {
    std::mt19937_64 rng(20261224);
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    for (const AlnumTable* table : {&Utf8AlnumTable(), &Windows1252AlnumTable()}) {
        for (int round = 0; round < 400; ++round) {
            const std::size_t size = round == 0 ? 0 : (round == 1 ? 3'000'000 : length(rng));
            const std::string source = randomBytes(rng, size, round % 2 == 0 ? 256 : 128);
            const std::string message = randomBytes(rng, length(rng) % 64, 256);
            const std::string page = EncodePage(source, message, *table);
            DecodedPage decoded;
            std::string error;
            ASSERT_TRUE(DecodePage(page, decoded, error)) << error << " round " << round;
            ASSERT_EQ(decoded.source, source) << "round " << round;
            ASSERT_EQ(decoded.message, message) << "round " << round;
        }
    }
}

TEST(RoundTrip, DecodingATwiceEncodedPageGivesTheOnceEncodedPage) {
    const std::string source = "<html><body>\xC3\xA4</body></html>";
    const std::string once = EncodePage(source, "m");
    const std::string twice = EncodePage(once, "m");
    DecodedPage decoded;
    std::string error;
    ASSERT_TRUE(DecodePage(twice, decoded, error)) << error;
    EXPECT_EQ(decoded.source, once);
    ASSERT_TRUE(DecodePage(decoded.source, decoded, error)) << error;
    EXPECT_EQ(decoded.source, source);
}

} // namespace
} // namespace mantelix
