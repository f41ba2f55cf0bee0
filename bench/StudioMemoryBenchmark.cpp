// The real studio's memory over an evening of editing, on a private desktop and sound server, each
// part on a fresh home (bench/compare-studio-memory runs it):
//
//   duplicates  a project of one clip of a 10-minute 48 kHz stereo file: the clip selected by a
//               click, 60 x Ctrl+D; the settled resident memory before and after
//   project     a project left by editing (208 clips: 107 of the 10-minute file, 101 of thirty
//               30-second 44.1 kHz mono files, many of them tiny, 67 stacked at one place, short
//               fades) launched fresh three times, beside a fresh launch on one clip of the
//               10-minute file
//   evening     --minutes (20) of a seeded random mix of real keys and clicks: selections,
//               Ctrl+D, Ctrl+X / Ctrl+V, S, fades on the selected-clip bar, Shift+Backspace,
//               Ctrl+Z / Ctrl+Shift+Z bursts, Space plays, a few R takes; VmRSS and RssAnon every
//               30 s, and a rest every 2 minutes of editing that waits for the analysis to end;
//               then the project it left launched fresh
//
// "Settled": two readings 3 s apart within 1 MiB (at most 90 s of waiting). Every figure is
// printed with its limit; the program measures and exits 0 whatever the figures are.
// SORVIK_BENCH_SHOW_SETTLE=1 prints every reading while it waits for one to settle.
// SORVIK_BENCH_HEAP_DUMPS=DIR keeps each rest's mappings and heap report (through gdb), and
// SORVIK_BENCH_TRIM_AT_RESTS=1 then prints what `malloc_trim` gives back there.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchDesktopStudio.hpp"
#include "EditedProjectFixture.hpp"
#include "BenchSignals.hpp"
#include "BenchStudioSupport.hpp"
#include "EndToEnd/Support/AccessibleWidgets.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::StudioDesktop;
using bench::StudioRun;

using bench::Fixtures;
using bench::clip;
using bench::longSeconds;
using bench::shortSeconds;
using bench::withClips;

double mebibytes(long kibibytes) { return double(kibibytes) / 1024.0; }
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Memory {
    long residentKiB = 0, anonymousKiB = 0, threads = 0, descriptors = 0;
    double settledAfter = 0; // seconds of waiting for it to settle
};

Memory memoryOf(pid_t pid) {
    const std::string process = std::to_string(pid);
    Memory memory{processStatus("VmRSS", process), processStatus("RssAnon", process), processStatus("Threads", process), 0};
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + process + "/fd", error), end; !error && entry != end; entry.increment(error))
        ++memory.descriptors;
    return memory;
}

// Reads every 3 s until two readings lie within 1 MiB of each other, or `cap` passed.
Memory settle(pid_t pid, std::chrono::seconds cap = 90s) {
    const auto start = Clock::now();
    Memory previous = memoryOf(pid);
    for (;;) {
        std::this_thread::sleep_for(3s);
        Memory now = memoryOf(pid);
        now.settledAfter = secondsSince(start);
        if (std::getenv("SORVIK_BENCH_SHOW_SETTLE"))
            std::fprintf(stderr, "settling: %.0f s  VmRSS %.1f MiB  %ld threads\n", now.settledAfter,
                         mebibytes(now.residentKiB), now.threads);
        if (std::labs(now.residentKiB - previous.residentKiB) <= 1024 || Clock::now() - start > cap) return now;
        previous = now;
    }
}

void verdict(const char* figure, double value, const char* unit, double limit, const char* limitText) {
    std::printf("%-52s %9.1f %-8s limit %-22s %s\n", figure, value, unit, limitText, value <= limit ? "PASS" : "over");
}

SorvikProject oneClipProject(const Fixtures& fixtures) {
    return withClips({clip(fixtures.longFile, longSeconds, 0, longSeconds, 0)}, {});
}

// Where the evening starts: the interview on the host's track, six cues under its first seconds.
SorvikProject eveningProject(const Fixtures& fixtures) {
    std::vector<AudioClip> cues;
    for (int index = 0; index < 6; ++index)
        cues.push_back(clip(fixtures.shortFiles[index], shortSeconds, 2, 1.5, index * 1.5, 0.05));
    return withClips({clip(fixtures.longFile, longSeconds, 0, longSeconds, 0)}, std::move(cues));
}

