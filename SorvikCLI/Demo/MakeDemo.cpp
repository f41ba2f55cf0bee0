// Writes the demo podcast into the project store's Demo folder and prints its path:
// the headless `make run` analyses it with the tool. Part of the build tree only.
#include <cstdio>
#include <exception>

#include "SorvikCore/Services/SorvikProjectStore.hpp"

int main() {
    try {
        const auto [path, seconds] = SorvikProjectStore::shared().createPodcastDemoWAV(48000);
        std::printf("%s\n", path.c_str());
        std::fprintf(stderr, "Demo podcast: %.1f s written to %s\n", seconds, path.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return 1;
    }
}
