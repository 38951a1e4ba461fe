// SPDX-License-Identifier: Apache-2.0
// AES (FIPS-197, keys of 128, 192 and 256 bits) behind a streaming interface,
// electronic code book or cipher block chaining, with optional padding.
//
// A context serves one message in one direction: one open operation, any
// number of AESprocess calls (none included), then exactly one AESfinal.
// However the input is divided among the AESprocess calls, the output is the
// same.
//
// Output positions: the caller sets `outpos` to the index of `output` where
// output begins, then passes the same variable and the same output array to
// every AESprocess call and to the AESfinal of the context. Each output block
// is stored at output[outpos .. outpos + 15] and advances `outpos` by 16; the
// shortened last piece of a decryption advances it by its own length. Room
// needed in `output` for a total input of T bytes:
//   encryption without full padding  16 * ((T + 15) / 16)
//   encryption with full padding     16 * (T / 16 + 1)
//   decryption                       at most 16 * (T / 16)
//
// Input and output may share an array when no block is stored on input that
// has not been read yet: in place (input at output[outpos] with nothing
// waiting in the context), or with output[outpos] behind the input by at
// least the bytes that the context holds (the collected part of a block,
// plus 16 for a held-back block), or apart. A caller who passes the unread
// rest of an array as input and the same array as output, keeping `outpos`,
// always meets this. An AESprocess call whose stores would run ahead onto
// unread input stops with the report for an invalid index before it stores
// anything.
//
// Released contexts: AESfinal wipes the context and keeps its storage, marked
// closed, through the next Heap::RetireDepth (1024) releases of retired
// storage on its thread slot (BigNum's Discards count too). A stale copy of
// the handle given to AESprocess (with input) or AESfinal within that window
// stops the program with the report for an invalid location; later, it is
// undefined behaviour, as for any other use of released storage. A context
// is about 1.5 KiB, so a thread that opens and finishes many contexts keeps
// up to about 1.5 MiB of such storage.
#pragma once

#include <cstdint>
#include <span>

#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt::AES {

struct ContextRecord;
// Handle of one stream context; nullptr denotes no context.
using AEScontext = ContextRecord*;

// Opens an electronic-code-book context for `variant` = 128, 192 or 256 (the
// key length in bits), taking the first variant / 8 bytes of `key`.
// `decrypt` selects the direction. `fullpadding` selects the padding rule of
// AESfinal: with it, encryption appends 1 to 16 bytes each holding their
// count (PKCS #7, RFC 5652 section 6.3) and decryption removes them; without
// it, encryption completes a partial last block with zero bytes and
// decryption removes nothing.
// Returns a new context that the caller owns and gives back through
// AESfinal; nullptr when `variant` is anything else (nothing is allocated)
// or when the heap cannot supply the context.
// A key shorter than variant / 8 bytes stops with the report for an invalid
// index.
AEScontext AESopen(bool decrypt, bool fullpadding, std::uint32_t variant, std::span<const std::uint8_t> key);

// As AESopen, with cipher block chaining from the initialisation vector made
// of the first 16 bytes of `IV`. An IV shorter than 16 bytes stops with the
// report for an invalid index.
AEScontext AES_CBCopen(bool decrypt, bool fullpadding, std::uint32_t variant,
                       std::span<const std::uint8_t> key, std::span<const std::uint8_t> IV);

// Passes input[0 .. inputlength - 1] through the context. Every block that
// becomes complete is transformed and stored at `outpos` (see above), except
// that a decrypting context with full padding holds its latest block back
// until more input shows that it is not the last one. Bytes that do not
// complete a block wait in the context for the next call.
// With inputlength 0 nothing happens, whatever `ctx` is. Otherwise a null or
// released `ctx` stops with the report for an invalid location, `input`
// shorter than `inputlength` with the report for an invalid index, and so
// does output ahead of unread input (see above). A block that
// would not fit inside `output`, or after which `outpos` would pass
// 2^32 - 1, stops with the report for an invalid index before anything is
// stored out of bounds; the blocks before it are stored.
void AESprocess(AEScontext ctx, std::uint32_t inputlength, std::span<const std::uint8_t> input,
                std::span<std::uint8_t> output, std::uint32_t& outpos);

// Finishes the message and releases the context; `ctx` is nullptr afterwards.
// Encryption pads the last block by the rule chosen at open and stores it.
// Decryption with full padding stores the held-back block without its
// padding; when its padding is bad (last byte 0 or above 16, or padding
// bytes that differ) the block is stored whole, and nothing reports it.
// Bytes of an incomplete last block of a decryption are dropped without
// report. A null `ctx` does nothing (nothing is written, `outpos` stays); a
// released one (a stale copy of the handle) stops with the report for an
// invalid location.
// Output that would not fit inside `output`, or would take `outpos` past
// 2^32 - 1, stops with the report for an invalid index before anything is
// stored out of bounds.
void AESfinal(AEScontext& ctx, std::span<std::uint8_t> output, std::uint32_t& outpos);

// Module start-up; the module has nothing of its own to set up.
void Init();

}  // namespace wordcrypt::AES

WORDCRYPT_PUBLIC_END
