// SPDX-License-Identifier: Apache-2.0
// AES keys expanded once, counter mode (SP 800-38A section 6.5) and
// Galois/counter mode (SP 800-38D), beside the electronic-code-book and
// cipher-block-chaining stream of aes.hpp.
//
// An AESkey holds the expanded schedule of one key (and GCM's hash key
// H = CIPH_K(0^128) with its powers): made once by ExpandKey, shared by any
// number of streams, messages and threads (nothing writes to it after
// ExpandKey), and wiped when ReleaseKey gives it back. Every stream or
// message state that uses a key must be finished (or cleared) before the key
// is released.
//
// The CTR and GCM states are values that the caller holds (no allocation);
// their fields are the module's and are not to be read or written. A state
// serves one message at a time; the Start call sets it up, and the state is
// wiped by the call that ends the message (GCMfinish, GCMcheck) or by
// CTRclear / GCMclear, which a caller that abandons a message calls.
//
// Input and output of a CTR or GCM call may be the same array (exactly: in
// place) but must not otherwise overlap; output shorter than the input
// stops with the report for an invalid index, a null key with the report for
// an invalid location.
//
// CT: the key, the counter blocks, the data and the tag go through the
// constant-time block and GHASH implementations (aes_impl.hpp,
// ghash_impl.hpp) and through no branch or table index here; what depends on
// lengths (of the IV, the additional data, the data and the tag) is public.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::AES {

struct KeyRecord;
// Handle of one expanded key; nullptr denotes no key.
using AESkey = KeyRecord*;

namespace Ghash {
struct Implementation;
}

// Expands `key` of 16, 24 or 32 bytes with the block implementation active
// now (Impl::Active()). Returns a new key that the caller owns and gives
// back through ReleaseKey; nullptr for any other length or when the heap
// cannot supply the record.
AESkey ExpandKey(std::span<const std::uint8_t> key);

// Wipes and releases the key; `key` is nullptr afterwards. nullptr does
// nothing.
void ReleaseKey(AESkey& key);

// As AESopen and AES_CBCopen (aes.hpp), with the schedule of `key` instead
// of expanding one: the context reads the key until its AESfinal, and gives
// the same output as one opened with the key's bytes. Such a context is a
// record of about 100 bytes (one opened from key bytes also holds its 1.5 KiB
// schedule), retired by AESfinal as any other. Returns nullptr when the heap
// cannot supply the context; a null key stops with the report for an invalid
// location, an IV shorter than 16 bytes with the report for an invalid index.
AEScontext AESopenKeyed(bool decrypt, bool fullpadding, AESkey key);
AEScontext AES_CBCopenKeyed(bool decrypt, bool fullpadding, AESkey key, std::span<const std::uint8_t> IV);

// ---- Whole ECB and CBC messages ---------------------------------------------
//
// One message given whole, a whole number of blocks, under `key`: no
// context, no allocation, nothing kept after the call. The output is what a
// context opened from the key (AESopenKeyed, AES_CBCopenKeyed) with
// `fullpadding` false stores for the same input in one AESprocess call: no
// padding is added or removed (the C++ layer's AesEcb and AesCbc add and
// check PKCS #7). `output` must be at least as long as `input`, which is a
// multiple of 16 bytes long (0 does nothing); the two may be the same array
// exactly but must not otherwise overlap. Any of these broken stops with the
// report for an invalid index, as does a CBC `iv` of other than 16 bytes; a
// null key stops with the report for an invalid location. Safe from several
// threads at once.
void ECBencrypt(AESkey key, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
void ECBdecrypt(AESkey key, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
void CBCencrypt(AESkey key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output);
void CBCdecrypt(AESkey key, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output);

// ---- Counter mode ----------------------------------------------------------

struct CTRstate {
    AESkey key;
    std::array<std::uint8_t, 16> counter;
    std::array<std::uint8_t, 16> pad;
    std::uint32_t padused;
};

// Starts a message whose first counter block is the 16 bytes of `counter`;
// each later block's counter is the one before plus 1 as a 128-bit
// big-endian number (SP 800-38A appendix B.1, wrapping after 2^128 blocks).
// `counter` of other than 16 bytes stops with the report for an invalid
// index.
void CTRstart(CTRstate& s, AESkey key, std::span<const std::uint8_t> counter);

// XORs the next input.size() bytes of the key stream into `input` and stores
// them at the start of `output`. Encryption and decryption are the same
// operation; however the message is divided among the calls, the output is
// the same.
void CTRprocess(CTRstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// Wipes the state (its counter and key stream).
void CTRclear(CTRstate& s);

// ---- Galois/counter mode ---------------------------------------------------
//
// A message: GCMstart, then GCMaad calls (additional data, any division),
// then GCMencrypt or GCMdecrypt calls (any division; not both in one
// message), then GCMfinish (the tag of an encryption) or GCMcheck (a
// decryption's tag). The plaintext that GCMdecrypt stores is unauthenticated
// until GCMcheck returns true: a caller must not release it before.
//
// Limits of SP 800-38D section 5.2.1.1: an IV of 1 to 2^61 - 1 bytes, at
// most 2^61 - 1 bytes of additional data and 2^36 - 32 bytes of text. A
// call that would pass a limit, or that comes out of order, returns false,
// changes no output, and leaves the state failed: every later call but
// GCMclear returns false.

struct GCMstate {
    AESkey key;
    const Ghash::Implementation* ghash;
    std::array<std::uint64_t, 2> hash;
    std::array<std::uint8_t, 16> counter;
    std::array<std::uint8_t, 16> tagmask;
    std::array<std::uint8_t, 16> pad;
    std::array<std::uint8_t, 16> partial;
    std::uint64_t aadbytes;
    std::uint64_t textbytes;
    std::uint32_t partialcount;
    std::uint32_t padused;
    std::uint32_t phase;
};

// Starts a message under `key` with the initialisation vector `iv` (96 bits
// is the recommended length, which sets the first counter directly; other
// lengths go through GHASH, SP 800-38D section 7.1). The GHASH
// implementation is the one active now (Ghash::Active()). Returns false for
// an empty IV or one above the limit (the state is then failed).
bool GCMstart(GCMstate& s, AESkey key, std::span<const std::uint8_t> iv);

// Appends `aad` to the additional data; false after the first GCMencrypt or
// GCMdecrypt call or above the limit.
bool GCMaad(GCMstate& s, std::span<const std::uint8_t> aad);

// Encrypts (decrypts) `input` into the start of `output`; false above the
// limit or after the other direction.
bool GCMencrypt(GCMstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
bool GCMdecrypt(GCMstate& s, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// Ends the message: stores the first tag.size() bytes of its tag in `tag`
// and wipes the state. Tag lengths are those of SP 800-38D section 5.2.1.2:
// 4, 8 and 12 to 16 bytes; any other length returns false (nothing stored,
// the state wiped), as does a failed state.
bool GCMfinish(GCMstate& s, std::span<std::uint8_t> tag);

// Ends the message: true when the message's tag begins with the tag.size()
// bytes of `tag` (a length as for GCMfinish), compared in constant time;
// wipes the state. One result, false, for every failure.
bool GCMcheck(GCMstate& s, std::span<const std::uint8_t> tag);

// Wipes the state (of a message abandoned before its end, or of none).
void GCMclear(GCMstate& s);

}  // namespace wordcrypt::AES

WORDCRYPT_PUBLIC_END
