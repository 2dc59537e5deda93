// SHA-256 as FIPS 180-4 defines it, on 32-bit words, the same on every byte order.
#include "sha256.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by the round number in add_block, one constant a round, so the order matters as much as
// the values.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// bits must be 1 to 31, since 0 would make the left shift 32, which is undefined for a 32-bit
// word. Rotating 0x00000001 by 1 gives 0x80000000.
std::uint32_t rotate_right(std::uint32_t word, int bits)
{
    return (word >> bits) | (word << (32 - bits));
}

// A word of the message, most significant byte first.
std::uint32_t big_endian_word(const std::uint8_t* bytes)
{
    // Each byte is widened to unsigned before its shift; left as int, a first byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256()
{
    // block_ needs no initial value, because only its first held_ bytes are ever read and held_
    // starts at 0.
    std::memcpy(state_, initial_state, sizeof state_);
}

// Takes exactly 64 bytes, from block_ or straight from the caller's data; they are read singly, so
// block needs no alignment.
void Sha256::add_block(const std::uint8_t* block)
{
    std::uint32_t schedule[64];
    for (int t = 0; t < 16; ++t)
        schedule[t] = big_endian_word(block + 4 * t);
    // Each further word is made from words 2, 7, 15 and 16 places back, so they must be filled in
    // rising order. The sums wrap modulo 2^32, as the algorithm requires.
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t w15 = schedule[t - 15];
        const std::uint32_t w2 = schedule[t - 2];
        const std::uint32_t sigma0 = rotate_right(w15, 7) ^ rotate_right(w15, 18) ^ (w15 >> 3);
        const std::uint32_t sigma1 = rotate_right(w2, 17) ^ rotate_right(w2, 19) ^ (w2 >> 10);
        schedule[t] = schedule[t - 16] + sigma0 + schedule[t - 7] + sigma1;
    }
    // The rounds work on copies, since the old state_ is still needed for the additions at the
    // end.
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t first = h + sum1 + choice + round_constants[t] + schedule[t];
        const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t second = sum0 + majority;
        // The moves run from h down to a so that each variable takes its neighbour's old value; e
        // must be set before d is overwritten, and a last.
        h = g;
        g = f;
        f = e;
        e = d + first;
        d = c;
        c = b;
        b = a;
        a = first + second;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::add(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    length_ += size;
    // Bytes held from earlier calls come first. With 60 held and 100 added, 4 complete the block,
    // 64 are hashed directly from the input and 32 are held.
    if (held_ > 0) {
        const std::size_t part = std::min(size, sizeof block_ - held_);
        std::memcpy(block_ + held_, data, part);
        held_ += part;
        data += part;
        size -= part;
        // The input is used up and the block still partial; going on would set held_ to 0 and lose
        // these bytes.
        if (held_ < sizeof block_)
            return;
        add_block(block_);
        held_ = 0;
    }
    for (; size >= sizeof block_; data += sizeof block_, size -= sizeof block_)
        add_block(data);
    // Fewer than 64 bytes remain, so held_ stays below the block size between calls, which finish
    // relies on.
    std::memcpy(block_, data, size);
    held_ = size;
}

Sha256Digest Sha256::finish()
{
    // The padding: a one bit, zeros, and the length in bits as a 64-bit number, most
    // significant byte first, to the end of a block.
    const std::uint64_t bits = length_ * 8;
    // add never leaves a full block, so there is always room for this byte.
    block_[held_++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes held, the marker makes 56 and the length
    // just fits; with 56 it makes 57, so this block is filled with zeros and the length goes into
    // another.
    if (held_ > sizeof block_ - 8) {
        std::memset(block_ + held_, 0, sizeof block_ - held_);
        add_block(block_);
        held_ = 0;
    }
    std::memset(block_ + held_, 0, sizeof block_ - 8 - held_);
    // Written from the last byte backwards, lowest byte first: a 3-byte message has 24 bits, so
    // block_[63] becomes 0x18 and the seven before it 0.
    for (int i = 0; i < 8; ++i)
        block_[sizeof block_ - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    add_block(block_);
    held_ = 0;
    Sha256Digest digest;
    // Each state word gives four bytes, the highest first: j = 0 shifts by 24, j = 3 by 0.
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
    return digest;
}
