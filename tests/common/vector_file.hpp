// SPDX-License-Identifier: Apache-2.0
// Reading the "Name = value" vector files of NIST CAVP and of pyca's RFC
// copies: records with the section lines ("[L = 32]", "[SHA-256]") in force
// where they start.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wordcrypt::testing {

// Hex text to bytes ("" gives none).
inline std::vector<std::uint8_t> HexBytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

struct VectorRecord {
    // The section lines in force: "[L = 32]" as L -> "32", "[SHA-256]" as
    // SHA-256 -> "", and the lines between them and the first record
    // ("Seed = ...").
    std::map<std::string, std::string> sections;
    // The record's lines in order (a name may repeat).
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t line = 0;  // where the record starts in its file

    // The value of the `nth` line named `name` (0: the first), or fails the
    // test and gives "".
    std::string get(std::string_view name, std::size_t nth = 0) const {
        for (const auto& [n, v] : fields)
            if (n == name && nth-- == 0) return v;
        ADD_FAILURE() << "no field " << name << " in the record at line " << line;
        return {};
    }
    std::vector<std::uint8_t> bytes(std::string_view name, std::size_t nth = 0) const {
        return HexBytes(get(name, nth));
    }
    bool has(std::string_view name) const {
        for (const auto& field : fields)
            if (field.first == name) return true;
        return false;
    }
};

// The records of the file at `path`: each starts at a line named `start`
// ("COUNT", "Len", ...) and runs to the next such line, section line, or the
// end. Comments (#) and blank lines are skipped; a line without " = " other
// than a section line is kept with an empty value (the bare "FAIL" of some
// files).
inline std::vector<VectorRecord> ReadVectors(const std::string& path, std::string_view start) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::vector<VectorRecord> records;
    std::map<std::string, std::string> sections;
    bool open = false;
    auto trim = [](std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        std::size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        return s.substr(i);
    };
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string inside = line.substr(1, line.size() - 2);
            const std::size_t eq = inside.find('=');
            if (open) sections.clear();
            open = false;
            if (eq == std::string::npos)
                sections[trim(inside)] = "";
            else
                sections[trim(inside.substr(0, eq))] = trim(inside.substr(eq + 1));
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string name = trim(eq == std::string::npos ? line : line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        if (name == start) {
            records.push_back(VectorRecord{sections, {}, number});
            open = true;
        }
        if (open)
            records.back().fields.emplace_back(name, value);
        else
            sections[name] = value;  // a line before the section's first record ("Seed = ...")
    }
    return records;
}

}  // namespace wordcrypt::testing
