# The two commands of the README, for a fresh Debian 12 machine:
#   make play   install what is missing, build, open the game
#   make test   install what is missing, build with sanitizers, run every test (the desktop's,
#               and beside them the browser build's in headless chromium)
#   make web    the browser build: a page in build-web/ (docs/web.md)
#   make install      the release build installed under PREFIX (/usr/local), sudo when not root
#   make package      the release build as a .deb in build/release/ (CPack), checked unpacked
# Packages are installed with apt-get (through sudo when not root); nothing else is downloaded.
# apt's own output goes to build/apt.log; the terminal gets one line of what was installed.

SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := g++ cmake ninja-build pkg-config nlohmann-json3-dev libssl-dev \
  libsdl2-dev libgles-dev libegl1 libgl1-mesa-dri libegl-mesa0 libstb-dev libopenal-dev fonts-unifont
TEST_PACKAGES := $(BUILD_PACKAGES) googletest libgtest-dev libbenchmark-dev
# libFuzzer comes with Debian's clang (its runtime in libclang-rt-14-dev).
FUZZ_PACKAGES := $(BUILD_PACKAGES) clang-14 libclang-rt-14-dev
WEB_PACKAGES := emscripten cmake ninja-build nlohmann-json3-dev libstb-dev fonts-unifont \
  python3-fonttools python3-brotli python3-pil
# chromium-sandbox: headless chromium started by a user who is not root needs its sandbox.
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium chromium-sandbox chromium-driver python3-selenium
# dpkg-shlibdeps (dpkg-dev) and file find the packages of the libraries the binary links.
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
# The page's tools, then the page in chromium (make test and make test-web); Debian's python3,
# whose selenium and PIL modules are Debian's.
BROWSER_TESTS := /usr/bin/python3 tests/web/web_tools_test.py && \
  /usr/bin/python3 tests/web/browser_test.py --page build-web --desktop build/test --out build/web-test
# Debian's emscripten runs its JavaScript tools with Debian's node, whose modules live here.
WEB_ENV := NODE_PATH=/usr/share/nodejs

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

APT_LOG := build/apt.log
# Release builds: make package RELEASE_FLAGS=-DIDOLGUARD_WERROR=ON (as CI does).
RELEASE_FLAGS ?=
PREFIX ?= /usr/local

define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  mkdir -p $(dir $(APT_LOG)); \
	  echo "Installing with apt-get$(if $(SUDO), (through sudo),):$$missing (its output: $(APT_LOG))"; \
	  if ! { $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; } >>$(APT_LOG) 2>&1; then \
	    tail -n 20 $(APT_LOG); echo "apt-get failed: the whole of its output is in $(APT_LOG)"; exit 1; \
	  fi; \
	fi
endef

.PHONY: golden simulate play test test-web web install package deps-play deps-test deps-fuzz deps-web deps-web-test deps-package build-release build-test build-fuzz fuzz bench clean

play: deps-play build-release
	./build/release/app/idolguard

# The desktop's suite and the browser's test run side by side: the browser test mostly waits on
# the page's real time, so beside the sanitizer suite it costs little. Its report follows the
# suite's; either failing fails make test.
test: deps-test deps-web-test build-test web
	@mkdir -p build/web-test; \
	( $(BROWSER_TESTS) ) > build/web-test/browser.log 2>&1 & browser=$$!; \
	suite=0; ( cd build/test && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) ) || suite=$$?; \
	page=0; wait $$browser || page=$$?; \
	echo "== the browser test (build/web-test/browser.log):"; cat build/web-test/browser.log; \
	[ $$suite -eq 0 ] && [ $$page -eq 0 ]

# The browser's tests alone; the page test also reads a save of the desktop build made by
# build-test.
test-web: deps-web-test web
	$(BROWSER_TESTS)

web: deps-web
	$(WEB_ENV) emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DIDOLGUARD_WEB_OUTPUT=$(CURDIR)/build-web
	$(WEB_ENV) cmake --build build/web -j $(JOBS)

deps-play:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test:
	$(call install_missing,$(TEST_PACKAGES))

deps-fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))

deps-web:
	$(call install_missing,$(WEB_PACKAGES))

