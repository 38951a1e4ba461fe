// SPDX-License-Identifier: Apache-2.0
// The C++ layer's AES key, GCM and CTR (aeskey.hpp, aesgcm.hpp) and its CBC
// and ECB streams made from an AesKey: Project Wycheproof's aes_gcm_test.json
// and aes_cbc_pkcs5_test.json (tests/data/wycheproof/SOURCES.md), and
// OpenSSL's EVP as the second implementation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "wordcrypt/platform/heap.hpp"
#include "wordcrypt/wordcrypt.hpp"
#include "tests/common/aes_stream.hpp"
#include "tests/common/json.hpp"
#include "tests/common/openssl_aes.hpp"
#include "tests/common/seed.hpp"

namespace wordcrypt {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::Json;
using testing::RandomBytes;
using testing::RandomDivision;

// Checks the key, mode and stream classes of the C++ layer against published vectors, against
// OpenSSL and against one another. Vector tests walk the groups and cases of a JSON document;
// random tests draw from generators salted with a different number in each test, so more draws in
// one do not shift another's data. The forced block path and the injected heap failure are state
// of the whole process and have to be undone, or later tests would run under them.
constexpr std::uint64_t DefaultSeed = 20261231;

// name is the bare file name. The directory comes from the WORDCRYPT_TEST_DATA macro, which the
// build must define as a string.
Json Wycheproof(const std::string& name) {
    return testing::JsonReader(testing::ReadFile(std::string(WORDCRYPT_TEST_DATA) + "/wycheproof/" + name)).Document();
}

// a is taken by value, so the bytes are appended to a copy and the caller's vector keeps its
// contents.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Valid tests seal to ct || tag and open again; invalid ones (changed tags,
// ciphertexts, IVs that cannot be used) fail to open with the one
// authentication_error, or are refused when sealed with an empty IV.
TEST(AesGcmLayer, WycheproofAesGcmSealsValidCasesAndRejectsEveryInvalidOne) {
    const Json doc = Wycheproof("aes_gcm_test.json");
    std::size_t valid = 0, invalid = 0;
    for (const Json& group : doc["testGroups"].array) {
        // The file gives tag sizes in bits, the class takes bytes: 128 becomes 16.
        const std::size_t tagBytes = static_cast<std::size_t>(group["tagSize"].number) / 8;
        for (const Json& t : group["tests"].array) {
            SCOPED_TRACE("tcId " + std::to_string(static_cast<int>(t["tcId"].number)));
            const Bytes key = FromHex(t["key"].string), iv = FromHex(t["iv"].string);
            const Bytes aad = FromHex(t["aad"].string), msg = FromHex(t["msg"].string);
            // The file keeps ciphertext and tag apart, while seal() returns them joined, tag last.
            const Bytes sealed = Concat(FromHex(t["ct"].string), FromHex(t["tag"].string));
            const AesGcm gcm(AesKey(key), tagBytes);
            // The order of the branches matters: an empty IV is refused as a bad argument before
            // any tag is looked at, so those cases must not reach the last branch, which expects
            // an authentication error.
            if (t["result"].string == "valid") {
                ++valid;
                EXPECT_EQ(gcm.seal(iv, aad, msg), sealed);
                EXPECT_EQ(gcm.open(iv, aad, sealed), msg);
            } else if (iv.empty()) {
                ++invalid;
                EXPECT_THROW(static_cast<void>(gcm.seal(iv, aad, msg)), std::invalid_argument);
                EXPECT_THROW(static_cast<void>(gcm.open(iv, aad, sealed)), std::invalid_argument);
            } else {
                ++invalid;
                EXPECT_THROW(static_cast<void>(gcm.open(iv, aad, sealed)), authentication_error);
            }
        }
    }
    // Without the counts, a document with missing groups would pass with nothing checked. Together
    // they cover 316 cases.
    EXPECT_EQ(valid, 229u);
    EXPECT_EQ(invalid, 87u);
}

// Valid tests round-trip through an AesKey-made stream; every invalid one
// (bad or missing padding) throws padding_error, one type for all.
TEST(AesCbcLayer, WycheproofCbcPkcs5DecryptsValidCasesAndThrowsPaddingErrorForTheRest) {
    const Json doc = Wycheproof("aes_cbc_pkcs5_test.json");
    std::size_t rejected = 0;
    for (const Json& group : doc["testGroups"].array) {
        for (const Json& t : group["tests"].array) {
            SCOPED_TRACE("tcId " + std::to_string(static_cast<int>(t["tcId"].number)));
            const AesKey key(FromHex(t["key"].string));
            const Bytes iv = FromHex(t["iv"].string), msg = FromHex(t["msg"].string), ct = FromHex(t["ct"].string);
            AesDecryptor decryptor(AesMode::Cbc, key, iv);
            // This stands outside the expectations, so it must not throw even for a case with bad
            // padding. Only finish() knows which block is the last and can judge its padding.
            Bytes out = decryptor.update(ct);
            if (t["result"].string == "valid") {
                decryptor.finish(out);
                EXPECT_EQ(out, msg);
                AesEncryptor encryptor(AesMode::Cbc, key, iv);
                Bytes again = encryptor.update(msg);
                // PKCS #7 leaves no choice in the padding bytes, so encrypting the message again
                // must give the file's ciphertext exactly.
                encryptor.finish(again);
                EXPECT_EQ(again, ct);
            } else {
                ++rejected;
                EXPECT_THROW(decryptor.finish(out), padding_error);
            }
        }
    }
    EXPECT_EQ(rejected, 144u);
}

// The same file through the whole-message AesCbc, its vector and span forms,
// in place too.
TEST(AesCbcLayer, WycheproofCbcPkcs5ThroughTheWholeMessageCalls) {
    const Json doc = Wycheproof("aes_cbc_pkcs5_test.json");
    std::size_t rejected = 0;
    for (const Json& group : doc["testGroups"].array) {
        for (const Json& t : group["tests"].array) {
            SCOPED_TRACE("tcId " + std::to_string(static_cast<int>(t["tcId"].number)));
            const AesCbc cbc{AesKey(FromHex(t["key"].string))};
            const Bytes iv = FromHex(t["iv"].string), msg = FromHex(t["msg"].string), ct = FromHex(t["ct"].string);
            // This copy is input and output at once in the calls below; ct stays as it is for
            // comparison.
            Bytes inPlace = ct;
            if (t["result"].string == "valid") {
                EXPECT_EQ(cbc.decrypt(iv, ct), msg);
                EXPECT_EQ(cbc.encrypt(iv, msg), ct);
                // The call returns the length of the plaintext, which is 1 to 16 bytes shorter
                // than the ciphertext. A 5-byte message leaves a 16-byte buffer that is cut to 5
                // here.
                inPlace.resize(cbc.decrypt(iv, inPlace, inPlace));
                EXPECT_EQ(inPlace, msg);
            } else {
                ++rejected;
                EXPECT_THROW(static_cast<void>(cbc.decrypt(iv, ct)), padding_error);
                EXPECT_THROW(static_cast<void>(cbc.decrypt(iv, inPlace, inPlace)), padding_error);
                // After a padding error the whole output area must hold zeros, so that no
                // decrypted bytes reach the caller. In place, the ciphertext is gone as well.
                EXPECT_EQ(inPlace, Bytes(ct.size(), 0));
            }
        }
    }
    EXPECT_EQ(rejected, 144u);
}

// AesEcb and AesCbc on every block path against OpenSSL with PKCS #7: short
// messages, lengths around the 1 KiB runs taken straight from the input,
// others up to 5 KiB; into a vector, into a span and in place. No heap
// block is taken by the span forms (they work with the heap failing).
TEST(AesWholeLayer, EcbAndCbcEqualOpenSslOnEveryPathApartAndInPlace) {
    // Kept so that the last line of the test can put the path back.
    const AES::Impl::Implementation& before = AES::Impl::Active();
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 5);
    // Padding always adds at least one byte, so 1007 becomes 1008 but 1008 becomes 1024, and 1023
    // becomes 1024 but 1024 becomes 1040. These pairs put the padded size on either side of a
    // boundary.
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 1007, 1008, 1023, 1024, 1025, 1040, 2047, 2048};
    for (const AES::Impl::Implementation* path : AES::Impl::Available()) {
        AES::Impl::Force(*path);
        for (int round = 0; round < 40; ++round) {
            // The first 16 rounds use up the table, and the other 24 draw a length below 5000. A
            // change in the table's size needs the same change here.
            const std::size_t length = round < 16 ? lengths[round] : rng() % 5000;
            // Even rounds run CBC and odd ones ECB, so a table entry's position decides its mode:
            // 1023 at index 10 runs in CBC, 1024 at index 11 in ECB. Inserting an entry swaps the
            // mode of those behind it.
            const bool cbc = round % 2 == 0;
            // Gives 16, 24 or 32 bytes, the three AES key sizes.
            const Bytes keyBytes = RandomBytes(16 + 8 * (rng() % 3), rng);
            const Bytes iv = RandomBytes(16, rng), message = RandomBytes(length, rng);
            SCOPED_TRACE(std::string(path->name) + (cbc ? " CBC " : " ECB ") + std::to_string(8 * keyBytes.size()) +
                         ", " + std::to_string(length) + " bytes");
            const AesKey key(keyBytes);
            const AesEcb ecb(key);
            const AesCbc chain(key);
            const Bytes expected = testing::OpenSsl({false, cbc, true}, keyBytes, iv, message).out;
            // Stops the test on a mismatch, because the buffer below is sized with
            // aes_padded_size().
            ASSERT_EQ(expected.size(), aes_padded_size(length));
            EXPECT_EQ(cbc ? chain.encrypt(iv, message) : ecb.encrypt(message), expected);

            // Room for the padded message and 16 guard bytes of 0xEE: a 17-byte message gets 32 +
            // 16 = 48 bytes.
            Bytes buffer(aes_padded_size(length) + 16, 0xEE);
            std::copy(message.begin(), message.end(), buffer.begin());
            // Making a key takes a heap block, so the key and both mode objects have to exist
            // before the heap starts to fail.
            Heap::Testing::FailAfter(0);
            const std::size_t sealed = cbc ? chain.encrypt(iv, std::span(buffer).first(length), buffer)
                                           : ecb.encrypt(std::span(buffer).first(length), buffer);
            // Decrypts what the call above left in the buffer, so a wrong result in either
            // direction shows in the comparison with message.
            const std::size_t opened = cbc ? chain.decrypt(iv, std::span(buffer).first(sealed), buffer)
                                           : ecb.decrypt(std::span(buffer).first(sealed), buffer);
            // Lifted before the expectations, so that the vector forms below run with a working
            // heap again.
            Heap::Testing::Reset();
            EXPECT_EQ(sealed, expected.size());
            EXPECT_EQ(opened, length);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)), message)
                << "in place";
            // The guard bytes must have survived both the encryption and the decryption.
            EXPECT_EQ(Bytes(buffer.end() - 16, buffer.end()), Bytes(16, 0xEE)) << "stored past the output";
            EXPECT_EQ(cbc ? chain.decrypt(iv, expected) : ecb.decrypt(expected), message);
        }
    }
    AES::Impl::Force(before);
}

