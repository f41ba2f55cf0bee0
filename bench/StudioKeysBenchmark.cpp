// How fast the real studio answers Space, R and quitting on a private PulseAudio server, beside
// Audacity's Space on the same server, file and listener (bench/compare-studio-keys runs it).
//
//   keys      fresh launches of the studio on a one-minute tone: the first Space after the launch
//             and a later one, to the first sound at the output sink's monitor; R, a click fed
//             into the microphone 50 ms later, R again after 3 s: when the take was announced,
//             where the click sits in it, the take's length; quitting (Ctrl+Q) to the process's
//             end while idle, playing, recording and both; a take killed 5.5 s after R and what
//             its file holds. Then Audacity's first and later Space.
//   underruns the studio playing a ten-minute tone while a take runs, every core busy: the
//             silences heard on the monitor, the server's underruns, and how far the studio's
//             playhead and what was heard apart at the end; --stalls K stops the whole studio
//             for 150 ms K times, so the output underruns for certain.
//
// The sinks are null sinks. One nobody listens to renders up to two seconds ahead, so any new
// stream on it waits up to that long (a device does not); with --cold the listener starts only
// 0.3 s before each press, as a person measuring with parec might start it, and every program
// pays that wait.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchDesktopStudio.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using bench::StudioRun;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Figures {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    std::string text() const {
        if (values.empty()) return "none";
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        char line[160];
        std::snprintf(line, sizeof line, "median %7.1f  (min %7.1f, max %7.1f, n %zu)", sorted[sorted.size() / 2],
                      sorted.front(), sorted.back(), sorted.size());
        return line;
    }
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? NAN : sorted[sorted.size() / 2];
    }
};

fs::path writeTone(const fs::path& path, double seconds) {
    const double rate = 48000;
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.3 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
    fs::create_directories(path.parent_path());
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(samples, rate), path, SorvikExportFormat::wav24);
    return path;
}

// A desktop, a sound server with its listeners, and one program under test in it.
struct Stage : bench::StudioDesktop {
    explicit Stage(bool cold, bool verbose = false) : StudioDesktop(verbose), isCold(cold) {
        if (!isCold) server.listen();
    }
    // The listener is running for the next press: at once when warm, 0.3 s before it when cold.
    void beforePress() {
        if (!isCold) return;
        server.listen(std::chrono::milliseconds(300));
    }
    // Milliseconds from `pressed` to the first sound heard, or none within `limit`.
    std::optional<double> soundAfter(Clock::time_point pressed, std::chrono::milliseconds limit = 5s) {
        std::optional<double> heard;
        waitUntil([&] {
            if (const auto sound = server.output().soundAfter(pressed)) heard = milliseconds(sound->time - pressed);
            return heard.has_value();
        }, limit);
        return heard;
    }

    // Space, Space again to pause, and a later Space: the delays to the first sound of each play.
    void playTwice(Figures& first, Figures& later);

    bool isCold;
};

void Stage::playTwice(Figures& first, Figures& later) {
    for (Figures* figures : {&first, &later}) {
        beforePress();
        const auto pressed = Clock::now();
        keys("space");
        if (const auto heard = soundAfter(pressed)) figures->add(*heard);
        if (figures == &later) break;
        std::this_thread::sleep_for(1500ms);
        keys("space");
        std::this_thread::sleep_for(800ms);
    }
}

struct KeyFigures {
    Figures firstSpace, laterSpace, announced, keptFrom, takeLength, killedKept;
    int clicksKept = 0, takes = 0;
    Figures quitIdle, quitPlaying, quitRecording, quitBoth;
    std::vector<std::string> names;
};

