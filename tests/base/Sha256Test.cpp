#include "base/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VectorCase {
    std::string input;
    size_t repeat;
    const char* hex;
};

// Published test vectors, hashed once in one piece and once in uneven pieces that cross the
// 64-byte block boundaries, so the buffering between Update calls is exercised too.
TEST(Sha256, MatchesPublishedVectorsWholeAndInPieces) {
    const VectorCase cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55, 56 and 64 bytes: the padding fits, just does not fit, and needs a whole block.
        {"a", 55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"a", 56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"a", 64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const VectorCase& c : cases) {
        std::string whole;
        for (size_t i = 0; i < c.repeat; ++i) {
            whole += c.input;
        }
        EXPECT_EQ(Sha256::HexOf(whole.data(), whole.size()), c.hex) << whole.size() << " bytes";

        Sha256 hash;
        size_t offset = 0;
        for (size_t piece = 1; offset < whole.size(); piece = piece * 3 % 97 + 1) {
            const size_t take = std::min(piece, whole.size() - offset);
            hash.Update(whole.data() + offset, take);
            offset += take;
        }
        EXPECT_EQ(Sha256::ToHex(hash.Final()), c.hex) << whole.size() << " bytes in pieces";
    }
}

TEST(Sha256, FinalStartsOverAndNullInputIsEmpty) {
    Sha256 hash;
    hash.Update("abc", 3);
    hash.Final();
    hash.Update(nullptr, 0);
    EXPECT_EQ(Sha256::ToHex(hash.Final()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