TEST(AesWholeLayer, MisuseThrowsInvalidArgumentBeforeStoringAnything) {
    const AesKey key(Bytes(16, 3));
    const AesEcb ecb(key);
    const AesCbc cbc(key);
    const Bytes iv(16, 4);
    // The spans below are cut from this one area, so their offsets decide whether input and output
    // overlap.
    Bytes area(96, 0xEE);
    const std::span<std::uint8_t> all(area);
    // Input is bytes 0 to 15 and output 32 to 62. They are apart, which leaves the length as the
    // only reason to refuse.
    EXPECT_THROW(static_cast<void>(ecb.encrypt(all.first(16), all.subspan(32, 31))), std::invalid_argument)
        << "16 bytes need 32 of output";
    // 32 bytes of ciphertext hold at most 31 of plaintext, yet the output must have room for the
    // full 32.
    EXPECT_THROW(static_cast<void>(ecb.decrypt(all.first(32), all.subspan(40, 31))), std::invalid_argument)
        << "output shorter than the ciphertext";
    // 48 bytes is the right size for 32 of input, so only the overlap in bytes 16 to 31 can be
    // refused.
    EXPECT_THROW(static_cast<void>(cbc.encrypt(iv, all.first(32), all.subspan(16, 48))), std::invalid_argument)
        << "output overlapping the input";
    EXPECT_THROW(static_cast<void>(cbc.decrypt(iv, all.subspan(16, 32), all.first(32))), std::invalid_argument)
        << "output overlapping the input from behind";
    // The fill pattern is intact, so each refused call threw before it wrote.
    EXPECT_EQ(area, Bytes(96, 0xEE));
    for (const std::size_t ivBytes : {0, 15, 17}) {
        EXPECT_THROW(static_cast<void>(cbc.encrypt(Bytes(ivBytes, 1), Bytes(3, 1))), std::invalid_argument) << ivBytes;
        // The ciphertext is one whole block, which leaves the IV's length as the only thing wrong.
        EXPECT_THROW(static_cast<void>(cbc.decrypt(Bytes(ivBytes, 1), Bytes(16, 1))), std::invalid_argument)
            << ivBytes;
    }
    // A default-constructed AesKey holds no key, and the modes refuse it when they are
    // constructed, not at first use.
    EXPECT_THROW(static_cast<void>(AesEcb(AesKey())), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(AesCbc(AesKey())), std::invalid_argument);
}

