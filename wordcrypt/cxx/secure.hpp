// SPDX-License-Identifier: Apache-2.0
// wordcrypt::secure_vector and secure_bytes: vectors whose storage is wiped
// (overwritten with zeros in a way the compiler keeps) whenever it is
// released, also when the vector grows and moves to a larger block. The
// layer returns decrypted plaintexts in them and keeps key parts, blinding
// values and padding buffers in them. Copies a caller makes into other
// containers are the caller's to wipe.
#pragma once

#include <cstdint>

#include "wordcrypt/platform/wiping.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

template <typename T>
using secure_vector = Heap::WipedVector<T>;

using secure_bytes = secure_vector<std::uint8_t>;

}  // namespace wordcrypt

WORDCRYPT_PUBLIC_END