// The project as the studio's autosave, which a launch on that home opens.
void placeProject(StudioDesktop& desktop, const SorvikProject& project) {
    SorvikProjectStore(desktop.session.dataHome() / "Tindralux" / "Sorvik").saveProject(project);
}

std::size_t clipCount(const StudioRun& studio) {
    try {
        std::ifstream file(studio.autosave());
        const auto project = nlohmann::json::parse(file);
        std::size_t count = 0;
        for (const auto& track : project.at("tracks")) count += track.at("clips").size();
        return count;
    } catch (const std::exception&) {
        return 0;
    }
}

// Where the timeline lies on screen, found from the first track's name in its header column.
struct TimelineView {
    int canvasLeft = 0, firstLaneTop = 0;
    static constexpr double pixelsPerSecond = 110; // the studio's zoom at a launch
    // What the canvas shows of the timeline beside the inspector in the window the studio opens.
    static constexpr double visibleSeconds = 5.5;
    int laneMiddle(int lane) const { return firstLaneTop + 93 * lane + 50; }
    int xAt(double seconds) const { return canvasLeft + int(seconds * pixelsPerSecond); }
};

std::optional<TimelineView> findTimeline(StudioDesktop& desktop) {
    sorvik::e2e::AccessibleWidgets widgets(desktop.session);
    const auto name = widgets.find("Sorvik", "Host Voice", "label");
    if (!name) return std::nullopt;
    // The name sits 4 + 10 points from the row's left edge and 8 from its top; the canvas begins one
    // point past the 212-point header column.
    return TimelineView{name->x - 14 + 213, name->y - 8};
}

// The process's CPU time so far (user and system), in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14) ticks += std::atof(field.c_str());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// SORVIK_BENCH_HEAP_DUMPS=DIR keeps, at every rest, the studio's mappings and glibc's report of
// each heap (through gdb), to tell memory still held from memory freed but kept.
void dumpHeaps(pid_t pid) {
    const char* folder = std::getenv("SORVIK_BENCH_HEAP_DUMPS");
    if (!folder) return;
    static int count = 0;
    const std::string process = std::to_string(pid), stem = std::string(folder) + "/rest-" + std::to_string(++count);
    fs::create_directories(folder);
    // Read as a stream: /proc's files say they are empty.
    std::ifstream maps("/proc/" + process + "/smaps");
    std::ofstream(stem + ".smaps") << maps.rdbuf();
    // Calls made inside the studio, which gdb stops meanwhile.
    const auto callInStudio = [&](const std::string& calls) {
        return std::system(("timeout 60 gdb -p " + process + " -batch -nx " + calls + " >/dev/null 2>&1").c_str()) == 0;
    };
    if (!callInStudio("-ex 'call (void*)fopen(\"" + stem + ".xml\", \"w\")' -ex 'call (int)malloc_info(0, $1)'"
                      " -ex 'call (int)fclose($1)'"))
        std::fprintf(stderr, "no heap report for %s\n", stem.c_str());
    // SORVIK_BENCH_TRIM_AT_RESTS=1 then gives the freed memory back, as a studio would when idle.
    if (!std::getenv("SORVIK_BENCH_TRIM_AT_RESTS")) return;
    const long before = processStatus("VmRSS", process);
    if (!callInStudio("-ex 'call (int)malloc_trim(0)'")) std::fprintf(stderr, "no trim at %s\n", stem.c_str());
    std::fprintf(stderr, "%s: VmRSS %.1f MiB, given back %.1f MiB\n", stem.c_str(), before / 1024.0,
                 (before - processStatus("VmRSS", process)) / 1024.0);
}

// A rest: waits until no analysis is in flight (a pass keeps a core busy throughout, however few
// files it streams at once; an idle studio uses a few per cent of one) and the memory settles.
Memory rest(pid_t pid, std::chrono::seconds cap = 180s) {
    const auto start = Clock::now();
    for (double before = cpuSeconds(pid); Clock::now() - start < cap;) {
        std::this_thread::sleep_for(2s);
        const double now = cpuSeconds(pid);
        if (now - before < 0.4) break;
        before = now;
    }
    Memory settled = settle(pid, std::chrono::duration_cast<std::chrono::seconds>(std::max<Clock::duration>(
                                     Clock::duration(3s), cap - (Clock::now() - start))));
    settled.settledAfter = secondsSince(start);
    dumpHeaps(pid);
    return settled;
}

