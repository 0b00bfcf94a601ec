# Pontivar: `make run` and `make test` do all set-up on a fresh Debian 12 machine.

SAN ?= 0
TSAN ?= 0
JOBS ?= $(shell nproc)
ifeq ($(TSAN),1)
ifeq ($(SAN),1)
$(error SAN=1 and TSAN=1 exclude each other)
endif
BUILD_DIR ?= build-tsan
CMAKE_FLAGS += -DNUVI_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
else ifeq ($(SAN),1)
BUILD_DIR ?= build-san
CMAKE_FLAGS += -DNUVI_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD_DIR ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
STAGE_DIR := $(BUILD_DIR)/stage
INSTALL_DIR := $(STAGE_DIR)/opt/apps/com.varnok.pontivar/files

.PHONY: all deps configure build stage run test bench clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

stage: build
	@cmake --install $(BUILD_DIR) --prefix $(abspath $(INSTALL_DIR)) >/dev/null
	@mkdir -p $(STAGE_DIR)/data

run: stage
	@$(INSTALL_DIR)/bin/pontivar_host --stage $(abspath $(STAGE_DIR))

test: build
	@tools/run-tests $(BUILD_DIR) $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bin/nuvi_*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build build-san build-tsan
