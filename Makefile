# The two commands of the README: `make run` and `make test`. Both set the machine up first.
SHELL := /bin/bash
.DEFAULT_GOAL := run

HOST_BUILD := build/host
JOBS ?= 2
PAGE_TESTS := $(wildcard tests/pages/*.test.js)
BROWSER_TESTS := $(wildcard tests/browser/*.test.js)
SYSTEM_TESTS := $(wildcard tests/system/*.test.js)

.PHONY: run test setup host package typecheck test-host test-js preview gallery bench bench-host soak

setup:
	@scripts/bootstrap

# Build the program (optimised) and start it.
run: setup host
	@scripts/run-host

host:
	@cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(HOST_BUILD) -j$(JOBS)

# A Debian package of the program in build/host (installs with `apt-get install ./<file>.deb`).
package: setup host
	@cd $(HOST_BUILD) && cpack -G DEB >/dev/null
	@ls $(HOST_BUILD)/*.deb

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

bench-host: setup host
	@node bench/host.mjs

# Ten minutes of scripted typing and pointing against the real program; prints memory.
soak: setup host
	@node tests/system/soak.mjs