// Random keys, IVs, additional data and texts; the streams in random pieces
// give what the one-call forms give, and both what OpenSSL gives.
TEST(AesGcmLayer, SealOpenAndStreamsAgreeWithOpenSsl) {
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 1);
    const std::size_t cases = testing::TestCases(200);
    for (std::size_t i = 0; i < cases; ++i) {
        const Bytes keyBytes = RandomBytes(16 + 8 * (i % 3), rng);
        // Draws a tag of 12 to 16 bytes, the range that the class accepts.
        const std::size_t tagBytes = 12 + rng() % 5;
        const AesGcm gcm(AesKey(keyBytes), tagBytes);
        // About one IV in four has a length from 1 to 40 bytes. GCM derives its first counter
        // block from a 12-byte IV directly and hashes other lengths, so both ways get used.
        const Bytes iv = RandomBytes(rng() % 4 == 0 ? 1 + rng() % 40 : 12, rng);
        const Bytes aad = RandomBytes(rng() % 60, rng);
        const Bytes plain = RandomBytes(rng() % 10 == 0 ? rng() % 5000 : rng() % 200, rng);
        SCOPED_TRACE("case " + std::to_string(i));
        const Bytes sealed = gcm.seal(iv, aad, plain);
        ASSERT_EQ(sealed, testing::OpenSslGcmSeal(keyBytes, iv, aad, plain, tagBytes));
        EXPECT_EQ(gcm.open(iv, aad, sealed), plain);

        // The additional data is divided between encryptor() and add_aad(). The test for empty
        // avoids a remainder by zero.
        const std::size_t split = aad.empty() ? 0 : rng() % aad.size();
        AesGcmEncryptor enc = gcm.encryptor(iv, std::span(aad).first(split));
        enc.add_aad(std::span(aad).subspan(split));
        Bytes streamed;
        std::size_t pos = 0;
        for (const std::size_t n : RandomDivision(plain.size(), rng)) {
            // update() appends to streamed, while pos walks through the input; the pieces need not
            // end on block boundaries.
            enc.update(std::span(plain).subspan(pos, n), streamed);
            pos += n;
        }
        const Bytes tag = enc.finish();
        // A stream returns its tag separately, so it is joined on to compare with the one-call
        // result.
        EXPECT_EQ(Concat(streamed, tag), sealed);

        AesGcmDecryptor dec = gcm.decryptor(iv, aad);
        Bytes back;
        pos = 0;
        for (const std::size_t n : RandomDivision(streamed.size(), rng)) {
            dec.update(std::span(streamed).subspan(pos, n), back);
            pos += n;
        }
        // update() has already handed out plaintext by now, but only a finish() that returns
        // without throwing shows it to be authentic. A caller must not act on the text earlier.
        EXPECT_NO_THROW(dec.finish(tag));
        EXPECT_EQ(back, plain);
    }
}

