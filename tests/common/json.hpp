// SPDX-License-Identifier: Apache-2.0
// Reading the tests' data files: a whole file as text, and just enough JSON
// for the Wycheproof files.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wordcrypt::testing {

// The bytes of the file at `path`; a test failure when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk, with no newline translation.
    std::ifstream file(path, std::ios::binary);
    // EXPECT_TRUE records the failure without leaving the function, so a file that does not open
    // still returns, with empty text.
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Just enough JSON for the Wycheproof files: objects, arrays, strings with
// simple escapes, numbers, true, false and null.
struct Json {
    // `kind` tells which of the members below carries the value; the others keep their defaults.
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> array;
    std::vector<std::string> names;  // object members: names[i] has the value values[i]
    // Grows in step with `names`, one entry each per member, in file order.
    std::vector<Json> values;

    // Searches in file order, so the first of two members with the same name wins. A value that is
    // not an object has no names and therefore throws for every key. The reference lives only as
    // long as this Json.
    const Json& operator[](std::string_view key) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == key) return values[i];
        throw std::runtime_error("no member " + std::string(key));
    }
};

// A recursive-descent parser over one shared cursor, `pos_`: each reading step leaves it just past
// what it consumed, and the next continues from there. Errors leave as std::runtime_error through
// Fail. The text is only viewed, so it must outlive the reader, while the returned Json owns
// copies of its strings. A reader serves one Document() call, since the cursor is not rewound.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    Json Document() {
        Json value = Value();
        Blanks();
        // Only blanks may follow the value: "{} x" fails here at offset 3.
        if (pos_ != text_.size()) Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(pos_));
    }
    void Blanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Skips blanks and returns the next character without consuming it. It fails at the end of the
    // text, so callers may index text_[pos_] afterwards.
    char Peek() {
        Blanks();
        if (pos_ == text_.size()) Fail("unexpected end");
        return text_[pos_];
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    // Does not skip blanks itself: it relies on Value having called Peek first. substr stops at
    // the end of the text, so a cut-off word simply compares unequal, and the cursor moves only on
    // a match.
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Reads `close` or a ',' between two elements; true when `close` was read.
    bool ListEnd(char close) {
        const char c = Peek();
        // The cursor moves before the check, so the offset in the message below is one past the
        // offending character.
        ++pos_;
        if (c == close) return true;
        if (c != ',') Fail(std::string("expected ',' or '") + close + "'");
        return false;
    }

    Json Value() {
        Json v;
        const char c = Peek();
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++pos_;
            // The empty object is handled first because the loop below reads a member before it
            // looks for the end. The same holds for the empty array.
            if (Peek() == '}') {
                ++pos_;
                return v;
            }
            // For {"a":1,"b":[2]} the first pass stores "a" and 1 and ListEnd consumes ','; the
            // second stores "b" and the array, and ListEnd consumes '}'. After a ',' another
            // member is required, so a trailing comma fails in String.
            do {
                v.names.push_back(String());
                Expect(':');
                v.values.push_back(Value());
            } while (!ListEnd('}'));
        } else if (c == '[') {
            v.kind = Json::Kind::Array;
            ++pos_;
            if (Peek() == ']') {
                ++pos_;
                return v;
            }
            do {
                v.array.push_back(Value());
            } while (!ListEnd(']'));
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.string = String();
        } else if (Literal("true")) {
            v.kind = Json::Kind::Bool;
            v.boolean = true;
        } else if (Literal("false")) {
            v.kind = Json::Kind::Bool;
        } else if (Literal("null")) {
            v.kind = Json::Kind::Null;
        } else {
            v.kind = Json::Kind::Number;
            const std::size_t start = pos_;
            // Takes the whole run of characters a number can contain and leaves the conversion to
            // stod: "1.5e3," stops at the comma and gives 1500. A lone "-" passes this loop, but
            // stod then throws std::invalid_argument.
            while (pos_ < text_.size() &&
                   std::string_view("+-.eE0123456789").find(text_[pos_]) != std::string_view::npos)
                ++pos_;
            if (pos_ == start) Fail("unexpected character");
            v.number = std::stod(std::string(text_.substr(start, pos_ - start)));
        }
        return v;
    }

    // Blanks are skipped only before the opening quote; the loop reads text_ directly, so those
    // inside the string are kept.
    std::string String() {
        Expect('"');
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\\') {
                if (pos_ == text_.size()) Fail("unfinished escape");
                c = text_[pos_++];
                switch (c) {
                    case 'n':
                        c = '\n';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case 'b':
                        c = '\b';
                        break;
                    case 'f':
                        c = '\f';
                        break;
                    // These stand for themselves, and `c` already holds the character.
                    case '"':
                    case '\\':
                    case '/':
                        break;
                    default:
                        Fail("unsupported escape");
                }
            }
            out.push_back(c);
        }
        // The loop also stops at the end of the text; an unclosed string then fails here with
        // "unexpected end".
        Expect('"');
        return out;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace wordcrypt::testing