void measureStudio(const std::string& program, int runs, bool cold, KeyFigures& figures) {
    const std::vector<float> click(480 * 2, 0.8f);
    for (int run = 0; run < runs; ++run) {
        // Space, Space again (pause), Space (later press), quit while playing.
        {
            Stage stage(cold);
            const fs::path tone = writeTone(stage.session.home() / "tone.wav", 60);
            StudioRun studio{stage, program};
            if (!studio.launch({tone.string()})) throw std::runtime_error("no studio window:\n" + stage.session.log("studio"));
            stage.playTwice(figures.firstSpace, figures.laterSpace);
            std::this_thread::sleep_for(1s);
            figures.quitPlaying.add(studio.quit());
        }
        // R, a click 50 ms later, R after 3 s; quit while idle.
        {
            Stage stage(cold);
            StudioRun studio{stage, program};
            if (!studio.launch({})) throw std::runtime_error("no studio window");
            stage.beforePress();
            const auto wall = std::chrono::system_clock::now();
            const auto pressed = Clock::now();
            stage.keys("r");
            std::this_thread::sleep_until(pressed + 50ms);
            stage.server.speak(click);
            std::this_thread::sleep_until(pressed + 3s);
            stage.keys("r");
            std::this_thread::sleep_for(1s);
            if (const auto when = studio.logged("Live mic recording started"))
                figures.announced.add(std::chrono::duration<double, std::milli>(*when - wall).count());
            const auto arrived = stage.server.microphone().soundAfter(pressed, 0.3f);
            if (const auto take = studio.newestTake()) {
                ++figures.takes;
                figures.names.push_back(take->filename().string());
                const StereoPCMBuffer audio = AudioDSPEngine::loadStereoBuffer(*take);
                figures.takeLength.add(audio.duration() * 1000);
                const auto loud = std::find_if(audio.left.begin(), audio.left.end(), [](float x) { return std::fabs(x) > 0.3f; });
                if (loud != audio.left.end() && arrived) {
                    ++figures.clicksKept;
                    const double into = double(loud - audio.left.begin()) / audio.sampleRate * 1000;
                    figures.keptFrom.add(milliseconds(arrived->time - pressed) - into);
                }
            }
            figures.quitIdle.add(studio.quit());
        }
        // Quit while a take runs, with and without playback; a take killed 5.5 s after R.
        for (const bool playing : {false, true}) {
            Stage stage(cold);
            const fs::path tone = writeTone(stage.session.home() / "tone.wav", 60);
            StudioRun studio{stage, program};
            if (!studio.launch({tone.string()})) throw std::runtime_error("no studio window");
            if (playing) {
                stage.keys("space");
                std::this_thread::sleep_for(1s);
            }
            stage.keys("r");
            std::this_thread::sleep_for(2s);
            (playing ? figures.quitBoth : figures.quitRecording).add(studio.quit());
        }
        {
            Stage stage(cold);
            StudioRun studio{stage, program};
            if (!studio.launch({})) throw std::runtime_error("no studio window");
            stage.beforePress();
            const auto pressed = Clock::now();
            stage.keys("r");
            std::this_thread::sleep_until(pressed + 5500ms);
            ::kill(studio.pid, SIGKILL);
            stage.session.waitForExit(studio.pid, 5s);
            if (const auto take = studio.newestTake()) {
                const fs::path copy = stage.session.home() / "killed.wav";
                fs::copy_file(*take, copy, fs::copy_options::overwrite_existing);
                try {
                    const auto frames = WAVRecordingFile::repairHeader(copy);
                    figures.killedKept.add(frames ? double(*frames) / AudioDSPEngine::inspectAudioFile(copy).sampleRate * 1000 : 0.0);
                } catch (const std::exception&) {
                    figures.killedKept.add(0);
                }
            }
        }
        std::fprintf(stderr, "studio run %d of %d done\n", run + 1, runs);
    }
}

void measureAudacity(int runs, bool cold, Figures& first, Figures& later) {
    for (int run = 0; run < runs; ++run) {
        Stage stage(cold);
        const fs::path tone = writeTone(stage.session.home() / "tone.wav", 60);
        // No welcome dialog over the project window, and a folder of its own for its temporary
        // projects, so no crash recovery from an earlier run asks first.
        fs::create_directories(stage.session.configHome() / "audacity");
        fs::create_directories(stage.session.home() / "audacity-temp");
        std::ofstream(stage.session.configHome() / "audacity" / "audacity.cfg")
            << "PrefsVersion=1.1.1r1\n[GUI]\nShowSplashScreen=0\n[Version]\nMajor=3\nMinor=2\nMicro=4\n[Directories]\nTempDir="
            << (stage.session.home() / "audacity-temp").string() << "\n";
        std::vector<std::string> environment = stage.server.environment();
        environment.push_back("XDG_CONFIG_HOME=" + stage.session.configHome().string());
        const pid_t pid = stage.session.start({"audacity", tone.string()}, "audacity", environment);
        const auto window = stage.display.waitForWindow("tone", 30s);
        if (!window) throw std::runtime_error("no Audacity window:\n" + stage.session.log("audacity"));
        std::this_thread::sleep_for(3s);
        stage.focus(*window);
        stage.playTwice(first, later);
        ::kill(pid, SIGKILL);
        std::fprintf(stderr, "Audacity run %d of %d done\n", run + 1, runs);
    }
}

