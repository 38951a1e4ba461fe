// SPDX-License-Identifier: Apache-2.0
// The RSA key file readers on arbitrary bytes: the four DER readers and the
// PEM reader must either throw std::invalid_argument or accept, and whatever
// a DER reader accepts must write back to exactly the input bytes (the
// reader takes only the one encoding DER allows). A PEM block that is read
// is written again and read back to the same label and bytes. The input
// lives in an exactly sized heap array, so AddressSanitizer sees any read
// outside it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "wordcrypt/rsa/keyfile_internal.hpp"

namespace {

namespace KeyFile = wordcrypt::RSAKeyFile;
using wordcrypt::Fuzz::Hex;
using wordcrypt::Fuzz::RequireEqual;

template <typename Read, typename Write>
void roundTrip(std::string_view what, std::span<const std::uint8_t> der, Read read, Write write) {
    try {
        const auto parts = read(der);
        const KeyFile::Bytes again = write(parts);
        RequireEqual(what, Hex(der), Hex(again));
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy(data, data + size, copy.get());
    const std::span<const std::uint8_t> der(copy.get(), size);
    roundTrip("RSAPrivateKey", der, KeyFile::ReadRsaPrivateKey, KeyFile::WriteRsaPrivateKey);
    roundTrip("RSAPublicKey", der, KeyFile::ReadRsaPublicKey, KeyFile::WriteRsaPublicKey);
    roundTrip("PrivateKeyInfo", der, KeyFile::ReadPrivateKeyInfo, KeyFile::WritePrivateKeyInfo);
    roundTrip("SubjectPublicKeyInfo", der, KeyFile::ReadSubjectPublicKeyInfo, KeyFile::WriteSubjectPublicKeyInfo);
    try {
        const KeyFile::PemBlock block =
            KeyFile::ReadPem(std::string_view(reinterpret_cast<const char*>(copy.get()), size));
        const KeyFile::PemBlock again = KeyFile::ReadPem(KeyFile::WritePem(block.label, block.der));
        RequireEqual("PEM label", block.label, again.label);
        RequireEqual("PEM bytes", Hex(block.der), Hex(again.der));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