struct Launched {
    std::unique_ptr<StudioRun> studio;
    TimelineView view;
    Memory settled;
};

Launched launchSettled(StudioDesktop& desktop, const std::string& program) {
    Launched launched{std::make_unique<StudioRun>(StudioRun{desktop, program}), {}, {}};
    if (!launched.studio->launch({})) throw std::runtime_error("no studio window:\n" + desktop.session.log("studio"));
    const auto view = findTimeline(desktop);
    if (!view) throw std::runtime_error("the timeline's first track was not found");
    launched.view = *view;
    launched.settled = rest(launched.studio->pid);
    return launched;
}

// A fresh home with the project, launched and settled.
Memory freshLaunch(const std::string& program, const SorvikProject& project) {
    StudioDesktop desktop;
    placeProject(desktop, project);
    Launched launched = launchSettled(desktop, program);
    launched.studio->quit();
    return launched.settled;
}

void duplicates(const std::string& program, const Fixtures& fixtures) {
    StudioDesktop desktop;
    placeProject(desktop, oneClipProject(fixtures));
    Launched launched = launchSettled(desktop, program);
    StudioRun& studio = *launched.studio;
    desktop.clickAt(launched.view.xAt(3), launched.view.laneMiddle(0));
    const Memory before = settle(studio.pid);
    for (int press = 0; press < 60; ++press) {
        desktop.keys("ctrl+d");
        std::this_thread::sleep_for(400ms);
    }
    sorvik::e2e::waitUntil([&] { return clipCount(studio) >= 61; }, 60s);
    const Memory after = settle(studio.pid);
    const double cost = mebibytes(after.residentKiB - before.residentKiB);
    std::printf("== duplicates: one clip of a 10-minute 48 kHz stereo file, selected, 60 x Ctrl+D\n");
    std::printf("settled after the launch: VmRSS %.1f MiB (RssAnon %.1f); selected: %.1f MiB (RssAnon %.1f)\n",
                mebibytes(launched.settled.residentKiB), mebibytes(launched.settled.anonymousKiB),
                mebibytes(before.residentKiB), mebibytes(before.anonymousKiB));
    std::printf("after 60 x Ctrl+D (%zu clips in the autosave): VmRSS %.1f MiB (RssAnon %.1f)\n", clipCount(studio),
                mebibytes(after.residentKiB), mebibytes(after.anonymousKiB));
    verdict("60 duplicates: growth of the settled VmRSS", cost, "MiB", 40, "40 MiB");
    std::printf("%-52s %9.2f MiB\n", "  per duplicate", cost / 60);
    studio.quit();
}

void editedProjectLaunch(const std::string& program, const Fixtures& fixtures, std::uint32_t seed) {
    const SorvikProject edited = bench::editedProject(fixtures, seed);
    std::size_t clips = 0;
    for (const AudioTrack& track : edited.tracks) clips += track.clips.size();
    std::printf("== a project left by editing: %zu clips of 31 files (67 tiny ones stacked at 0:30), fresh launches\n", clips);
    const auto show = [](const std::string& what, const Memory& memory) {
        std::printf("%-34s VmRSS %6.1f MiB (RssAnon %6.1f), %ld threads, %ld descriptors, settled in %.0f s\n",
                    what.c_str(), mebibytes(memory.residentKiB), mebibytes(memory.anonymousKiB), memory.threads,
                    memory.descriptors, memory.settledAfter);
    };
    const Memory one = freshLaunch(program, oneClipProject(fixtures));
    show("one clip of the 10-minute file:", one);
    // The launch's work runs on several threads and what stays resident after it varies between
    // launches: three of them, judged by the middle one.
    std::vector<long> resident;
    for (int launch = 1; launch <= 3; ++launch) {
        const Memory many = freshLaunch(program, edited);
        show("the " + std::to_string(clips) + "-clip project, launch " + std::to_string(launch) + ":", many);
        resident.push_back(many.residentKiB);
    }
    std::sort(resident.begin(), resident.end());
    verdict("edited project (middle launch) / one clip of its file", double(resident[1]) / double(one.residentKiB), "x", 2,
            "2.0x");
}

struct Sample {
    double seconds;
    Memory memory;
    std::size_t clips;
    int actions;
};

