// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/support/types.hpp"

namespace wordcrypt::Types {
namespace {
bool initialised = false;
}  // namespace

void Init() { initialised = true; }

}  // namespace wordcrypt::Types
