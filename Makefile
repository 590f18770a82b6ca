# Two entry points: `make demo` (the host program on the bundled sample)
# and `make test` (all tests, normal and sanitizer builds).
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

.PHONY: demo test build build-asan setup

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
