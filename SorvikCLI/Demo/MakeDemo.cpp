// Writes the demo podcast into the project store's Demo folder and prints its path: the
// headless `make run` analyses it with the tool. Where there is no autosaved project yet, the
// demo is placed in one as the studio's demo button does, so the doctor judges real audio; an
// existing autosave is never touched. Part of the build tree only.
#include <cstdio>
#include <exception>

#include "SorvikCore/Services/SorvikProjectStore.hpp"

int main() {
    try {
        const SorvikProjectStore& store = SorvikProjectStore::shared();
        const auto [path, seconds] = store.createPodcastDemoWAV(48000);
        std::printf("%s\n", path.c_str());
        std::fprintf(stderr, "Demo podcast: %.1f s written to %s\n", seconds, path.c_str());
        const auto autosave = store.loadAutosaveOrStarter();
        if (autosave.state == SorvikProjectStore::AutosaveState::missing) {
            store.saveProject(SorvikProjectStore::placingPodcastDemo(autosave.project, path, seconds));
            std::fprintf(stderr, "The demo is placed in the new autosaved project %s\n",
                         store.defaultAutosaveURL().c_str());
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return 1;
    }
}
