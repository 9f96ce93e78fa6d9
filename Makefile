# The two commands of the README: `make run` and `make test`.
# Each installs what is missing, configures into build/ and builds.

# clang and its sanitizer runtimes: the sanitized build is clang's (and a
# GCC build checks that the fuzz entries, clang's build, still compile);
# lld links the sanitizer builds.
PACKAGES := cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev \
            libbenchmark-dev libicu-dev zlib1g-dev libsisl-dev qt6-base-dev \
            libfreetype-dev libfontconfig-dev libharfbuzz-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 \
            python3-xlrd valgrind time clang libclang-rt-dev lld

SANITIZE ?= 0
# WERROR=1: a warning in the project's own sources fails the build (CI).
WERROR ?= 0
# Sources compiled in batches: a fresh build in half the time. UNITY=0 for
# day-to-day work, where an edit recompiles only its own file.
UNITY ?= 1
BUILD = build$(BUILD_SUFFIX)
JOBS := $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The sanitized build is clang's where a build folder is configured afresh
# (CI's always is): its test sources compile in about half of GCC's time,
# and the fuzz entries, clang's in `make fuzz`, are compiled on the way. A
# folder configured before keeps its compiler.
SANITIZE_CC ?= clang
SANITIZE_CXX ?= clang++
CONFIGURE_ENV :=
ifeq ($(SANITIZE),1)
CMAKE_FLAGS += -DLUMETRA_SANITIZE=ON -DLUMETRA_TSAN=OFF
CONFIGURE_ENV := CC=$(SANITIZE_CC) CXX=$(SANITIZE_CXX)
else ifeq ($(SANITIZE),thread)
# ThreadSanitizer: a build directory of its own.
BUILD_SUFFIX := -tsan
CMAKE_FLAGS += -DLUMETRA_SANITIZE=OFF -DLUMETRA_TSAN=ON
else
CMAKE_FLAGS += -DLUMETRA_SANITIZE=OFF -DLUMETRA_TSAN=OFF
endif
ifeq ($(WERROR),1)
CMAKE_FLAGS += -DLUMETRA_WERROR=ON
else
CMAKE_FLAGS += -DLUMETRA_WERROR=OFF
endif
ifeq ($(UNITY),1)
CMAKE_FLAGS += -DLUMETRA_UNITY=ON
else
CMAKE_FLAGS += -DLUMETRA_UNITY=OFF
endif

.PHONY: all deps configure build run test long-tests threads-test bench fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	$(CONFIGURE_ENV) cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/lumetra ]; then \
	  $(BUILD)/bin/lumetra /F examples/doors.dxf /C examples/doors.pae /O $(BUILD)/doors.csv /T CSV && \
	  cat $(BUILD)/doors.csv && echo; \
	else echo "lumetra is not built yet"; fi

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure

# The suite with its sweeps over the corpus run whole (the gate runs a
# representative part of each: tests/LongSweeps.h, and the large samples'
# checks in tests/corpus/corpus_runner.py), then the threaded load of every
# paged drawing under ThreadSanitizer; not part of `make test`. CI's
# sweeps: `make long-tests SANITIZE=1`.
long-tests: build
	cd $(BUILD) && LUMETRA_LONG_SWEEPS=1 QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure
	LUMETRA_LONG_SWEEPS=1 $(MAKE) threads-test

# The loading threads and the shared layer nodes under ThreadSanitizer: a
# build of its own, one test program (threads_tests) and the libraries it
# links. Address randomisation off, as some kernels map where the
# sanitizer's shadow memory must go.
threads-test: deps
	$(MAKE) configure SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target threads_tests
	cd build-tsan && setarch $$(uname -m) -R ./bin/threads_tests \
	  --gtest_filter='DwgThreaded*:LayerNode.UpdatesFromTwoThreads*'

# Speed and memory against their budgets; not part of `make test`.
BENCH_BUILD := build-bench
# The corpus beside the checkout (a clone) or beside its folder of work trees.
CORPUS ?= $(firstword $(wildcard ../shared/corpus/drawings ../../shared/corpus/drawings) ../shared/corpus/drawings)
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETRA_SANITIZE=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target lumetra qedump
	python3 tests/bench/bench.py --bin $(BENCH_BUILD)/bin --corpus $(CORPUS) --work $(BENCH_BUILD)/bench

# Long fuzzing (not part of `make test`): every fuzz entry under libFuzzer
# for FUZZ_SECONDS each, in a clang build of its own, at most JOBS of them
# at once (each logs to build-fuzz/fuzz/corpus/<entry>.log). What a run finds
# is kept in fuzz/regress/<entry>/, which `make test` replays from then on;
# one entry's finding does not stop the others. The suite's fuzz_clang_compiles
# configures this same build (fuzz/clang_syntax_check.py): keep the two alike.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 600
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-dev"
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLUMETRA_SANITIZE=ON -DLUMETRA_FUZZ=ON -DLUMETRA_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  -DLUMETRA_UNITY=$(if $(filter 1,$(UNITY)),ON,OFF)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz -- -k 0

clean:
	rm -rf $(BUILD)
