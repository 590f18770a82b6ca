# Entry points: `make demo` (the host program on the bundled vehicles),
# `make test` (all tests, normal and sanitizer builds), `make fuzz` (every
# fuzz target for FUZZ_TIME seconds, FUZZ_PARALLEL at a time) and
# `make model` (trains the default character models into data/models/) and
# `make mutate` (the mutation sampler, scripts/mutate.py: MUTATE_AREA folders,
# MUTATE_COUNT mutants per folder, MUTATE_SEED, MUTATE_DRY_RUN=1 to list them;
# long, never part of `make test` or CI).
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 300
FUZZ_PARALLEL ?= 1
FUZZ_TARGETS ?= ini config models package env runlpr tracker

MUTATE_AREA ?=
MUTATE_COUNT ?= 20
MUTATE_SEED ?= 1
MUTATE_DRY_RUN ?=

.PHONY: demo test build build-asan build-fuzz fuzz model mutate setup

setup:
	@bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

build-asan: setup
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Release -DZOR_SANITIZE=ON
	cmake --build $(BUILD_ASAN) -j$(JOBS)

demo: build
	@bash scripts/demo $(BUILD)

test: build build-asan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j$(JOBS)

build-fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DZOR_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

fuzz: build-fuzz
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# The trainer runs on Debian's python3-torch, which only this target installs.
model: build
	@bash scripts/setup model
	bash tools/model/build_model.sh $(BUILD) data/models

# The sampler builds and tests a scratch copy under the temporary directory,
# with ccache (installed here) for its builds.
mutate:
	@bash scripts/setup mutate
	python3 scripts/mutate.py $(foreach a,$(MUTATE_AREA),--area $(a)) --count $(MUTATE_COUNT) \
	  --seed $(MUTATE_SEED) --jobs $(JOBS) $(if $(MUTATE_DRY_RUN),--dry-run)
