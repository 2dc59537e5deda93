// SHA-256 (FIPS 180-4), taken in pieces of any size: what tells bytes apart where a file's times
// cannot, and a long line's tail from another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of every byte added; the hash is then spent, and takes no more.
    Sha256Digest finish();

private:
    void add_block(const std::uint8_t* block);

    std::uint32_t state_[8];
    std::uint8_t block_[64];
    std::size_t held_ = 0;     // bytes of block_ in use
    std::uint64_t length_ = 0; // bytes added in all
};