// The least-squares slope of VmRSS over the samples from `from` seconds on, in MiB per hour.
double slopePerHour(const std::vector<Sample>& samples, double from) {
    double n = 0, sumT = 0, sumM = 0, sumTT = 0, sumTM = 0;
    for (const Sample& sample : samples) {
        if (sample.seconds < from) continue;
        const double t = sample.seconds / 3600, m = mebibytes(sample.memory.residentKiB);
        n += 1;
        sumT += t;
        sumM += m;
        sumTT += t * t;
        sumTM += t * m;
    }
    const double denominator = n * sumTT - sumT * sumT;
    return n < 2 || denominator == 0 ? 0 : (n * sumTM - sumT * sumM) / denominator;
}

// The evening's hands: what a person does, each through keys and clicks.
class Editor {
public:
    Editor(StudioDesktop& desktop, TimelineView view, std::uint32_t seed)
        : desktop_(desktop), view_(view), random_(seed) {}

    enum Action { select, duplicate, cutPaste, split, fade, rippleDelete, undoRedo, play, rewind, take, actionCount };
    static constexpr const char* names[actionCount] = {"selections",     "Ctrl+D",          "Ctrl+X/Ctrl+V",
                                                       "splits (S)",     "fades",           "ripple deletes",
                                                       "undo/redo bursts", "plays (Space)", "stop & rewind",
                                                       "takes (R)"};

    void act(std::size_t clips) {
        // A person cuts back once the timeline gets crowded.
        const bool crowded = clips > 250;
        const std::vector<double> weights{22, crowded ? 2.0 : 9.0, 6, 12, 8, crowded ? 14.0 : 4.0, 12, 16, 3,
                                          takes_ < 1 + int(secondsSince(start_) / 40) ? 3.0 : 0};
        const auto action = Action(std::discrete_distribution<int>(weights.begin(), weights.end())(random_));
        ++counts[action];
        switch (action) {
        case select: clickClip(); break;
        case duplicate: press("ctrl+d"); break;
        case cutPaste:
            press("ctrl+x");
            clickClip();
            press("ctrl+v");
            break;
        case split:
            clickClip();
            press("s");
            break;
        case fade: changeFade(); break;
        case rippleDelete: press("shift+BackSpace"); break;
        case undoRedo: {
            const int undos = uniform(1, 8);
            for (int i = 0; i < undos; ++i) press("ctrl+z", 80ms);
            // Mostly a look back and forth again; now and then the last steps stay undone.
            const int redos = uniform(0, 9) < 6 ? undos : uniform(0, undos);
            for (int i = 0; i < redos; ++i) press("ctrl+shift+z", 80ms);
            undoRedoPresses += undos + redos;
            break;
        }
        case play:
            press("space");
            std::this_thread::sleep_for(std::chrono::milliseconds(uniform(1000, 4000)));
            press("space");
            // The view follows the playhead; a person scrolls back to where the work is.
            scrollHome();
            break;
        case rewind: press("Return"); break;
        case take:
            ++takes_;
            press("r");
            std::this_thread::sleep_for(std::chrono::milliseconds(uniform(2000, 5000)));
            press("r");
            break;
        case actionCount: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(uniform(150, 600)));
    }

    // A rest and the end are read with the transport stopped, as a fresh launch is: Return ends
    // any play the mix left running.
    void stopTransport() { press("Return", 500ms); }

    int counts[actionCount] = {};
    int undoRedoPresses = 0;
    int fadesWithoutBar = 0; // the click selected nothing, so no fade slider showed

private:
    int uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
    // The wheel's sideways buttons over the canvas bring its start back into view.
    void scrollHome() {
        const std::string x = std::to_string(view_.xAt(2)), y = std::to_string(view_.laneMiddle(0));
        desktop_.session.run({"xdotool", "mousemove", "--sync", x, y, "click", "--repeat", "40", "--delay", "5", "6"});
    }
    void press(const std::string& keys, std::chrono::milliseconds after = 150ms) {
        desktop_.keys(keys);
        std::this_thread::sleep_for(after);
    }
    // A click in the host's or the guest's lane where the canvas shows it: it selects what lies
    // there and moves the playhead to it.
    void clickClip(std::optional<int> lane = std::nullopt) {
        const double seconds = std::uniform_real_distribution<double>(0.05, TimelineView::visibleSeconds)(random_);
        desktop_.clickAt(view_.xAt(seconds), view_.laneMiddle(lane.value_or(uniform(0, 3) == 0 ? 1 : 0)));
    }
    // A click on the selected-clip bar's fade-in or fade-out slider (64 points beside its label).
    void changeFade() {
        clickClip(0);
        const bool in = uniform(0, 1) == 0;
        // Looked up each time: the bar shows only while a clip is selected.
        const auto label = widgets_.find("Sorvik", in ? "Fade In" : "Fade Out", "label", 2s);
        if (!label) {
            ++fadesWithoutBar;
            return;
        }
        desktop_.clickAt(label->x + label->width + 5 + uniform(2, 62), label->centerY());
    }