std::string ratio(const Figures& ours, const Figures& peer) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ours.median() / peer.median());
    return text;
}

int keys(const std::string& program, int runs, bool cold, bool withPeer) {
    KeyFigures figures;
    measureStudio(program, runs, cold, figures);
    Figures peerFirst, peerLater;
    if (withPeer) measureAudacity(runs, cold, peerFirst, peerLater);
    std::printf("== %s, %d launches each, listener %s (milliseconds)\n", program.c_str(), runs,
                cold ? "started 0.3 s before each press (cold sinks)" : "running throughout (warm sinks)");
    std::printf("Space after launch, to first sound   sorvik   %s\n", figures.firstSpace.text().c_str());
    if (withPeer) std::printf("                                     audacity %s  (ratio %s)\n", peerFirst.text().c_str(),
                              ratio(figures.firstSpace, peerFirst).c_str());
    std::printf("a later Space, to first sound        sorvik   %s\n", figures.laterSpace.text().c_str());
    if (withPeer) std::printf("                                     audacity %s  (ratio %s)\n", peerLater.text().c_str(),
                              ratio(figures.laterSpace, peerLater).c_str());
    std::printf("R, to \"Live mic recording started\"   %s\n", figures.announced.text().c_str());
    std::printf("R, to the take's first frame         %s  (the click 50 ms after R kept in %d of %d takes)\n",
                figures.keptFrom.text().c_str(), figures.clicksKept, figures.takes);
    std::printf("R, 3.0 s, R: the take's length       %s\n", figures.takeLength.text().c_str());
    std::printf("take killed 5.5 s after R, on disk   %s\n", figures.killedKept.text().c_str());
    std::printf("quit: idle                           %s\n", figures.quitIdle.text().c_str());
    std::printf("quit: playing                        %s\n", figures.quitPlaying.text().c_str());
    std::printf("quit: recording                      %s\n", figures.quitRecording.text().c_str());
    std::printf("quit: playing and recording          %s\n", figures.quitBoth.text().c_str());
    if (!figures.names.empty()) std::printf("a take's name: %s\n", figures.names.front().c_str());
    return 0;
}

