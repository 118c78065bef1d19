# The two commands of the README: `make run` and `make test`. Both set the machine up first.
SHELL := /bin/bash
.DEFAULT_GOAL := run

PAGE_TESTS := $(wildcard tests/pages/*.test.js)
BROWSER_TESTS := $(wildcard tests/browser/*.test.js)

.PHONY: run test setup typecheck test-js preview gallery bench

setup:
	@scripts/bootstrap

run: setup
	@scripts/preview

preview: setup
	@scripts/preview

# Every layer; the first failure fails the run. One node test run covers the page and browser
# layers so that its closing summary counts them all.
test: setup
	@$(MAKE) --no-print-directory typecheck test-js

typecheck:
	@echo "== type check (pages/assets)"
	@node_modules/.bin/tsc -p tsconfig.json

test-js:
	@echo "== page and browser tests"
	@node --test --test-reporter=spec $(PAGE_TESTS) $(BROWSER_TESTS)

# A picture of every pose, coat, festival and decoration, for people to look at.
gallery: setup
	@node tools/gallery/render.mjs
	@echo "gallery: build/gallery.png"

# Benchmarks report figures; they assert nothing.
bench: setup
	@node bench/render.mjs
	@node bench/frames.mjs
