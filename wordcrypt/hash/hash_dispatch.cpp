// SPDX-License-Identifier: Apache-2.0
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/platform/pathchoice.hpp"

namespace wordcrypt::Hash::Impl {

namespace {

// Decides which SHA-256 and SHA-512 compression function the process runs. The getters are asked
// once per family, and the paths they return stay in a static registry in order of preference.
// Active256() and Active512() look first for a forced path, then use a choice made once from the
// environment list, with entry 0 as the fallback. That fallback needs a registry that is never
// empty, which the portable getter at the end of each list ensures.
template <class Path>
struct Registry {
    std::array<const Path*, 3> list{};
    std::size_t count = 0;
};

// Drops null entries and closes the gaps: if the first two getters return nullptr, the portable
// path lands in list[0] and count is 1. At most three non-null paths fit.
template <class Path>
Registry<Path> collect(std::initializer_list<const Path*> paths) {
    Registry<Path> r;
    for (const Path* path : paths)
        if (path != nullptr) r.list[r.count++] = path;
    return r;
}

const Registry<Sha256Path>& registry256() {
    static const Registry<Sha256Path> available = collect({GetSha256ShaNi(), GetSha256Armv8(), GetSha256Portable()});
    return available;
}

const Registry<Sha512Path>& registry512() {
    static const Registry<Sha512Path> available = collect({GetSha512Armv8(), GetSha512Avx2(), GetSha512Portable()});
    return available;
}

// The caller's order beats the registry's: "portable,sha-ni" picks portable even where sha-ni is
// available. Names must match exactly, spaces included.
template <class Path>
const Path& choose(const Registry<Path>& r, const char* list) {
    if (list != nullptr) {
        // The first name of the list that this family has.
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            for (std::size_t i = 0; i < r.count; ++i)
                if (rest.substr(0, comma) == r.list[i]->name) return *r.list[i];
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return *r.list[0];
}

// Null until Force() is called. The release store there pairs with the acquire load in the Active
// functions.
std::atomic<const Sha256Path*> forced256{nullptr};
std::atomic<const Sha512Path*> forced512{nullptr};

// Whether `name` is one of the paths of `r`.
template <class Path>
bool has(const Registry<Path>& r, std::string_view name) {
    for (std::size_t i = 0; i < r.count; ++i)
        if (name == r.list[i]->name) return true;
    return false;
}

// WORDCRYPT_HASH_IMPL, after one line on the standard error when it names
// anything that is no path of either family here (unset or empty: silently).
// Once per process.
const char* environment() {
    static const char* const list = [] {
        const char* value = std::getenv("WORDCRYPT_HASH_IMPL");
        if (value == nullptr || *value == '\0') return value;
        bool known = true;
        // Stops at the first unknown name. An empty piece counts as one, so "sha-ni," warns.
        for (std::string_view rest = value; known;) {
            const std::size_t comma = rest.find(',');
            const std::string_view name = rest.substr(0, comma);
            known = has(registry256(), name) || has(registry512(), name);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (!known) {
            std::array<std::string_view, 6> names{};
            std::size_t n = 0;
            for (std::size_t i = 0; i < registry256().count; ++i) names[n++] = registry256().list[i]->name;
            // Shared names such as "portable" are listed once.
            for (std::size_t i = 0; i < registry512().count; ++i)
                if (!has(registry256(), registry512().list[i]->name)) names[n++] = registry512().list[i]->name;
            // Choose, not Active: Active256() may be waiting on this very initializer, and
            // entering it again would be undefined.
            const std::string runs = std::string(Choose256(value).name) + " / " + Choose512(value).name;
            PathChoice::WarnUnknown("WORDCRYPT_HASH_IMPL", value, std::span(names).first(n), runs);
        }
        return value;
    }();
    return list;
}

}  // namespace

const Sha256Path& Choose256(const char* list) { return choose(registry256(), list); }
const Sha512Path& Choose512(const char* list) { return choose(registry512(), list); }

const Sha256Path& Active256() {
    // Checked on each call, so Force() takes effect even after `chosen` is set.
    if (const Sha256Path* path = forced256.load(std::memory_order_acquire); path != nullptr) return *path;
    static const Sha256Path& chosen = Choose256(environment());
    return chosen;
}

const Sha512Path& Active512() {
    if (const Sha512Path* path = forced512.load(std::memory_order_acquire); path != nullptr) return *path;
    static const Sha512Path& chosen = Choose512(environment());
    return chosen;
}

std::span<const Sha256Path* const> Available256() {
    const auto& r = registry256();
    // Cuts off the unused null slots; the span points into the static registry and stays valid.
    return std::span(r.list).first(r.count);
}

std::span<const Sha512Path* const> Available512() {
    const auto& r = registry512();
    return std::span(r.list).first(r.count);
}

// Only the address is kept, so the path must outlive its use.
void Force(const Sha256Path& path) { forced256.store(&path, std::memory_order_release); }
void Force(const Sha512Path& path) { forced512.store(&path, std::memory_order_release); }

}  // namespace wordcrypt::Hash::Impl
