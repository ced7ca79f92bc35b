# Two commands: `make run` (set up, build, open the standalone application) and
# `make test` (set up, build, run every test). Both are safe to repeat.
# `make install` / `make uninstall` put the plug-ins and programs in the user's
# folders and take exactly those files away again.
# `make package` builds the Debian package (build/deb/), `make package-test`
# checks it (as root also installs and removes it).
# `make windows` cross-builds the Windows programs with MinGW-w64 (build-windows/,
# see the README's "Windows"); `make test-windows` tests them under Wine.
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

.PHONY: all setup configure build run test bench clean install uninstall package package-test windows test-windows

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
	@bash scripts/install.sh "$(ARTEFACTS)" "$(RENDER_TOOL)" "$(VST3_DIR)" "$(LV2_DIR)" "$(BIN_DIR)" "$(INSTALL_MANIFEST)"

uninstall:
	@bash scripts/uninstall.sh "$(INSTALL_MANIFEST)"

# The Debian package, by CPack from the install() rules of cmake/Package.cmake.
package: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target vedura_package_files
	@rm -f "$$(cat $(BUILD_DIR)/package-file.txt)"
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake
	@echo "package: $$(cat $(BUILD_DIR)/package-file.txt)"

package-test: package
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target vedura-lv2-probe
	@bash tests/package/check-package.sh "$$(cat $(BUILD_DIR)/package-file.txt)" $(BUILD_DIR)/tests/package/vedura-lv2-probe

windows:
	@JOBS=$(JOBS) bash scripts/build-windows.sh

test-windows: build
	@JOBS=$(JOBS) bash scripts/test-windows.sh $(BUILD_DIR)
