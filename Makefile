# make run: install what is missing, configure, build and start Tessaly.
# make test: the same set-up, then every test through CTest (headless).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test tsan-test package fuzz-ci format format-check clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tessaly

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The job runner and engine binding under ThreadSanitizer.
tsan-test: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target app_core_tests
	cd build-tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -L tsan

# A Debian package of the app and its engine: $(BUILD)/tessaly_<version>_<architecture>.deb.
package: build
	@cmake --build $(BUILD) --target package

# Each fuzzer for a short budget, plus the crashes found so far as regression inputs.
fuzz-ci: deps
	@scripts/run-fuzzers

# The tree against the committed .clang-format: check, or fix in place.
format-check: deps
	@scripts/check-format

format: deps
	@scripts/check-format --fix

clean:
	rm -rf $(BUILD) build-tsan build-fuzz build-fuzz-dat
