// Writes a speech-like stereo 24-bit 48 kHz WAV for the comparisons, different in each channel.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "BenchSignals.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out.wav> <seconds>\n", argv[0]);
        return 2;
    }
    try {
        bench::writeSpeechLikeWAV(argv[1], std::atof(argv[2]), 48000, 2);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