    StudioDesktop& desktop_;
    TimelineView view_;
    std::mt19937 random_;
    Clock::time_point start_ = Clock::now();
    int takes_ = 0;
    sorvik::e2e::AccessibleWidgets widgets_{desktop_.session};
};

void evening(const std::string& program, const Fixtures& fixtures, double minutes, std::uint32_t seed) {
    StudioDesktop desktop;
    placeProject(desktop, eveningProject(fixtures));
    Launched launched = launchSettled(desktop, program);
    StudioRun& studio = *launched.studio;
    const Memory first = launched.settled;

    std::mutex mutex;
    std::vector<Sample> samples;
    std::atomic<int> actions = 0;
    const auto start = Clock::now();
    const auto sample = [&] {
        const Sample taken{secondsSince(start), memoryOf(studio.pid), clipCount(studio), actions.load()};
        std::lock_guard lock(mutex);
        samples.push_back(taken);
        std::fprintf(stderr, "%6.0f s  VmRSS %7.1f MiB  RssAnon %7.1f MiB  %3ld threads  %3zu clips  %4d actions\n",
                     taken.seconds, mebibytes(taken.memory.residentKiB), mebibytes(taken.memory.anonymousKiB),
                     taken.memory.threads, taken.clips, taken.actions);
    };
    sample();
    std::atomic<bool> running = true;
    std::jthread sampler([&] {
        for (int beat = 1; running; ++beat) {
            const auto due = start + std::chrono::seconds(30 * beat);
            while (running && Clock::now() < due) std::this_thread::sleep_for(100ms);
            if (running) sample();
        }
    });

    Editor editor(desktop, launched.view, seed);
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
    std::size_t clips = clipCount(studio);
    // Every two minutes of editing the person stops, as to listen back: what the studio holds then
    // is what it comes back to, without the analysis of the last edit.
    std::vector<Sample> rests;
    auto editingEnd = end, nextRest = start + 120s;
    while (Clock::now() < editingEnd) {
        editor.act(clips);
        ++actions;
        if (actions % 20 == 0) clips = clipCount(studio);
        if (Clock::now() >= nextRest) {
            const auto restStart = Clock::now();
            editor.stopTransport();
            const Memory resting = rest(studio.pid);
            rests.push_back(Sample{secondsSince(start), resting, clipCount(studio), actions.load()});
            std::fprintf(stderr, "rest at %.0f s: VmRSS %.1f MiB, %ld threads, after %.0f s\n", rests.back().seconds,
                         mebibytes(resting.residentKiB), resting.threads, resting.settledAfter);
            editingEnd += Clock::now() - restStart;
            nextRest = Clock::now() + 120s;
        }
    }
    running = false;
    sampler.join();
    const double evening = secondsSince(start);
    editor.stopTransport();
    const Memory last = rest(studio.pid);
    const std::size_t lastClips = clipCount(studio);
    studio.quit();

    // The project it left, launched fresh on the same home.
    Launched fresh = launchSettled(desktop, program);
    fresh.studio->quit();

    std::printf("== the evening: %.1f minutes of real keys and clicks (seed %u), %d actions\n", evening / 60, seed,
                actions.load());
    for (int action = 0; action < Editor::actionCount; ++action)
        std::printf("  %-18s %5d%s\n", Editor::names[action], editor.counts[action],
                    action == Editor::undoRedo ? (" (" + std::to_string(editor.undoRedoPresses) + " presses)").c_str()
                    : action == Editor::fade   ? (" (" + std::to_string(editor.fadesWithoutBar) + " without a selected clip)").c_str()
                                               : "");
    std::size_t takesOnDisk = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(studio.recordings(), error))
        takesOnDisk += entry.path().extension() == ".wav";
    std::printf("  takes on disk      %5zu\n", takesOnDisk);
    // The threads show an analysis in flight: each file it streams decodes on a thread of its own.
    std::printf("%8s %12s %14s %8s %7s %8s\n", "seconds", "VmRSS MiB", "RssAnon MiB", "threads", "clips", "actions");
    for (const Sample& taken : samples)
        std::printf("%8.0f %12.1f %14.1f %8ld %7zu %8d\n", taken.seconds, mebibytes(taken.memory.residentKiB),
                    mebibytes(taken.memory.anonymousKiB), taken.memory.threads, taken.clips, taken.actions);
    std::printf("settled at the start: VmRSS %.1f MiB (RssAnon %.1f), %ld threads, %ld descriptors\n",
                mebibytes(first.residentKiB), mebibytes(first.anonymousKiB), first.threads, first.descriptors);
    std::printf("settled at the end:   VmRSS %.1f MiB (RssAnon %.1f), %ld threads, %ld descriptors, %zu clips\n",
                mebibytes(last.residentKiB), mebibytes(last.anonymousKiB), last.threads, last.descriptors, lastClips);
    std::printf("that project fresh:   VmRSS %.1f MiB (RssAnon %.1f), %ld threads, %ld descriptors\n",
                mebibytes(fresh.settled.residentKiB), mebibytes(fresh.settled.anonymousKiB), fresh.settled.threads,
                fresh.settled.descriptors);
    verdict("end of the evening / the same project fresh",
            double(last.residentKiB) / double(std::max(1L, fresh.settled.residentKiB)), "x", 1.3, "1.3x");
    double lowest = 1e12, highest = 0;
    for (const Sample& taken : samples)
        if (taken.seconds >= evening / 2) {
            lowest = std::min(lowest, mebibytes(taken.memory.residentKiB));
            highest = std::max(highest, mebibytes(taken.memory.residentKiB));
        }
    std::printf("VmRSS over the last half: %.1f to %.1f MiB\n", lowest, highest);
    const double slope = slopePerHour(samples, evening / 2);
    std::printf("%-52s %9.1f MiB/h (every sample, analyses in flight among them)\n", "VmRSS slope over the last half",
                slope);
    std::printf("rests (every 2 minutes of editing: the studio idle, settled):\n");
    for (const Sample& resting : rests)
        std::printf("  at %6.0f s  VmRSS %6.1f MiB (RssAnon %6.1f)  %3ld threads  %3zu clips  waited %3.0f s\n",
                    resting.seconds, mebibytes(resting.memory.residentKiB), mebibytes(resting.memory.anonymousKiB),
                    resting.memory.threads, resting.clips, resting.memory.settledAfter);
    const double restSlope = slopePerHour(rests, evening / 2);
    std::printf("%-52s %9.1f %-8s limit %-22s %s\n", "slope of the rests over the last half", restSlope, "MiB/h",
                "+-60 MiB/h (flat)", std::fabs(restSlope) <= 60 ? "PASS" : "over");
}

} // namespace

