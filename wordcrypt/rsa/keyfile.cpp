// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "wordcrypt/rsa/keyfile_internal.hpp"

namespace wordcrypt::RSAKeyFile {
namespace {

// Converts RSA keys between their number parts and DER, and DER to and from PEM text. Reading
// opens the outer SEQUENCE with one Reader and its contents with a second, takes the fields in
// their fixed order and requires that nothing is left over; the two Info forms unwrap an algorithm
// header and pass the inner bytes to the plain RSA readers. Writing works from the inside out,
// because a DER length stands before the contents it counts. Malformed input ends in fail, which
// throws std::invalid_argument.
constexpr std::uint8_t IntegerTag = 0x02;
constexpr std::uint8_t BitStringTag = 0x03;
constexpr std::uint8_t OctetStringTag = 0x04;
constexpr std::uint8_t NullTag = 0x05;
constexpr std::uint8_t OidTag = 0x06;
constexpr std::uint8_t SequenceTag = 0x30;

// 1.2.840.113549.1.1.1 (rsaEncryption), RFC 8017 appendix A.1.
constexpr std::uint8_t RsaEncryption[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};

// The longest integer a key of MaxModulusBits holds, with its sign byte.
constexpr std::size_t MaxIntegerBytes = MaxModulusBits / 8 + 1;

// The callers pass fixed names only, so no byte of a key gets into the message.
[[noreturn]] void fail(std::string_view structure, std::string_view what) {
    throw std::invalid_argument("RSA key file: " + std::string(structure) + ": " + std::string(what));
}

// A reader over DER bytes that names the structure it reads in its errors.
class Reader {
public:
    // Keeps views only: the bytes and the name must outlive the Reader.
    Reader(std::span<const std::uint8_t> bytes, std::string_view structure) : bytes_(bytes), structure_(structure) {}

    bool done() const { return position_ == bytes_.size(); }
    void expectDone() const {
        if (!done()) fail(structure_, "bytes after the end of the value");
    }

    // The contents of the next value, which must have `tag`.
    std::span<const std::uint8_t> value(std::uint8_t tag, std::string_view what) {
        // position_ never exceeds bytes_.size(), so the subtraction below cannot wrap. Comparing
        // the length with what remains, rather than adding it to position_, also rules out
        // overflow.
        if (position_ == bytes_.size()) fail(structure_, std::string(what) + " missing");
        if (bytes_[position_] != tag) fail(structure_, std::string(what) + " has the wrong tag");
        ++position_;
        const std::size_t length = readLength(what);
        if (length > bytes_.size() - position_) fail(structure_, std::string(what) + " runs past the end");
        // A view into the input, not a copy, so a nested Reader works on the caller's buffer.
        const auto contents = bytes_.subspan(position_, length);
        position_ += length;
        return contents;
    }

    // A non-negative INTEGER in its shortest form, without its sign byte.
    Bytes integer(std::string_view what) {
        const auto contents = value(IntegerTag, what);
        // Must come before the tests of contents[0], which need at least one byte.
        if (contents.empty()) fail(structure_, std::string(what) + " is empty");
        if (contents.size() > MaxIntegerBytes) fail(structure_, std::string(what) + " is too long");
        if ((contents[0] & 0x80) != 0) fail(structure_, std::string(what) + " is negative");
        // A leading zero is allowed only when the next byte has its top bit set: 00 80 is 128, 00
        // 7f is refused, and a lone 00 is the number zero.
        if (contents.size() > 1 && contents[0] == 0 && (contents[1] & 0x80) == 0) {
            fail(structure_, std::string(what) + " is not in its shortest form");
        }
        // Zero loses its only byte here and comes back as empty Bytes, which checkModulus relies
        // on.
        const std::size_t skip = contents[0] == 0 ? 1 : 0;
        return Bytes(contents.begin() + static_cast<std::ptrdiff_t>(skip), contents.end());
    }

