# Everything a developer needs: `make run` and `make test` set up a fresh
# Debian 12 machine, build, and run. Other targets are steps of those two.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench-startup bench-memory bench-query bench-list bench-live bench-mods bench-mods-page fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-dev

test: build
	@scripts/run-tests

# Benchmarks print `name value` lines.
bench-startup: build
	@bench/startup.sh
bench-memory: build
	@bench/memory.sh
bench-query: build
	@bench/query.sh
bench-list: build
	@bench/list.sh
bench-live: build
	@bench/live.sh
bench-mods: build
	@bench/mods.sh
bench-mods-page: deps
	@bench/mods_page.sh

# Every fuzz target under libFuzzer for FUZZ_SECONDS each (default 300), in
# a clang tree of its own (build-fuzz); longer than the test run's short ones.
fuzz: deps
	@JOBS=$(JOBS) scripts/fuzz

clean:
	rm -rf $(BUILD) build-fuzz app/web/dist
