# Two commands: `make run` (set up, build, open the standalone application) and
# `make test` (set up, build, run every test). Both are safe to repeat.
# `make install` / `make uninstall` put the plug-ins and programs in the user's
# folders and take exactly those files away again.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

# Lets ccache reuse objects across checkouts in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

STANDALONE := $(BUILD_DIR)/processor/VEDURA_artefacts/$(BUILD_TYPE)/Standalone/VED-URA
ARTEFACTS := $(BUILD_DIR)/processor/VEDURA_artefacts/$(BUILD_TYPE)
RENDER_TOOL := $(BUILD_DIR)/tools/render/vedura-render

# Where `make install` puts things: the per-user folders hosts search.
VST3_DIR ?= $(HOME)/.vst3
LV2_DIR ?= $(HOME)/.lv2
BIN_DIR ?= $(PREFIX)/bin
# What was installed, one path a line (folders that install had to create end
# in /), each listed before it is copied, so even an interrupted install is
# recorded: `make uninstall` removes exactly these (folders only when empty).
INSTALL_MANIFEST ?= $(PREFIX)/share/vedura/install-manifest

.PHONY: all setup configure build run test bench clean install uninstall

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

install: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target VEDURA_Standalone VEDURA_VST3 VEDURA_LV2 vedura-render
	@set -e; \
	absolute() { case "$$1" in /*) printf '%s\n' "$$1" ;; *) printf '%s\n' "$$PWD/$$1" ;; esac; }; \
	manifest=$$(absolute "$(INSTALL_MANIFEST)"); vst3=$$(absolute "$(VST3_DIR)"); \
	lv2=$$(absolute "$(LV2_DIR)"); bin=$$(absolute "$(BIN_DIR)"); \
	record() { grep -qxF -- "$$1" "$$manifest" 2>/dev/null || printf '%s\n' "$$1" >> "$$manifest"; }; \
	folder() { [ -d "$$1" ] && return 0; folder "$$(dirname "$$1")"; mkdir -- "$$1"; record "$$1/"; }; \
	put() { record "$$2"; rm -rf -- "$$2"; cp -R -- "$$1" "$$2"; echo "installed $$2"; }; \
	missing=""; d=$$(dirname "$$manifest"); \
	while [ ! -d "$$d" ]; do missing="$$d/\n$$missing"; d=$$(dirname "$$d"); done; \
	mkdir -p -- "$$(dirname "$$manifest")"; touch "$$manifest"; \
	printf '%b' "$$missing" | while IFS= read -r d; do record "$$d"; done; \
	folder "$$vst3"; folder "$$lv2"; folder "$$bin"; \
	put "$(ARTEFACTS)/VST3/VED-URA.vst3" "$$vst3/VED-URA.vst3"; \
	put "$(ARTEFACTS)/LV2/VED-URA.lv2" "$$lv2/VED-URA.lv2"; \
	put "$(STANDALONE)" "$$bin/VED-URA"; \
	put "$(RENDER_TOOL)" "$$bin/vedura-render"; \
	echo "manifest: $$manifest (make uninstall removes what it lists)"

uninstall:
	@set -e; \
	manifest="$(INSTALL_MANIFEST)"; case "$$manifest" in /*) ;; *) manifest="$$PWD/$$manifest" ;; esac; \
	if [ ! -f "$$manifest" ]; then echo "nothing to uninstall: $$manifest does not exist"; exit 0; fi; \
	entries=$$(cat "$$manifest"); \
	printf '%s\n' "$$entries" | grep -v '/$$' | while IFS= read -r path; do \
	  [ -n "$$path" ] || continue; \
	  if [ -e "$$path" ] || [ -L "$$path" ]; then rm -rf -- "$$path"; echo "removed $$path"; fi; \
	done; \
	rm -f -- "$$manifest"; \
	printf '%s\n' "$$entries" | grep '/$$' | sort -r | while IFS= read -r folder; do \
	  if rmdir -- "$$folder" 2>/dev/null; then echo "removed $$folder"; fi; \
	done
