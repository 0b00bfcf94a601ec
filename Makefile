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

.PHONY: all deps configure build stage run run-host test bench fuzz clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The install tree is made afresh, so nothing of an earlier build stays in it.
stage: build
	@rm -rf $(INSTALL_DIR)
	@cmake --install $(BUILD_DIR) --prefix $(abspath $(INSTALL_DIR)) >/dev/null
	@mkdir -p $(STAGE_DIR)/data

run: stage
	@tools/run-client $(STAGE_DIR)

# The service host alone, without the graphical program.
run-host: stage
	@$(INSTALL_DIR)/bin/pontivar_host --stage $(abspath $(STAGE_DIR))

# The benches are built too (not run), so one that no longer compiles fails CI;
# they build at the lowest priority beside the tests, which mostly wait.
test: build
	@nice -n 19 cmake --build $(BUILD_DIR) -j $(JOBS) --target nuvi_benches >$(BUILD_DIR)/benches-build.log 2>&1 & \
	  benches=$$!; rc=0; tools/run-tests $(BUILD_DIR) $(JOBS) || rc=$$?; \
	  if ! wait $$benches; then tail -40 $(BUILD_DIR)/benches-build.log; \
	    echo "make test: the benches did not build (log: $(BUILD_DIR)/benches-build.log)" >&2; rc=1; fi; \
	  exit $$rc

# libFuzzer runs of every fuzz target (fuzz/): FUZZ_SECONDS each, up to JOBS at
# once, in build-fuzz/ with clang; FUZZ_TARGETS picks some, FUZZ_ARGS adds options.
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz
FUZZ_TARGETS ?=

fuzz: deps
	@fuzz/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# Stops at the first bench that could not measure, naming it.
bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target nuvi_benches
	@for b in $(BUILD_DIR)/bin/nuvi_*_bench; do echo "== $$b"; \
	  NUVI_TEST_BINARY_DIR=$(abspath $(BUILD_DIR)) $$b || { echo "bench failed: $$b" >&2; exit 1; }; done

clean:
	rm -rf build build-san build-tsan build-fuzz