// Every way of damaging a sealed message gives the same error, and open()
// hands no plaintext out.
TEST(AesGcmLayer, EveryDamageThrowsTheOneAuthenticationError) {
    const AesGcm gcm(AesKey(Bytes(16, 0x61)));
    const Bytes iv(12, 0x62), aad = {1, 2, 3}, plain(50, 0x63);
    // 50 bytes of ciphertext and a 16-byte tag, 66 in all: the tag is bytes 50 to 65.
    const Bytes sealed = gcm.seal(iv, aad, plain);
    Bytes otherIv = iv;
    otherIv[11] ^= 1;
    Bytes flippedText = sealed;
    flippedText[7] ^= 0x10;
    Bytes flippedTag = sealed;
    flippedTag.back() ^= 0x01;
    const Bytes otherAad = {1, 2, 4};
    // With 65 bytes left, the last 16 are still read as the tag, so the tag starts one byte early,
    // at 49.
    const Bytes cut(sealed.begin(), sealed.end() - 1);
    // 15 bytes cannot hold even the tag, and this must give the same error rather than one about
    // lengths.
    const Bytes tooShort(sealed.begin(), sealed.begin() + 15);
    // The members are references to the vectors above. The temporary Bytes{} in the last row lives
    // as long as the array, because brace initialization of an aggregate extends its lifetime.
    struct Case {
        const char* what;
        const Bytes& iv;
        const Bytes& aad;
        const Bytes& sealed;
    };
    const Case cases[] = {
        {"another IV", otherIv, aad, sealed},     {"changed ciphertext", iv, aad, flippedText},
        {"changed tag", iv, aad, flippedTag},     {"other additional data", iv, otherAad, sealed},
        {"cut by one byte", iv, aad, cut},        {"shorter than the tag", iv, aad, tooShort},
        {"nothing", iv, aad, Bytes{}},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(static_cast<void>(gcm.open(c.iv, c.aad, c.sealed)), authentication_error) << c.what;
    }
    AesGcmDecryptor dec = gcm.decryptor(iv, aad);
    static_cast<void>(dec.update(std::span(sealed).first(plain.size())));
    // The text was accepted by update(); the changed tag comes to light only here.
    EXPECT_THROW(dec.finish(std::span(flippedTag).subspan(plain.size())), authentication_error);
    AesGcmDecryptor shortTag = gcm.decryptor(iv, aad);
    static_cast<void>(shortTag.update(std::span(sealed).first(plain.size())));
    // These are the first 12 bytes of the right tag. They match as far as they go, and are still
    // refused because of the length.
    EXPECT_THROW(shortTag.finish(std::span(sealed).subspan(plain.size(), 12)), authentication_error)
        << "a 12-byte tag where 16 are due";
}

