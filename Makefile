# Quelmi desktop client. Quick start:  make run   |   make test

JOBS        ?= $(shell nproc)
TEST_BUILD  ?= build/asan
RUN_BUILD   ?= build/release
BENCH_BUILD ?= build/bench
FUZZ_BUILD  ?= build/fuzz
FUZZ_SECONDS ?= 60
PREFIX      ?= /usr/local
GENERATOR   := -G Ninja

export ASAN_OPTIONS  := detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS  := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

.PHONY: all deps build run test soak bench fuzz format install install-built package clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(RUN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMI_BENCH=OFF
	cmake --build $(RUN_BUILD) -j$(JOBS) --target quelmi quelmi-sandbox-service quelmi-sandbox-gateway

run: build
	scripts/run-client $(RUN_BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUELMI_SANITIZE=ON -DQUELMI_BENCH=OFF
	cmake --build $(TEST_BUILD) -j$(JOBS)
	# Every component of the test rig is required here: a missing one fails, never skips.
	cd $(TEST_BUILD) && QUELMI_STRICT_TESTS=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS) --timeout 600

# 300 calls through a private sound server, hang-ups at random moments, key tones,
# mute and levels (at most 14 minutes): no crash, no stuck call, no memory growth.
soak: build
	cmake --build $(RUN_BUILD) -j$(JOBS) --target quelmi-soak
	scripts/soak $(RUN_BUILD) 300 14

bench: deps
	cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUELMI_BENCH=ON
	cmake --build $(BENCH_BUILD) -j$(JOBS)
	scripts/run-benchmarks $(BENCH_BUILD)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DQUELMI_FUZZ=ON -DQUELMI_BENCH=OFF -DQUELMI_WERROR=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	find src tests bench fuzz tools sandbox -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# The program, its desktop entry and icons under PREFIX; DESTDIR stages them elsewhere.
install: build
	$(MAKE) install-built

# Installs what RUN_BUILD already holds, without building it first.
install-built:
	DESTDIR="$(DESTDIR)" cmake --install $(RUN_BUILD) --prefix "$(PREFIX)"

# The Debian package quelmi_<version>_<arch>.deb in RUN_BUILD (install it with
# `apt install ./build/release/quelmi_*.deb`).
package: build
	cd $(RUN_BUILD) && cpack -G DEB -B "$(CURDIR)/$(RUN_BUILD)"
	@ls -1 $(RUN_BUILD)/quelmi_*.deb

clean:
	rm -rf build