int main(int argc, char** argv) {
    std::string program, only;
    double minutes = 20;
    std::uint32_t seed = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--minutes" && index + 1 < argc) minutes = std::atof(argv[++index]);
        else if (argument == "--seed" && index + 1 < argc) seed = std::uint32_t(std::strtoul(argv[++index], nullptr, 10));
        else if (argument == "--only" && index + 1 < argc) only = argv[++index];
        else program = argument;
    }
    if (program.empty() || !(only.empty() || only == "duplicates" || only == "project" || only == "evening")) {
        std::fprintf(stderr, "usage: %s <Sorvik program> [--minutes M] [--seed S] [--only duplicates|project|evening]\n",
                     argv[0]);
        return 2;
    }
    program = fs::absolute(program).string();
    try {
        const fs::path folder = sorvik::test::makeTemporaryDirectory("memory");
        std::fprintf(stderr, "writing the fixtures in %s\n", folder.c_str());
        const Fixtures fixtures = bench::makeFixtures(folder);
        if (only.empty() || only == "duplicates") duplicates(program, fixtures);
        std::fflush(stdout);
        if (only.empty() || only == "project") editedProjectLaunch(program, fixtures, seed);
        std::fflush(stdout);
        if (only.empty() || only == "evening") evening(program, fixtures, minutes, seed);
        fs::remove_all(folder);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