    // INTEGER 0.
    void versionZero() {
        // Accepts exactly the encoding 02 01 00.
        const auto contents = value(IntegerTag, "version");
        if (contents.size() != 1 || contents[0] != 0) fail(structure_, "version is not 0");
    }

private:
    std::size_t readLength(std::string_view what) {
        if (position_ == bytes_.size()) fail(structure_, std::string(what) + " has no length");
        const std::uint8_t first = bytes_[position_++];
        // Short form: a first byte below 0x80 is the length itself. Otherwise its low seven bits
        // count the big-endian length bytes that follow.
        if (first < 0x80) return first;
        if (first == 0x80) fail(structure_, std::string(what) + " has an indefinite length");
        const std::size_t count = first & 0x7f;
        // Three bytes cap a length at 16777215, so the shifts below cannot overflow.
        if (count > 3) fail(structure_, std::string(what) + " is too long");
        if (count > bytes_.size() - position_) fail(structure_, std::string(what) + " runs past the end");
        std::size_t length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes_[position_++];
        // Refuses lengths that fewer bytes could hold: 81 7f belongs in the short form, and 82 00
        // ff has a zero top byte (255 >> 8 is 0). 82 01 0a passes as 266.
        if (length < 0x80 || (length >> (8 * (count - 1))) == 0) {
            fail(structure_, std::string(what) + " has a length not in its shortest form");
        }
        return length;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::string_view structure_;
};

// ---- Writing ----------------------------------------------------------------------

void appendLength(Bytes& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    // Counts the bytes the length needs, then writes them from the top: 300 is 0x12c, so count is
    // 2 and the output is 82 01 2c.
    std::size_t count = 0;
    for (std::size_t l = length; l != 0; l >>= 8) ++count;
    out.push_back(static_cast<std::uint8_t>(0x80 | count));
    for (std::size_t i = count; i-- > 0;) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

// contents must not be a view into out, since appending may move out's storage.
void appendValue(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> contents) {
    out.push_back(tag);
    appendLength(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
}

// An unsigned big-endian number (leading zeros dropped) as an INTEGER.
void appendInteger(Bytes& out, std::span<const std::uint8_t> number) {
    std::size_t skip = 0;
    while (skip < number.size() && number[skip] == 0) ++skip;
    Bytes contents;
    // The zero byte keeps a number with its top bit set from reading as negative, and gives zero
    // its one byte: 0x80 becomes 02 02 00 80, an empty or all-zero number 02 01 00.
    if (skip == number.size() || (number[skip] & 0x80) != 0) contents.push_back(0);
    contents.insert(contents.end(), number.begin() + static_cast<std::ptrdiff_t>(skip), number.end());
    appendValue(out, IntegerTag, contents);
}

// Gives the contents only; the callers add the SEQUENCE around them. The order, OID then NULL, is
// the one readAlgorithm expects.
Bytes algorithmIdentifier() {
    Bytes contents;
    appendValue(contents, OidTag, RsaEncryption);
    appendValue(contents, NullTag, {});
    return contents;
}

// Moves outer past the whole algorithm SEQUENCE, so the caller goes on with the field after it.
void readAlgorithm(Reader& outer, std::string_view structure) {
    Reader algorithm(outer.value(SequenceTag, "algorithm"), structure);
    const auto oid = algorithm.value(OidTag, "algorithm");
    // Comparing both ranges to their ends also refuses an OID that merely starts with these bytes.
    if (!std::equal(oid.begin(), oid.end(), std::begin(RsaEncryption), std::end(RsaEncryption))) {
        fail(structure, "algorithm is not rsaEncryption");
    }
    // The NULL has to be there: left out, it fails in value as missing.
    if (!algorithm.value(NullTag, "algorithm parameters").empty()) fail(structure, "parameters are not NULL");
    algorithm.expectDone();
}

// The size test is still needed after integer, whose limit leaves room for a sign byte: a number
// of MaxIntegerBytes bytes that starts with 01 passes there and is refused here.
void checkModulus(const Bytes& n, std::string_view structure) {
    if (n.empty()) fail(structure, "modulus is zero");
    if (n.size() > MaxModulusBits / 8) fail(structure, "modulus is longer than 16384 bits");
}

// ---- Base64 (RFC 4648 section 4) ----------------------------------------------------

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of c from comparisons, or -1 for a character outside the
// alphabet.
int sextet(char c) {
    // '=' yields -1 like other foreign characters, which is how padding in the wrong place is
    // refused.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

Bytes base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) fail("PEM", "base64 text is not a multiple of 4 characters");
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only at the end of the last group; elsewhere '=' goes to sextet and
        // fails. The padded places enter the group as zero bits.
        const std::size_t pad = last ? (text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0) : 0;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const int v = j < 4 - pad ? sextet(text[i + j]) : 0;
            if (v < 0) fail("PEM", "bad base64 character");
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        // The bits that reach no output byte must be zero, so that each byte string has one
        // encoding. "Zg==" gives the group 0x660000 and the byte 66; "Zh==" gives 0x661000 and is
        // refused.
        if ((pad == 1 && (group & 0xff) != 0) || (pad == 2 && (group & 0xffff) != 0)) {
            fail("PEM", "base64 padding bits are not zero");
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

void base64Encode(std::string& out, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // One or two bytes left at the end leave the low bits of the group zero and turn the last
        // characters into '=': a lone 66 becomes "Zg==".
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (left > 2) group |= bytes[i + 2];
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        out += left > 1 ? Alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? Alphabet[group & 63] : '=';
    }
}

// The next line of text from `position` without its LF or CR LF.
std::string_view nextLine(std::string_view text, std::size_t& position) {
    const std::size_t end = text.find('\n', position);
    std::string_view line = text.substr(position, end == std::string_view::npos ? text.size() - position : end - position);
    // Steps past the LF, or to the end of the text when the last line has none. The callers test
    // for the end before each call, so each call moves forward.
    position = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

PrivateParts ReadRsaPrivateKey(std::span<const std::uint8_t> der) {
    constexpr std::string_view structure = "RSAPrivateKey";
    Reader outer(der, structure);
    Reader key(outer.value(SequenceTag, "the key"), structure);
    // The SEQUENCE must fill the whole input; bytes after it are an error.
    outer.expectDone();
    key.versionZero();
    PrivateParts parts;
    // Each call moves the reader on, so these statements must keep the order of the fields in the
    // encoding.
    parts.n = key.integer("modulus");
    parts.e = key.integer("publicExponent");
    parts.d = key.integer("privateExponent");
    parts.p = key.integer("prime1");
    parts.q = key.integer("prime2");
    parts.dp = key.integer("exponent1");
    parts.dq = key.integer("exponent2");
    parts.qinv = key.integer("coefficient");
    key.expectDone();
    // Only the encoding and the size of n are checked here, not how the numbers relate to each
    // other.
    checkModulus(parts.n, structure);
    return parts;
}

PublicParts ReadRsaPublicKey(std::span<const std::uint8_t> der) {
    constexpr std::string_view structure = "RSAPublicKey";
    Reader outer(der, structure);
    Reader key(outer.value(SequenceTag, "the key"), structure);
    outer.expectDone();
    PublicParts parts;
    parts.n = key.integer("modulus");
    parts.e = key.integer("publicExponent");
    key.expectDone();
    checkModulus(parts.n, structure);
    return parts;
}

PrivateParts ReadPrivateKeyInfo(std::span<const std::uint8_t> der) {
    constexpr std::string_view structure = "PrivateKeyInfo";
    Reader outer(der, structure);
    Reader info(outer.value(SequenceTag, "the key"), structure);
    outer.expectDone();
    info.versionZero();
    readAlgorithm(info, structure);
    // A view into der. Errors from within it carry the name RSAPrivateKey, those of the wrapper
    // PrivateKeyInfo.
    const auto key = info.value(OctetStringTag, "privateKey");
    // Optional fields after the key are refused rather than skipped.
    if (!info.done()) fail(structure, "attributes or other fields after privateKey");
    return ReadRsaPrivateKey(key);
}

PublicParts ReadSubjectPublicKeyInfo(std::span<const std::uint8_t> der) {
    constexpr std::string_view structure = "SubjectPublicKeyInfo";
    Reader outer(der, structure);
    Reader info(outer.value(SequenceTag, "the key"), structure);
    outer.expectDone();
    readAlgorithm(info, structure);
    const auto bits = info.value(BitStringTag, "subjectPublicKey");
    info.expectDone();
    // The first byte of a BIT STRING counts the unused bits of its last byte. A DER key is whole
    // bytes, so it must be 0, and it is dropped before the inner read.
    if (bits.empty() || bits[0] != 0) fail(structure, "subjectPublicKey has unused bits");
    return ReadRsaPublicKey(bits.subspan(1));
}

Bytes WriteRsaPrivateKey(const PrivateParts& key) {
    Bytes contents;
    // An empty number encodes as INTEGER 0, the version that versionZero expects.
    appendInteger(contents, std::span<const std::uint8_t>{});
    // The same order as the reads in ReadRsaPrivateKey; the two must change together.
    for (const Bytes* number : {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &key.qinv}) {
        appendInteger(contents, *number);
    }
    Bytes out;
    appendValue(out, SequenceTag, contents);
    return out;
}

Bytes WriteRsaPublicKey(const PublicParts& key) {
    Bytes contents;
    appendInteger(contents, key.n);
    appendInteger(contents, key.e);
    Bytes out;
    appendValue(out, SequenceTag, contents);
    return out;
}

Bytes WritePrivateKeyInfo(const PrivateParts& key) {
    Bytes contents;
    appendInteger(contents, std::span<const std::uint8_t>{});
    appendValue(contents, SequenceTag, algorithmIdentifier());
    appendValue(contents, OctetStringTag, WriteRsaPrivateKey(key));
    Bytes out;
    appendValue(out, SequenceTag, contents);
    return out;
}

Bytes WriteSubjectPublicKeyInfo(const PublicParts& key) {
    // The leading zero is the BIT STRING's count of unused bits, which ReadSubjectPublicKeyInfo
    // checks and strips.
    Bytes bits{0};
    const Bytes inner = WriteRsaPublicKey(key);
    bits.insert(bits.end(), inner.begin(), inner.end());
    Bytes contents;
    appendValue(contents, SequenceTag, algorithmIdentifier());
    appendValue(contents, BitStringTag, bits);
    Bytes out;
    appendValue(out, SequenceTag, contents);
    return out;
}

std::string WritePem(std::string_view label, std::span<const std::uint8_t> der) {
    std::string text;
    base64Encode(text, der);
    std::string out = "-----BEGIN " + std::string(label) + "-----\n";
    // Lines of 64 characters, the last one shorter: 100 characters make lines of 64 and 36. Empty
    // der gives no lines between BEGIN and END.
    for (std::size_t i = 0; i < text.size(); i += 64) {
        out.append(text, i, 64);
        out += '\n';
    }
    out += "-----END " + std::string(label) + "-----\n";
    Heap::Wipe(text.data(), text.size());
    return out;
}

PemBlock ReadPem(std::string_view text) {
    constexpr std::string_view begin = "-----BEGIN ";
    constexpr std::string_view end = "-----END ";
    constexpr std::string_view dashes = "-----";
    std::size_t position = 0;
    std::string_view line;
    // Skips any text before the first BEGIN line. The strict size test refuses an empty label, as
    // "-----BEGIN -----" is exactly as long as the two parts together.
    do {
        if (position == text.size()) fail("PEM", "no BEGIN line");
        line = nextLine(text, position);
    } while (!(line.starts_with(begin) && line.ends_with(dashes) && line.size() > begin.size() + dashes.size()));
    PemBlock block;
    block.label = std::string(line.substr(begin.size(), line.size() - begin.size() - dashes.size()));
    std::string body;
    body.reserve(text.size());  // never reallocated: one block to wipe
    for (;;) {
        if (position == text.size()) fail("PEM", "no END line");
        line = nextLine(text, position);
        if (line.starts_with(end)) break;
        // Longer than the 64 WritePem uses, so files with wider lines still read. Blank lines add
        // nothing to body, while header lines with a colon end up in it and make the decoding
        // fail.
        if (line.size() > 76) fail("PEM", "base64 line longer than 76 characters");
        body += line;
    }
    // The whole line must match, so trailing spaces or a different label are refused.
    if (line != std::string(end) + block.label + std::string(dashes)) fail("PEM", "END label differs from BEGIN label");
    block.der = base64Decode(body);
    Heap::Wipe(body.data(), body.size());
    // Whatever follows the END line is not looked at, so only the first block of a text is read.
    return block;
}

}  // namespace wordcrypt::RSAKeyFile
