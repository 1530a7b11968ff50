# OrvaneSetup: the two commands are `make` (build everything) and `make test`
# (set up a fresh Debian 12 machine, build, and run every test).
BUILD_DIR ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
ORVANE_CACHE ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/orvanesetup
export ORVANE_CACHE

NATIVE := $(BUILD_DIR)/native
HOST := $(BUILD_DIR)/host
WIN32 := $(BUILD_DIR)/win32
DEPS_CMAKE := $(BUILD_DIR)/deps.cmake
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)
SFXPACK := $(abspath $(HOST))/tools/sfxpack/sfxpack
NATIVE_MKSETUP := $(abspath $(HOST))/tools/mksetup/mksetup

.PHONY: all packages deps native host win32 test test-native test-win32 bench demo docs clean format

all: win32

packages:
	@bash scripts/install-packages.sh

deps: packages
	@mkdir -p $(BUILD_DIR)
	@bash scripts/build-deps.sh $(DEPS_CMAKE)

# Native tree with the sanitizers and the fuzzers (clang).
native: packages
	@cmake -S . -B $(NATIVE) -DORVANE_NATIVE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

# Plain native build of the host tools: the packer, which the Windows build
# runs, and the native mksetup and orvane-lint for product authors.
host: packages
	@cmake -S . -B $(HOST) -DORVANE_NATIVE=ON -DORVANE_SANITIZERS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@for t in sfxpack mksetup orvane-lint script_docs; do \
	  if cmake --build $(HOST) --target help | grep " $$t$$" >/dev/null; then \
	    cmake --build $(HOST) -j $(JOBS) --target $$t || exit 1; fi; done

win32: deps host
	@cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -C $(DEPS_CMAKE) \
	  -DORVANE_SFXPACK=$(SFXPACK) -DORVANE_NATIVE_MKSETUP=$(NATIVE_MKSETUP) >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

test: test-native test-win32

test-native: native
	@echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) =="
	@cd $(NATIVE) && ctest $(CTEST_FLAGS) -LE bench

test-win32: win32
	@echo "== Windows tests under Wine =="
	@bash tools/wine-session.sh $(abspath $(WIN32))/wine ctest --test-dir $(WIN32) $(CTEST_FLAGS) -LE bench

# The sample product's setup in a demo prefix where the game is installed:
# on your display when DISPLAY is set, else driven to the end on Xvfb with a
# screenshot of each page.
demo: win32
	@bash tools/demo.sh $(WIN32)

# Benchmarks print figures; native ones run in the plain (unsanitized) tree.
bench: host win32
	@cmake -S . -B $(HOST) -DORVANE_BENCHMARKS=ON >/dev/null
	@cmake --build $(HOST) -j $(JOBS) --target orvane_benchmarks
	@cd $(HOST) && ctest -L bench -V
	@cmake -S . -B $(WIN32) -DORVANE_BENCHMARKS=ON >/dev/null
	@cmake --build $(WIN32) -j $(JOBS) --target orvane_benchmarks
	@bash tools/wine-session.sh $(abspath $(WIN32))/wine ctest --test-dir $(WIN32) -L bench -V

# The script reference and schema, written from the catalogue into docs/.
docs: host
	@cmake --build $(HOST) -j $(JOBS) --target script_docs
	@cp $(HOST)/docs/script-format.md $(HOST)/docs/setup-script.xsd docs/

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
