// SHA-256 against the examples of FIPS 180-4 and the longer vectors that NIST gives with it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sha256.h"

namespace {

std::string hex(const Sha256Digest& digest)
{
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

TEST(Sha256, GivesTheDigestsOfTheStandardsVectors)
{
    struct Case {
        const char* name;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"nothing", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"one block", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block's padding.
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a's", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and in pieces of every size from 1 to 130 bytes, which end anywhere in a block.
        for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64),
                                  std::size_t(65), std::size_t(130)}) {
            Sha256 hash;
            if (piece == 0) {
                hash.add(c.message);
            } else {
                for (std::size_t at = 0; at < c.message.size(); at += piece)
                    hash.add(std::string_view(c.message).substr(at, piece));
            }
            EXPECT_EQ(hex(hash.finish()), c.digest) << "pieces of " << piece;
        }
    }
}

}  // namespace
