// SPDX-License-Identifier: Apache-2.0
// A small JSON reader for the Wycheproof vector files (RFC 8259 values;
// strings with the escapes those files use), for tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wordcrypt::testing {

// Holds one parsed value and, through its static functions, the parser that builds it. ParseFile
// reads the text and hands it to Parse, which runs the recursive parseValue; one index, `at`, is
// passed by reference through all the steps, each leaving it just past what it read. Malformed
// input ends in an exception, either thrown here or coming from the standard library calls, so
// callers never get a partial tree.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // A value that is not an object has no members, so looking up any key in it throws as well.
    const Json& operator[](const std::string& key) const {
        const auto it = members.find(key);
        if (it == members.end()) throw std::out_of_range("JSON: no member " + key);
        return it->second;
    }
    bool has(const std::string& key) const { return members.count(key) != 0; }
    // Empty for every kind but String; the kind is not checked.
    const std::string& str() const { return text; }

    static Json Parse(const std::string& source) {
        std::size_t at = 0;
        Json value = parseValue(source, at);
        skip(source, at);
        if (at != source.size()) throw std::runtime_error("JSON: text after the value");
        return value;
    }

    static Json ParseFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        std::ostringstream text;
        text << in.rdbuf();
        return Parse(text.str());
    }

private:
    static void skip(const std::string& s, std::size_t& at) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
    }
    static void expect(const std::string& s, std::size_t& at, char c) {
        skip(s, at);
        if (at >= s.size() || s[at] != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++at;
    }
    // `expect` skips blanks before the opening quote only; blanks inside the string are kept.
    static std::string parseString(const std::string& s, std::size_t& at) {
        expect(s, at, '"');
        std::string out;
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c == '\\') {
                // at() throws std::out_of_range when the text ends right after the backslash.
                const char e = s.at(at++);
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u': {
                    const unsigned code = static_cast<unsigned>(std::stoul(s.substr(at, 4), nullptr, 16));
                    at += 4;
                    // The files' escapes are ASCII; others are kept as '?'.
                    c = code < 0x80 ? static_cast<char>(code) : '?';
                    break;
                }
                // Covers the quote, backslash and slash, which stand for themselves; any other
                // character after a backslash is likewise kept without the backslash.
                default: c = e;
                }
            }
            out += c;
        }
        // Also catches an unclosed string, where the loop stopped at the end of the text.
        expect(s, at, '"');
        return out;
    }
    static Json parseValue(const std::string& s, std::size_t& at) {
        skip(s, at);
        Json v;
        if (at >= s.size()) throw std::runtime_error("JSON: unexpected end");
        const char c = s[at];
        if (c == '{') {
            v.kind = Kind::Object;
            ++at;
            skip(s, at);
            if (s.at(at) == '}') return ++at, v;
            for (;;) {
                std::string key = parseString(s, at);
                expect(s, at, ':');
                // emplace keeps the first value of a repeated key. The later value is still
                // parsed, which moves `at` past it.
                v.members.emplace(std::move(key), parseValue(s, at));
                skip(s, at);
                // at() throws if the text ends here. The index has already moved on, so the next
                // line looks at the same character through at - 1.
                if (s.at(at++) == '}') return v;
                if (s[at - 1] != ',') throw std::runtime_error("JSON: expected , or }");
            }
        }
        if (c == '[') {
            v.kind = Kind::Array;
            ++at;
            skip(s, at);
            if (s.at(at) == ']') return ++at, v;
            for (;;) {
                // A ']' straight after a comma is not taken as the end: it reaches the number
                // branch, where stod throws.
                v.items.push_back(parseValue(s, at));
                skip(s, at);
                if (s.at(at++) == ']') return v;
                if (s[at - 1] != ',') throw std::runtime_error("JSON: expected , or ]");
            }
        }
        if (c == '"') {
            v.kind = Kind::String;
            v.text = parseString(s, at);
            return v;
        }
        // compare clamps to the end of the text, so a cut-off word does not match. In each of
        // these returns the comma operator runs the updates from left to right and yields `v`; for
        // null the default kind is already right.
        if (s.compare(at, 4, "true") == 0) return at += 4, v.kind = Kind::Bool, v.boolean = true, v;
        if (s.compare(at, 5, "false") == 0) return at += 5, v.kind = Kind::Bool, v;
        if (s.compare(at, 4, "null") == 0) return at += 4, v;
        v.kind = Kind::Number;
        std::size_t used = 0;
        // The substr keeps each number from copying the rest of the file. stod stops at the first
        // character that does not belong to the number and reports the length in `used`: "12, 3"
        // gives 12 and moves `at` by 2, onto the comma. Text that starts no number throws
        // std::invalid_argument.
        v.number = std::stod(s.substr(at, 32), &used);
        at += used;
        return v;
    }
};

}  // namespace wordcrypt::testing
