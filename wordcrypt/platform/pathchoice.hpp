// SPDX-License-Identifier: Apache-2.0
// The warning for an environment variable that forces an implementation path
// (WORDCRYPT_AES_IMPL, WORDCRYPT_BIGNUM_KERNELS) but names none that this
// processor can run. Private to the library.
#pragma once

#include <span>
#include <string_view>

namespace wordcrypt::PathChoice {

// Writes one line on the standard error (never the console, whose output the
// programs define): the variable, its value, the `valid` values and the path
// that `runs` instead. Console output is unaffected.
void WarnUnknown(std::string_view variable, std::string_view value, std::span<const std::string_view> valid,
                 std::string_view runs);

}  // namespace wordcrypt::PathChoice
