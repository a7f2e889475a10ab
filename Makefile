# Orbisk: two commands for everyone (`make run`, `make test`) and one target per program.
SHELL := /bin/bash
.DEFAULT_GOAL := run

BUILD      := build
CMAKE_DIR  := $(BUILD)/cmake
UI_OUT     := $(BUILD)/ui
NODE_BIN   := node_modules/.bin

.PHONY: run test setup ui ui-e2e ui-e2e-lanes e2e-web-builds native service host test-cpp test-ui typecheck lint format-check test-e2e clean install package

## setup: install every Debian and npm package the project needs (idempotent)
setup:
	@scripts/setup

## ui: the web build of the interface (build/ui)
ui: setup
	@$(NODE_BIN)/vite build --logLevel warn

## ui-e2e: a second web build whose endpoints all point at the end-to-end service port
E2E_PORT := 18787
# $(call e2e_web_build,<service port>,<output folder under build/>)
define e2e_web_build
	@BASE_API_URL=http://127.0.0.1:$(1) BASE_WS_URL=ws://127.0.0.1:$(1)/ws \
	 CHAT_API_URL=http://127.0.0.1:$(1)/chat CHAT_WS_URL=ws://127.0.0.1:$(1)/chat/ws \
	 CDN_BASE_URL=http://127.0.0.1:$(1)/cdn \
	 $(NODE_BIN)/vite build --logLevel warn --outDir ../$(BUILD)/$(2)
endef
ui-e2e: setup
	$(call e2e_web_build,$(E2E_PORT),ui-e2e)

## ui-e2e-lanes: the web build of the second end-to-end lane (its service listens 10 ports higher)
ui-e2e-lanes: setup
	$(call e2e_web_build,$(shell expr $(E2E_PORT) + 10),ui-e2e-lane1)

# Both end-to-end web builds, one after the other: vite refuses to start a
# build of the project while another one runs.
e2e-web-builds: setup
	$(call e2e_web_build,$(E2E_PORT),ui-e2e)
	$(call e2e_web_build,$(shell expr $(E2E_PORT) + 10),ui-e2e-lane1)

## native: configure and build host/ and service/ with CMake + Ninja
native: setup ui
	@cmake -S . -B $(CMAKE_DIR) -G Ninja -Wno-dev >/dev/null
	@cmake --build $(CMAKE_DIR)

service: native
host: native

## run: build everything and start the product
run: native
	@scripts/run

## test: build everything and run every suite
# The checks of the sources and the end-to-end web builds are each about one
# core's work and independent, so they run side by side (each one's output
# kept together), the longest first; the C++ tests run one per core: each
# starts its own service, display or sound server on free ports and in its own
# temporary folder. The end-to-end suites then use the web builds made here.
NPROC := $(shell nproc)
test: native
	@$(MAKE) --no-print-directory test-cpp
	@$(MAKE) --no-print-directory -j$(NPROC) --output-sync=target lint typecheck e2e-web-builds format-check
	@$(MAKE) --no-print-directory test-ui
	@scripts/run-e2e
	@echo "make test: all suites passed"

test-cpp:
	@cd $(CMAKE_DIR) && ctest --output-on-failure --timeout 300 --parallel $(NPROC)

test-ui:
	@$(NODE_BIN)/vitest run

typecheck:
	@$(NODE_BIN)/tsc --noEmit -p tsconfig.json

lint:
	@$(NODE_BIN)/eslint --max-warnings 0 ui tests

format-check:
	@scripts/format-check

test-e2e: ui-e2e ui-e2e-lanes
	@scripts/run-e2e

## install: the desktop host, its desktop entry and icons under $(DESTDIR)$(PREFIX)
PREFIX ?= /usr/local
install: native
	@DESTDIR="$(DESTDIR)" cmake --install $(CMAKE_DIR) --component desktop --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
	  gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" 2>/dev/null || true; \
	  update-desktop-database -q "$(PREFIX)/share/applications" 2>/dev/null || true; \
	fi

## package: the Debian package of the desktop host (build/package/orbisk_<version>_<arch>.deb)
PACKAGE_DIR := $(BUILD)/package
package: setup ui
	@cmake -S . -B $(PACKAGE_DIR)/cmake -G Ninja -Wno-dev -DORBISK_WITH_SERVICE=OFF \
	  -DORBISK_BIN_DIR=$(abspath $(PACKAGE_DIR))/bin >/dev/null
	@cmake --build $(PACKAGE_DIR)/cmake --target orbisk
	@cd $(PACKAGE_DIR)/cmake && cpack -G DEB -B $(abspath $(PACKAGE_DIR)) >/dev/null
	@ls $(PACKAGE_DIR)/*.deb

clean:
	rm -rf $(BUILD)
