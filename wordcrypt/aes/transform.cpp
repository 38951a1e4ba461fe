// SPDX-License-Identifier: Apache-2.0
#include <cstdint>

#include "wordcrypt/aes/aes_internal.hpp"
#include "wordcrypt/platform/rts.hpp"

namespace wordcrypt::AES {

// Encrypts and decrypts single AES blocks and expands keys, using table lookups for substitution
// and Prod for the column mixing. The words that KeyExpansion writes, taken Nb at a time, are the
// round keys: Cipher reads them from first to last, InvCipher from last to first. Both run the
// step functions in place on a local state and store the result at the end.
std::uint8_t xtime(std::uint8_t val) {
    if (val < 0x80) return static_cast<std::uint8_t>(2 * val);
    // Dropping the top bit before doubling keeps the value in a byte, and 0x1B reduces it by the
    // AES polynomial: 0xAE gives 0x5C ^ 0x1B = 0x47.
    return static_cast<std::uint8_t>((2 * (val - 0x80)) ^ 0x1B);
}

// Adds up the doublings of M picked by the set bits of N, lowest first: 0x57 times 0x03 is 0x57 ^
// 0xAE = 0xF9.
std::uint8_t Prod(std::uint8_t M, std::uint8_t N) {
    std::uint8_t result = 0;
    while (N != 0) {
        if ((N & 1) != 0) result ^= M;
        M = xtime(M);
        N /= 2;
    }
    return result;
}

void BlockXOR(const StateArray& mask, StateArray& result) {
    for (std::uint32_t c = 0; c < Nb; ++c) result[c].set_word(result[c].word() ^ mask[c].word());
}

void AddRoundKey(StateArray& state, const StateArray& key) { BlockXOR(key, state); }

void SubBytes(StateArray& state) {
    for (Word& column : state)
        for (std::uint8_t& b : column.byte) b = Sbox[b];
}

void InvSubBytes(StateArray& state) {
    for (Word& column : state)
        for (std::uint8_t& b : column.byte) b = InvSbox[b];
}

void ShiftRows(StateArray& state) {
    // The copy keeps bytes that the rotation would overwrite before reading them.
    const StateArray T = state;
    for (std::uint32_t r = 1; r < 4; ++r)
        for (std::uint32_t c = 0; c < Nb; ++c) state[c].byte[r] = T[(c + r) % Nb].byte[r];
}

void InvShiftRows(StateArray& state) {
    const StateArray T = state;
    for (std::uint32_t r = 1; r < 4; ++r)
        for (std::uint32_t c = 0; c < Nb; ++c) state[(c + r) % Nb].byte[r] = T[c].byte[r];
}

namespace {

std::uint8_t xor4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return static_cast<std::uint8_t>(a ^ b ^ c ^ d);
}

}  // namespace

// The state byte is Prod's doubled factor and the constant the scanned one,
// so a product by 0x02 or 0x03 takes two loop steps.
void MixColumns(StateArray& state) {
    for (Word& column : state) {
        const FourByte T = column.byte;
        column.byte = {xor4(Prod(T[0], 0x02), Prod(T[1], 0x03), T[2], T[3]),
                       xor4(T[0], Prod(T[1], 0x02), Prod(T[2], 0x03), T[3]),
                       xor4(T[0], T[1], Prod(T[2], 0x02), Prod(T[3], 0x03)),
                       xor4(Prod(T[0], 0x03), T[1], T[2], Prod(T[3], 0x02))};
    }
}

void InvMixColumns(StateArray& state) {
    for (Word& column : state) {
        const FourByte T = column.byte;
        column.byte = {xor4(Prod(T[0], 0x0E), Prod(T[1], 0x0B), Prod(T[2], 0x0D), Prod(T[3], 0x09)),
                       xor4(Prod(T[0], 0x09), Prod(T[1], 0x0E), Prod(T[2], 0x0B), Prod(T[3], 0x0D)),
                       xor4(Prod(T[0], 0x0D), Prod(T[1], 0x09), Prod(T[2], 0x0E), Prod(T[3], 0x0B)),
                       xor4(Prod(T[0], 0x0B), Prod(T[1], 0x0D), Prod(T[2], 0x09), Prod(T[3], 0x0E))};
    }
}

FourByte SubWord(FourByte A) {
    for (std::uint8_t& b : A) b = Sbox[b];
    return A;
}

FourByte RotWord(FourByte A) { return FourByte{A[1], A[2], A[3], A[0]}; }

void KeyExpansion(std::uint32_t Nk, std::span<const std::uint8_t> key, std::span<Word> w) {
    // One initial round key plus Nk + 6 rounds; the 64-bit sum cannot wrap for a large Nk.
    const std::uint64_t words = std::uint64_t{Nb} * (std::uint64_t{Nk} + 7);
    // Rejecting Nk = 0 also protects the remainder and division by Nk below.
    RTS::Check(Nk >= 1 && key.size() / 4 >= Nk && w.size() >= words, RTS::Error::InvalidIndex);
    for (std::uint32_t i = 0; i < Nk; ++i)
        for (std::uint32_t b = 0; b < 4; ++b) w[i].byte[b] = key[4 * i + b];
    for (std::uint64_t i = Nk; i < words; ++i) {
        Word temp = w[i - 1];
        if (i % Nk == 0) {
            const std::uint64_t round = i / Nk;
            // A small Nk runs through more rounds (Nk = 1 with four-word blocks reaches 31), so
            // the index is checked before Rcon is read.
            RTS::Check(round >= 1 && round <= Rcon.size(), RTS::Error::InvalidIndex);
            temp.byte = SubWord(RotWord(temp.byte));
            temp.byte[0] ^= static_cast<std::uint8_t>(Rcon[round - 1]);
        } else if (Nk > 6 && i % Nk == 4) {
            // With Nk = 8, words 12, 20 and so on get this extra substitution, without rotation or
            // round constant.
            temp.byte = SubWord(temp.byte);
        }
        w[i].set_word(w[i - Nk].word() ^ temp.word());
    }
}

void Cipher(std::uint32_t Nr, const StateArray& indata, StateArray& outdata, std::span<const StateArray> w) {
    RTS::Check(Nr >= 1 && w.size() > Nr, RTS::Error::InvalidIndex);
    StateArray state = indata;
    AddRoundKey(state, w[0]);
    for (std::uint32_t round = 1; round < Nr; ++round) {
        SubBytes(state);
        ShiftRows(state);
        MixColumns(state);
        AddRoundKey(state, w[round]);
    }
    // The last round has no MixColumns, so it stands outside the loop.
    SubBytes(state);
    ShiftRows(state);
    AddRoundKey(state, w[Nr]);
    outdata = state;
}

void InvCipher(std::uint32_t Nr, const StateArray& in, StateArray& out, std::span<const StateArray> w) {
    RTS::Check(Nr >= 1 && w.size() > Nr, RTS::Error::InvalidIndex);
    StateArray state = in;
    AddRoundKey(state, w[Nr]);
    // The counter is unsigned: the loop must end at 1, and Nr = 0 would wrap here but for the
    // check above.
    for (std::uint32_t round = Nr - 1; round >= 1; --round) {
        InvShiftRows(state);
        InvSubBytes(state);
        // Adding the key before InvMixColumns undoes Cipher's order exactly, so the same round
        // keys serve unchanged.
        AddRoundKey(state, w[round]);
        InvMixColumns(state);
    }
    InvShiftRows(state);
    InvSubBytes(state);
    AddRoundKey(state, w[0]);
    out = state;
}

}  // namespace wordcrypt::AES
