# KorvoNote: the one entry point. `make run` opens the app, `make test` runs every suite.
# Both install what is missing first (Debian packages, a new enough Node.js, then the npm lock
# file).

SHELL := /bin/bash
BUILD := build
RESULTS := $(BUILD)/test-results
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The one authority setting: the web build and the host's sign-in webview both follow it.
KORVO_AUTHORITY_URL ?= https://localhost:7443
export KORVO_AUTHORITY_URL
# The Node.js that scripts/ensure-node.sh installs when the machine has none new enough.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

.PHONY: all deps npm-deps web host host-release services-build run run-web install install-files deb \
        services test \
        test-host test-services test-web test-e2e bench soak screenshots lint format clean

all: web host services-build

deps:
	@scripts/install-deps.sh
	@scripts/ensure-node.sh
	@$(MAKE) --no-print-directory npm-deps

# npm ci only when the lock file changed since the last install.
npm-deps: node_modules/.installed
node_modules/.installed: package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

web: npm-deps
	npx tsc -p .
	npx vite build

# Test builds let WebKit's WebDriver drive the window; `host-release` leaves that out.
host: web
	cmake -S host -B $(BUILD)/host $(CMAKE_FLAGS) -DKORVO_WEB_DIST=$(CURDIR)/$(BUILD)/web -DKORVO_AUTOMATION=ON \
	  -DKORVO_AUTHORITY_URL=$(KORVO_AUTHORITY_URL)
	cmake --build $(BUILD)/host -j $(JOBS)

host-release: web
	cmake -S host -B $(BUILD)/host-release -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DKORVO_WEB_DIST=$(CURDIR)/$(BUILD)/web -DKORVO_AUTOMATION=OFF \
	  -DKORVO_AUTHORITY_URL=$(KORVO_AUTHORITY_URL)
	cmake --build $(BUILD)/host-release -j $(JOBS)

services-build: web
	@if [ -f services/CMakeLists.txt ]; then \
	  cmake -S services -B $(BUILD)/services $(CMAKE_FLAGS) && cmake --build $(BUILD)/services -j $(JOBS); fi

# The host trusts the local certificate authority that scripts/dev-ca.sh made for the services.
DEV_DATA ?= $(or $(KORVO_DEV_DATA),$(or $(XDG_DATA_HOME),$(HOME)/.local/share)/korvonote-dev)

# Checked before anything is built: without a display the window cannot open.
run:
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no X11 or Wayland display (DISPLAY and WAYLAND_DISPLAY are unset); use 'make run-web' and open the address it prints in a browser" >&2; \
	  exit 1; fi
	@$(MAKE) --no-print-directory deps
	@$(MAKE) --no-print-directory all
	KORVO_NAS=1 scripts/services.sh start
	KORVO_CA_FILE=$(DEV_DATA)/ca/ca.pem $(BUILD)/host/korvonote

# The browser mode: the note service serves the web UI at its root. The browser has to trust
# the local certificate authority (or accept the certificate once) for both ports.
run-web: deps
	@$(MAKE) --no-print-directory services-build
	@echo "KorvoNote in the browser: open https://localhost:7444/ (local CA: $(DEV_DATA)/ca/ca.pem; Ctrl-C stops)"
	KORVO_NAS=1 scripts/services.sh foreground

# Installing like a desktop app (PREFIX, DESTDIR as usual): the release executable, the
# .desktop entry, the icon in the hicolor sizes and the AppStream metainfo. `install-files`
# lays them out from HOST_BINARY without building.
PREFIX ?= /usr/local
HOST_BINARY ?= $(BUILD)/host-release/korvonote
ICON_SIZES := 16 24 32 48 64 128 256 512
install: host-release
	@$(MAKE) --no-print-directory install-files

install-files:
	install -Dm755 $(HOST_BINARY) $(DESTDIR)$(PREFIX)/bin/korvonote
	install -Dm644 host/gtk/app.korvonote.desktop.desktop \
	  $(DESTDIR)$(PREFIX)/share/applications/app.korvonote.desktop.desktop
	install -Dm644 packaging/app.korvonote.desktop.metainfo.xml \
	  $(DESTDIR)$(PREFIX)/share/metainfo/app.korvonote.desktop.metainfo.xml
	@for size in $(ICON_SIZES); do \
	  folder=$(DESTDIR)$(PREFIX)/share/icons/hicolor/$${size}x$${size}/apps; \
	  mkdir -p $$folder && node scripts/make-icon.mjs $$size $$folder/app.korvonote.desktop.png; \
	done

# build/deb/korvonote_*.deb (the desktop app) and korvo-note-service_*.deb (the note service
# with its systemd unit and user, for self-hosting).
DEB_VERSION ?= $(shell node -p "require('./package.json').version")
deb: host-release services-build
	scripts/build-deb.sh $(BUILD)/host-release/korvonote $(BUILD)/services/note/korvo-note \
	  $(BUILD)/web $(DEB_VERSION)

# The local account authority and note service, in the foreground.
services: deps
	@$(MAKE) --no-print-directory services-build
	scripts/services.sh foreground

test: deps
	@rm -rf $(RESULTS) && mkdir -p $(RESULTS)
	@status=0; \
	for suite in test-host test-services test-web test-e2e test-e2e-postgres; do \
	  $(MAKE) --no-print-directory $$suite || status=1; \
	done; \
	node scripts/test-summary.mjs $(RESULTS) || status=1; \
	exit $$status

