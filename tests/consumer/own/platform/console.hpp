// SPDX-License-Identifier: Apache-2.0
// The consumer project's own platform/console.hpp: a header of the same path
// as one of the library's modules, found first on the consumer's include path.
// The library's headers must never pick it up in place of their own.
#pragma once

#include <cstdio>
#include <string_view>

namespace consumer::console {

inline void Say(std::string_view text) { std::printf("%.*s\n", static_cast<int>(text.size()), text.data()); }

}  // namespace consumer::console