deps-web-test:
	$(call install_missing,$(WEB_TEST_PACKAGES))

deps-package:
	$(call install_missing,$(PACKAGE_PACKAGES))

install: deps-play build-release
	$(SUDO) cmake --install build/release --prefix $(PREFIX)

package: deps-package build-release
	cd build/release && cpack -G DEB
	tools/check_package.sh build/release/idolguard_*.deb

build-release:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DIDOLGUARD_TESTS=OFF -DIDOLGUARD_BENCH=OFF $(RELEASE_FLAGS)
	cmake --build build/release -j $(JOBS)

build-test:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DIDOLGUARD_SANITIZE=ON -DIDOLGUARD_SHARED_LIBS=ON
	cmake --build build/test -j $(JOBS)

# The libFuzzer harnesses of tests/fuzz, each run for FUZZ_SECONDS from its seeds and its
# regression inputs; what a run learns stays in build/fuzz/corpus-NAME, a crashing input in
# build/fuzz/ (keep it in tests/fuzz/regressions/NAME once fixed). make test replays them all.
FUZZ_SECONDS ?= 600
FUZZ_HARNESSES := save_file save_payload tables templates
build-fuzz: deps-fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DIDOLGUARD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

fuzz: build-fuzz
	for h in $(FUZZ_HARNESSES); do \
	  mkdir -p build/fuzz/corpus-$$h build/fuzz/tmp && \
	  TMPDIR=$(CURDIR)/build/fuzz/tmp LP_NUM_THREADS=0 \
	    ./build/fuzz/tests/fuzz/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/$$h- \
	    build/fuzz/corpus-$$h tests/fuzz/corpus/$$h tests/fuzz/regressions/$$h || exit 1; \
	done

# Benchmarks are measured in an optimised build without sanitizers.
bench: deps-test
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DIDOLGUARD_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/*_bench; do $$b; done

# The golden replays of the tests, recorded again by the bot: after a change to the game's rules
# that is meant to change how a run plays.
golden: deps-play build-release
	d=$$(mktemp -d) && ./build/release/app/idolguard --headless --autoplay story --seed 7 \
	  --data-dir $$d/story --record tests/replays/story.json; rm -rf $$d
	d=$$(mktemp -d) && ./build/release/app/idolguard --headless --autoplay campaign --runs 2 --seed 3 \
	  --data-dir $$d/campaign --record tests/replays/campaign.json; rm -rf $$d

# The balance of the shipped tables (docs/balance.md): 1000 bot story runs on new profiles and
# 300 with every talent at level 3, and SIMULATE_RUNS at each curse level of SIMULATE_DIFFICULTIES
# (--difficulty D: the curses a player who won level D - 1 would have raised); the reports in
# build/simulation/, the plots in docs/balance/.
SIMULATE_RUNS ?= 1000
# The curse levels measured besides difficulty 1, each with SIMULATE_RUNS runs of its own seeds.
SIMULATE_DIFFICULTIES ?= 2 3 4 5
SIMULATE_JOBS ?= 3
simulate: deps-play build-release
	$(call install_missing,python3-matplotlib)
	./build/release/app/idolguard --simulate $(SIMULATE_RUNS) --mode story --jobs $(SIMULATE_JOBS) \
	  --report build/simulation/story-new.json || true
	./build/release/app/idolguard --simulate 300 --mode story --talents 3 --seed 5001 --jobs $(SIMULATE_JOBS) \
	  --report build/simulation/story-talents3.json || true
	for d in $(SIMULATE_DIFFICULTIES); do \
	  ./build/release/app/idolguard --simulate $(SIMULATE_RUNS) --mode story --difficulty $$d --seed $$((d * 10000 + 1)) \
	    --jobs $(SIMULATE_JOBS) --report build/simulation/story-difficulty$$d.json || true; \
	done
	/usr/bin/python3 tools/plot_simulation.py build/simulation/story-new.json docs/balance
	/usr/bin/python3 tools/plot_simulation.py build/simulation/story-talents3.json build/simulation/plots-talents3
	cp build/simulation/plots-talents3/waves.png docs/balance/waves-talents3.png

clean:
	rm -rf build build-web
