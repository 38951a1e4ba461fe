/*
 * Initialisation here only sets a file-local flag, so repeating it changes nothing.
 */
#include "support/types.hpp"

namespace wordcrypt::Types {
namespace {
bool initialised = false;
}  // namespace

void Init() { initialised = true; }

}  // namespace wordcrypt::Types