int underruns(const std::string& program, int seconds, int stalls) {
    Stage stage(false, true);
    const fs::path tone = writeTone(stage.session.home() / "long.wav", seconds + 5);
    StudioRun studio{stage, program};
    if (!studio.launch({tone.string()})) throw std::runtime_error("no studio window");
    // Every core busy, at the studio's own priority.
    std::atomic<bool> busy{true};
    std::vector<std::jthread> burners;
    for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core)
        burners.emplace_back([&] {
            volatile double sink = 0;
            while (busy.load(std::memory_order_relaxed)) sink = sink + std::sqrt(sink + 1.0);
        });
    const auto pressed = Clock::now();
    stage.keys("space");
    std::this_thread::sleep_for(500ms);
    stage.keys("r");
    // Forced underruns: the whole studio stopped for 150 ms, as a machine that starves it does.
    for (int stall = 1; stall <= stalls; ++stall) {
        std::this_thread::sleep_until(pressed + std::chrono::seconds(seconds) * stall / (stalls + 1));
        ::kill(studio.pid, SIGSTOP);
        std::this_thread::sleep_for(150ms);
        ::kill(studio.pid, SIGCONT);
    }
    std::this_thread::sleep_until(pressed + std::chrono::seconds(seconds));
    // The take ends; while the playback goes on, the studio's live tile shows its playhead (as a
    // share of the tone), written on its 1.5 s beat: the tile file's time says when.
    stage.keys("r");
    std::this_thread::sleep_for(3500ms);
    std::optional<double> playhead;
    Clock::time_point tileWritten;
    const fs::path tileFile = stage.session.dataHome() / "Tindralux/SuiteTelemetry/LiveTiles/sorvik.json";
    try {
        std::ifstream file(tileFile);
        const auto tile = nlohmann::json::parse(file);
        std::error_code error;
        const auto written = fs::last_write_time(tileFile, error);
        if (tile.contains("progress") && !error) {
            playhead = tile.at("progress").get<double>() * (seconds + 5);
            const auto age = std::chrono::file_clock::now() - written;
            tileWritten = Clock::now() - std::chrono::duration_cast<Clock::duration>(age);
        }
    } catch (const std::exception&) {
    }
    const auto sound = stage.server.output().soundAfter(pressed);
    const auto end = Clock::now();
    stage.keys("space");
    busy = false;
    burners.clear();
    const std::vector<float> heard = stage.server.output().stop();
    // Silences over 5 ms from the first sound on, and the tone heard by the tile's moment.
    const std::size_t first = sound ? sound->frame : heard.size() / 2;
    const auto frameAt = [&](Clock::time_point when) {
        return sound ? first + std::size_t(std::max(0.0, milliseconds(when - sound->time)) * 48) : first;
    };
    const std::size_t endFrame = std::min(heard.size() / 2, frameAt(end));
    const std::size_t tileFrame = std::min(endFrame, frameAt(tileWritten));
    std::size_t silentRun = 0, gaps = 0, longest = 0, silent = 0, silentBeforeTile = 0;
    for (std::size_t frame = first; frame < endFrame; ++frame) {
        if (heard[frame * 2] == 0.0f && heard[frame * 2 + 1] == 0.0f) {
            ++silentRun;
            continue;
        }
        if (silentRun > 240) {
            ++gaps;
            silent += silentRun;
            if (frame <= tileFrame) silentBeforeTile += silentRun;
            longest = std::max(longest, silentRun);
        }
        silentRun = 0;
    }
    const std::string log = stage.server.log();
    std::size_t serverUnderruns = 0;
    for (std::size_t at = 0; (at = log.find("underrun of", at)) != std::string::npos; ++at) ++serverUnderruns;
    std::printf("== %s: %d s of playback while a take runs, %u cores busy, %d stalls of 150 ms\n", program.c_str(),
                seconds, std::max(1u, std::thread::hardware_concurrency()), stalls);
    std::printf("silences over 5 ms heard: %zu, %.1f ms in all, the longest %.1f ms\n", gaps, silent / 48.0, longest / 48.0);
    std::printf("underruns the server logged: %zu\n", serverUnderruns);
    if (playhead && sound) {
        const double heardSeconds = double(tileFrame - first - silentBeforeTile) / 48000;
        std::printf("afterwards: the studio's playhead at %.3f s where %.3f s of the tone had been heard (%+.0f ms)\n",
                    *playhead, heardSeconds, (*playhead - heardSeconds) * 1000);
    }
    studio.quit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = "keys", program;
    int runs = 5, seconds = 600, stalls = 0;
    bool cold = false, withPeer = true;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "keys" || argument == "underruns") mode = argument;
        else if (argument == "--cold") cold = true;
        else if (argument == "--no-peer") withPeer = false;
        else if (argument == "--runs" && index + 1 < argc) runs = std::atoi(argv[++index]);
        else if (argument == "--seconds" && index + 1 < argc) seconds = std::atoi(argv[++index]);
        else if (argument == "--stalls" && index + 1 < argc) stalls = std::atoi(argv[++index]);
        else program = argument;
    }
    if (program.empty()) {
        std::fprintf(stderr, "usage: %s [keys|underruns] <Sorvik program> [--runs N] [--cold] [--no-peer] [--seconds S] [--stalls K]\n",
                     argv[0]);
        return 2;
    }
    program = fs::absolute(program).string();
    try {
        return mode == "keys" ? keys(program, runs, cold, withPeer) : underruns(program, seconds, stalls);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
