# Two commands: `make run` (set up, build, open the standalone application) and
# `make test` (set up, build, run every test). Both are safe to repeat.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

# Lets ccache reuse objects across checkouts in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

STANDALONE := $(BUILD_DIR)/processor/VEDURA_artefacts/$(BUILD_TYPE)/Standalone/VED-URA

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@$(STANDALONE)

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

bench: configure
	@cmake --build $(BUILD_DIR) --target bench --parallel $(JOBS)
	@$(BUILD_DIR)/bench/bench

clean:
	@rm -rf $(BUILD_DIR)
