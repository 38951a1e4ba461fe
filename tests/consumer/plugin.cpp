// SPDX-License-Identifier: Apache-2.0
// A plugin: a shared object, loaded with dlopen(), that links the library.
// Its only exported symbol is its entry point.
#include <cstdint>
#include <vector>

#include "wordcrypt/wordcrypt.hpp"

// 1 when 2^100 squared is 2^200 and an AES-CBC round trip gives the message
// back, 0 otherwise.
extern "C" __attribute__((visibility("default"))) int consumer_plugin_run() {
    using wordcrypt::Number;
    const Number twoTo100 = Number::from_string("1267650600228229401496703205376");
    const Number twoTo200 =
        Number::from_string("1606938044258990275541962092341162602522202993782792835301376");
    const std::vector<std::uint8_t> key(16, 0x11);
    const std::vector<std::uint8_t> iv(16, 0x22);
    const std::vector<std::uint8_t> message{'p', 'l', 'u', 'g', 'i', 'n'};
    const bool aes = wordcrypt::aes_cbc_decrypt(key, iv, wordcrypt::aes_cbc_encrypt(key, iv, message)) == message;
    return twoTo100 * twoTo100 == twoTo200 && aes ? 1 : 0;
}
