# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
# Under ThreadSanitizer: the platform and kit suites whole (their services are shared
# across threads), and the core's audio-thread stress cases.
TSAN_FILTER ?= *ThreadSanitizerStress*
# Cases that mostly exercise threads of libraries built without the sanitizer (the sound
# server's client library behind PortAudio), whose reports say nothing about our code.
TSAN_UNINSTRUMENTED ?= PortAudioDevice*

.PHONY: all deps configure build test run fuzz tsan bench install clean screenshots

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Fuzzers and the sanitizer run first; the main suite's summary closes the output.
test: build fuzz tsan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@scripts/run-main $(BUILD)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVIK_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -L fuzz

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVIK_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target PlatformTests ZarnKitTests SorvikCoreTests SorvikBundleResources
	TSAN_OPTIONS="halt_on_error=1" $(TSAN_BUILD)/tests/PlatformTests --gtest_filter='-$(TSAN_UNINSTRUMENTED)'
	TSAN_OPTIONS="halt_on_error=1" $(TSAN_BUILD)/tests/ZarnKitTests
	TSAN_OPTIONS="halt_on_error=1" $(TSAN_BUILD)/tests/SorvikCoreTests --gtest_filter='$(TSAN_FILTER)'

# Every registered view state as PNG in build/screenshots/<view>-<state>-<language>.png.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tests/sorvik-screenshots $(BUILD)/screenshots

bench: deps
	@scripts/install-deps --bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

install: build
	cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