TEST(AesGcmLayer, MisuseThrowsTheStandardExceptions) {
    const AesKey key(Bytes(32, 1));
    // Four sizes lie below the accepted 12 to 16 bytes and one lies above.
    for (const std::size_t tag : {0, 4, 8, 11, 17}) {
        EXPECT_THROW(static_cast<void>(AesGcm(key, tag)), std::invalid_argument) << tag;
    }
    EXPECT_THROW(static_cast<void>(AesGcm(AesKey{})), std::invalid_argument);
    const AesGcm gcm(key);
    EXPECT_THROW(static_cast<void>(gcm.seal(Bytes{}, Bytes{}, Bytes(3, 0))), std::invalid_argument);
    AesGcmEncryptor enc = gcm.encryptor(Bytes(12, 0));
    static_cast<void>(enc.update(Bytes(5, 0)));
    // GCM authenticates additional data ahead of the text, so none can be added once text has gone
    // in.
    EXPECT_THROW(enc.add_aad(Bytes(1, 0)), std::logic_error) << "additional data after the text";
    // The stream's state moves to the new object, and the old one can only throw.
    AesGcmEncryptor moved = std::move(enc);
    EXPECT_THROW(static_cast<void>(enc.update(Bytes(1, 0))), std::logic_error) << "a moved-from stream";
    // The refused add_aad() did no harm to the stream, which still ends with its tag.
    EXPECT_EQ(moved.finish().size(), 16u);
    EXPECT_THROW(static_cast<void>(moved.finish()), std::logic_error) << "finished";
}

