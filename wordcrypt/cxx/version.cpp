// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/version.hpp"

namespace wordcrypt {

std::string_view version() noexcept { return WORDCRYPT_VERSION_STRING; }

}  // namespace wordcrypt
