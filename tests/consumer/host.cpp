// SPDX-License-Identifier: Apache-2.0
// Loads the plugin (its path is compiled in) and runs its entry point.
#include <dlfcn.h>

#include <cstdio>

int main() {
    void* plugin = dlopen(CONSUMER_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::printf("host: dlopen failed: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)();
    auto run = reinterpret_cast<Entry>(dlsym(plugin, "consumer_plugin_run"));
    const bool ok = run != nullptr && run() == 1;
    std::printf("host: plugin %s\n", ok ? "ok" : "FAILED");
    dlclose(plugin);
    return ok ? 0 : 1;
}