TEST(AesKeyLayer, SizesMovesAndTheHeapBlockOfAKeySharedByManyStreams) {
    for (const std::size_t n : {0, 15, 17, 31, 33}) {
        EXPECT_THROW(static_cast<void>(AesKey(Bytes(n, 1))), std::invalid_argument) << n;
    }
    // The counts below are relative to this, as other objects in the process may hold blocks too.
    const std::uint64_t blocks = Heap::BlocksInUse();
    {
        AesKey key(Bytes(24, 5));
        EXPECT_EQ(key.size(), 24u);
        EXPECT_EQ(Heap::BlocksInUse(), blocks + 1);
        const AesKey copy = key;  // shares the expanded key
        EXPECT_EQ(Heap::BlocksInUse(), blocks + 1);
        // The move hands over the block and leaves key empty, while copy still shares the same
        // block.
        AesKey moved = std::move(key);
        EXPECT_TRUE(key.empty());
        EXPECT_EQ(key.size(), 0u);
        EXPECT_THROW(static_cast<void>(AesEncryptor(AesMode::Ecb, key)), std::invalid_argument);
        const AesGcm gcm(moved);
        AesEncryptor stream(AesMode::Cbc, moved, Bytes(16, 0));
        static_cast<void>(stream.update(Bytes(20, 1)));
        // Neither the copy, the move nor the AesGcm took a block of its own.
        EXPECT_EQ(Heap::BlocksInUse(), blocks + 2) << "one key, one stream context";
    }
    // The block goes back only when the last owner is gone, so a higher count here means a leaked
    // reference.
    EXPECT_EQ(Heap::BlocksInUse(), blocks);
    Heap::Testing::FailAfter(0);
    EXPECT_THROW(static_cast<void>(AesKey(Bytes(16, 1))), std::bad_alloc);
    Heap::Testing::Reset();
}

// Streams from an AesKey give what streams from the key's bytes give (which
// the stream tests compare with OpenSSL), ECB and CBC, both paddings.
TEST(AesKeyLayer, StreamsFromAnAesKeyEqualStreamsFromItsBytes) {
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 2);
    for (int round = 0; round < 60; ++round) {
        // Key size repeats every 3 rounds, and mode with padding every 4, so the 12 combinations
        // come round every 12 rounds, five times each in 60.
        const Bytes keyBytes = RandomBytes(16 + 8 * (round % 3), rng);
        const AesKey key(keyBytes);
        const AesMode mode = round % 2 == 0 ? AesMode::Cbc : AesMode::Ecb;
        const AesPadding padding = round % 4 < 2 ? AesPadding::Pkcs7 : AesPadding::ZeroFill;
        const Bytes iv = mode == AesMode::Cbc ? RandomBytes(16, rng) : Bytes{};
        const Bytes message = RandomBytes(rng() % 300, rng);
        AesEncryptor fromKey(mode, key, iv, padding), fromBytes(mode, keyBytes, iv, padding);
        Bytes a = fromKey.update(message), b = fromBytes.update(message);
        fromKey.finish(a);
        fromBytes.finish(b);
        EXPECT_EQ(a, b) << round;
        AesDecryptor back(mode, key, iv, padding);
        Bytes plain = back.update(a);
        back.finish(plain);
        Bytes expected = message;
        // Zero fill cannot be told from data, so decryption leaves it in place: 20 bytes come back
        // as 32, while 16 stay 16 and none stay none.
        if (padding == AesPadding::ZeroFill) expected.resize(16 * ((message.size() + 15) / 16), 0);
        EXPECT_EQ(plain, expected) << round;
    }
}