test-host: deps host
	@mkdir -p $(RESULTS)
	cd $(BUILD)/host && ctest --output-on-failure -j $(JOBS) --output-junit $(CURDIR)/$(RESULTS)/host.xml

test-services: deps services-build
	@mkdir -p $(RESULTS)
	@if [ -f services/CMakeLists.txt ]; then \
	  cd $(BUILD)/services && ctest --output-on-failure --output-junit $(CURDIR)/$(RESULTS)/services.xml; fi
	@if [ -f services/fuzz/CMakeLists.txt ]; then \
	  $(MAKE) --no-print-directory fuzz-build && cd $(BUILD)/fuzz && \
	  ctest --output-on-failure -j $(JOBS) --output-junit $(CURDIR)/$(RESULTS)/fuzz.xml; fi

# The services' libFuzzer targets (clang, ASan, UBSan) in build/fuzz. Each replays its seed
# corpus (services/fuzz/corpus) and then fuzzes FUZZ_TEST_SECONDS more: 20 under make test,
# FUZZ_SECONDS (default 300) under make fuzz. Crashes are kept in build/fuzz/fuzz/crashes.
FUZZ_TEST_SECONDS ?= 20
FUZZ_SECONDS ?= 300
.PHONY: fuzz fuzz-build
fuzz-build:
	cmake -S services -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DKORVO_FUZZ=ON -DKORVO_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target korvo_fuzz

fuzz: deps
	@$(MAKE) --no-print-directory fuzz-build FUZZ_TEST_SECONDS=$(FUZZ_SECONDS)
	cd $(BUILD)/fuzz && ctest --output-on-failure -j $(JOBS)

test-web: deps
	@mkdir -p $(RESULTS)
	npx tsc -p .
	npx eslint .
	npx prettier --check .
	npx vitest run --reporter=default --reporter=json --outputFile.json=$(CURDIR)/$(RESULTS)/web.json

# The suite's services listen on ports chosen at the start, so checkouts can test side by side.
# The desktop host embeds the web UI with the addresses built into it, and signs in there: its
# tests run apart with the services on the documented ports, which the lock keeps to one run on
# this machine.
E2E_BUILT_IN_ADDRESSES := desktop/
test-e2e: deps all
	@mkdir -p $(RESULTS)
	@status=0; \
	flock /tmp/korvo-e2e.lock scripts/with-services.sh npx vitest run --config e2e/vitest.config.ts \
	  --exclude '**/$(E2E_BUILT_IN_ADDRESSES)**' \
	  --reporter=default --reporter=json --outputFile.json=$(CURDIR)/$(RESULTS)/e2e.json || status=1; \
	flock /tmp/korvo-e2e.lock env KORVO_AUTHORITY_PORT=7443 KORVO_NOTE_PORT=7444 \
	  scripts/with-services.sh npx vitest run --config e2e/vitest.config.ts $(E2E_BUILT_IN_ADDRESSES) \
	  --reporter=default --reporter=json --outputFile.json=$(CURDIR)/$(RESULTS)/e2e-built-in.json || status=1; \
	exit $$status

# The note service's contract suite again with the service on PostgreSQL (a fresh cluster from
# scripts/postgres.sh on a socket in its own folder, the services on ports free at the start):
# one suite, two stores; with two service processes on one database.
E2E_POSTGRES := note-service postgres sync/fuzz.e2e.ts
.PHONY: test-e2e-postgres
test-e2e-postgres: deps all
	@mkdir -p $(RESULTS)
	KORVO_NOTE_DATABASE=postgres scripts/with-services.sh \
	  npx vitest run --config e2e/vitest.config.ts $(E2E_POSTGRES) \
	  --reporter=default --reporter=json --outputFile.json=$(CURDIR)/$(RESULTS)/e2e-postgres.json

# PNGs of the app's screens from Chromium and the desktop host into build/screenshots/, with
# the local services up and a seeded account (e2e/screenshots/README.md). The host signs in at
# the addresses built into it, so the services take the documented ports.
screenshots: deps all
	flock /tmp/korvo-e2e.lock env KORVO_AUTHORITY_PORT=7443 KORVO_NOTE_PORT=7444 \
	  scripts/with-services.sh npx vitest run --config e2e/screenshots/vitest.config.ts

bench: deps all
	scripts/with-services.sh bench/run.sh

# The randomized sync test at length (not part of make test): three clients, each with a second
# page on its database, through SOAK_STEPS operations with service restarts and dropped answers.
SOAK_SEED ?= 20261216
SOAK_STEPS ?= 10000
soak: deps services-build
	KORVO_FUZZ_SEED=$(SOAK_SEED) KORVO_FUZZ_STEPS=$(SOAK_STEPS) flock /tmp/korvo-e2e.lock \
	  scripts/with-services.sh npx vitest run --config e2e/vitest.config.ts --retry=0 e2e/sync/fuzz.e2e.ts

lint: deps
	npx eslint . && npx prettier --check .
	scripts/cpp-format.sh --check

format: npm-deps
	npx prettier --write .
	scripts/cpp-format.sh

clean:
	rm -rf $(BUILD)
