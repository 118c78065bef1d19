# The two commands of the README: `make run` and `make test`. Both set the machine up first.
SHELL := /bin/bash
.DEFAULT_GOAL := run

HOST_BUILD := build/host
JOBS ?= 2
PAGE_TESTS := $(wildcard tests/pages/*.test.js)
BROWSER_TESTS := $(wildcard tests/browser/*.test.js)
SYSTEM_TESTS := $(wildcard tests/system/*.test.js)

.PHONY: run test setup host package typecheck test-host test-js preview gallery bench bench-host soak soak-long \
	fuzz

setup:
	@scripts/bootstrap

# Build the program (optimised) and start it.
run: setup host
	@scripts/run-host

host:
	@cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(HOST_BUILD) -j$(JOBS)

# A Debian package of the program in build/host, or in PACKAGE_DIR (installs with
# `apt-get install ./<file>.deb`). It builds only what the package holds and installs nothing.
# Its time stamps are the last commit's (or SOURCE_DATE_EPOCH's as given), so the same tree
# packs to the same bytes.
PACKAGE_DIR ?= $(HOST_BUILD)
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
package:
	@cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(HOST_BUILD) -j$(JOBS) --target mewlin-shipped
	@cd $(HOST_BUILD) && $(if $(SOURCE_DATE_EPOCH),SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)) \
	  cpack -G DEB -B $(abspath $(PACKAGE_DIR)) >/dev/null
	@ls $(abspath $(PACKAGE_DIR))/*.deb

# The stage page in Chromium with a development host, without the native program.
preview: setup
	@scripts/preview

# Every layer, in order; the first failure fails the run. One node test run covers the page,
# browser and system layers so that its closing summary counts them all.
test: setup
	@$(MAKE) --no-print-directory typecheck host test-host test-js

typecheck:
	@echo "== type check (pages/assets)"
	@node_modules/.bin/tsc -p tsconfig.json

test-host:
	@echo "== host unit tests"
	@scripts/with-xvfb ctest --test-dir $(HOST_BUILD) --output-on-failure -j$(JOBS)

test-js:
	@echo "== page, browser and system tests"
	@node --test --test-reporter=spec $(PAGE_TESTS) $(BROWSER_TESTS) $(SYSTEM_TESTS)

# A picture of every pose, coat, festival and decoration, for people to look at.
gallery: setup
	@node tools/gallery/render.mjs
	@echo "gallery: build/gallery.png"

# Benchmarks report figures; they assert nothing.
bench: setup
	@node bench/render.mjs
	@node bench/frames.mjs

# A build of its own, with the probe that times key presses inside the page.
bench-host: setup
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMEWLIN_DEV_PROBE=ON >/dev/null
	@cmake --build build/bench -j$(JOBS) --target mewlin
	@MEWLIN_HOST_BINARY=build/bench/mewlin node bench/host.mjs

# What one stage update costs by the size of the canvas that changed, in the same build.
bench-updates: setup
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMEWLIN_DEV_PROBE=ON >/dev/null
	@cmake --build build/bench -j$(JOBS) --target mewlin
	@MEWLIN_HOST_BINARY=build/bench/mewlin node bench/update-cost.mjs

# The memory the voices' clip players hold in WebKitGTK, after every line of three voices.
bench-voices: setup
	@node bench/voices-memory.mjs

# Half an hour of scripted typing and pointing against the real program; prints memory and
# whether the floor of its sawtooth rises. soak-long runs the hour.
soak: setup host
	@node tests/system/soak.mjs

soak-long: setup host
	@node tests/system/soak.mjs --minutes 60

# A bounded libFuzzer run over the address splitter, the version numbers and the manifest reader
# with its signature field (FUZZ_SECONDS each). Needs clang, which only this target installs; not part of `make test`.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 30
FUZZ_CXX := clang++-19
FUZZ_FLAGS := -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined \
	-fno-sanitize-recover=undefined -Isrc -DMEWLIN_OFFICIAL_SITE_BASE='"https://fuzz.invalid"'
FUZZ_LIBS = $$(pkg-config --cflags --libs gio-2.0)
FUZZ_SOURCES_url := tests/host/net/fuzz_url.cpp src/net/url.cpp
FUZZ_SOURCES_version := tests/host/update/fuzz_version.cpp src/update/version.cpp
FUZZ_SOURCES_manifest := tests/host/update/fuzz_manifest.cpp src/update/update_check.cpp \
	src/update/install.cpp src/update/installer_platform.cpp src/update/site.cpp \
	src/update/signature.cpp src/update/update_key.cpp src/update/version.cpp \
	src/net/http.cpp src/net/fetch_wire.cpp src/net/url.cpp src/net/verify.cpp \
	src/platform/json_text.cpp src/system/paths.cpp

fuzz:
	@scripts/bootstrap fuzz
	@mkdir -p $(FUZZ_DIR)
	@set -e; for t in url version manifest; do \
	  case $$t in url) src="$(FUZZ_SOURCES_url)";; version) src="$(FUZZ_SOURCES_version)";; \
	    manifest) src="$(FUZZ_SOURCES_manifest)";; esac; \
	  echo "== fuzz $$t ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_CXX) $(FUZZ_FLAGS) -o $(FUZZ_DIR)/$$t $$src $(FUZZ_LIBS); \
	  mkdir -p $(FUZZ_DIR)/corpus-$$t; \
	  seeds=; [ $$t = manifest ] && seeds=tests/host/update/fuzz_seeds; \
	  ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer \
	  $(FUZZ_DIR)/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/$$t- $(FUZZ_DIR)/corpus-$$t $$seeds 2>&1 | \
	    grep -E '^(==|SUMMARY|stat::number_of_executed_units|Done|.*(ERROR|crash|leak))' || true; \
	  if ls $(FUZZ_DIR)/$$t-crash-* $(FUZZ_DIR)/$$t-leak-* $(FUZZ_DIR)/$$t-timeout-* >/dev/null 2>&1; then \
	    echo "fuzz $$t found a failure: see $(FUZZ_DIR)/$$t-*"; exit 1; fi; \
	done