// One AesGcm and its AesKey used by several threads at once (as the header
// allows): every thread's messages equal those sealed on one thread first,
// and streams made from the shared key on each thread agree too.
TEST(AesGcmLayer, OneKeySealsAndOpensOnSeveralThreadsAtOnce) {
    const AesKey key(Bytes(16, 0x5c));
    const AesGcm gcm(key);
    constexpr int Threads = 4, Messages = 40;
    std::vector<Bytes> plain, sealed, cbc;
    for (int m = 0; m < Messages; ++m) {
        // The lengths vary without a generator: message 9 has 333 % 300 = 33 bytes, each of value
        // 9.
        plain.push_back(Bytes(static_cast<std::size_t>(m * 37 % 300), static_cast<std::uint8_t>(m)));
        // Each message has its own IV, as GCM requires under one key. The threads rebuild the same
        // one from m.
        const Bytes iv(12, static_cast<std::uint8_t>(m));
        sealed.push_back(gcm.seal(iv, iv, plain.back()));
        // The stream is never finished, so only what update() gives out is kept and compared.
        cbc.push_back(AesEncryptor(AesMode::Cbc, key, Bytes(16, 1)).update(plain.back()));
    }
    // One int for each thread: a thread writes only its own element, so no lock is needed.
    std::vector<int> mismatches(Threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop changes it. The rest is captured by reference
        // and must outlive the threads.
        workers.emplace_back([&, t] {
            for (int m = 0; m < Messages; ++m) {
                const Bytes iv(12, static_cast<std::uint8_t>(m));
                mismatches[t] += gcm.seal(iv, iv, plain[m]) != sealed[m];
                mismatches[t] += gcm.open(iv, iv, sealed[m]) != plain[m];
                const AesKey copy = key;  // shares the expanded key
                // Making and dropping a copy in each pass changes the shared key's owners on
                // several threads at once.
                mismatches[t] += AesEncryptor(AesMode::Cbc, copy, Bytes(16, 1)).update(plain[m]) != cbc[m];
            }
        });
    }
    // The counts may be read only after the threads have ended.
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(AesGcmLayer, GhashImplementationNamesThePathThatRuns) {
    EXPECT_EQ(ghash_implementation(), AES::Ghash::Active().name);
    EXPECT_EQ(aes_implementation(), AES::Impl::Active().name);
}

TEST(AesCtrLayer, EqualsOpenSslInPiecesAndInPlace) {
    std::mt19937_64 rng = testing::SaltedGenerator(DefaultSeed, 3);
    for (int round = 0; round < 60; ++round) {
        const Bytes keyBytes = RandomBytes(16 + 8 * (round % 3), rng);
        const Bytes counter = RandomBytes(16, rng);
        const Bytes message = RandomBytes(rng() % 700, rng);
        AesCtr ctr(AesKey(keyBytes), counter);
        Bytes out;
        std::size_t pos = 0;
        for (const std::size_t n : RandomDivision(message.size(), rng)) {
            // CTR needs no padding, so a piece may end inside a block; the next call must go on
            // with the rest of that block's key stream.
            const Bytes piece = ctr.process(std::span(message).subspan(pos, n));
            out.insert(out.end(), piece.begin(), piece.end());
            pos += n;
        }
        EXPECT_EQ(out, testing::OpenSslCtr(keyBytes, counter, message)) << round;
        // The first object's counter has moved on, so decryption needs a new one with the starting
        // counter.
        AesCtr again(AesKey(keyBytes), counter);
        // Decryption is the same XOR as encryption, here with input and output in one buffer.
        again.process(out, out);
        EXPECT_EQ(out, message) << round;
    }
    // The full 16-byte counter block is required; a 12-byte nonce is not filled up.
    EXPECT_THROW(static_cast<void>(AesCtr(AesKey(Bytes(16, 0)), Bytes(12, 0))), std::invalid_argument);
    AesCtr ctr(AesKey(Bytes(16, 0)), Bytes(16, 0));
    Bytes small(3);
    // Four bytes of input do not fit three of output.
    EXPECT_THROW(ctr.process(Bytes(4, 0), small), std::invalid_argument);
}

}  // namespace
}  // namespace wordcrypt
