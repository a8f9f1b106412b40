# The two set-up commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
GAME_ARGS ?=

.PHONY: all deps build run test bench fuzz fuzz-run clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAVOOR_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd data && ../$(BUILD)/bin/tessavoor $(GAME_ARGS)

test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DTESSAVOOR_SANITIZE=ON -DTESSAVOOR_WERROR=ON -DTESSAVOOR_TESTS=ON -DTESSAVOOR_UNITY=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 can misread a
	# dynamic TLS block (the GL driver's threads have them) as an old glibc
	# header, and its leak check then dies at exit after the tests passed.
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DTESSAVOOR_TESTS=OFF -DTESSAVOOR_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTESSAVOOR_TESTS=OFF -DTESSAVOOR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs every fuzz entry for SECONDS on a copy of its seed corpus, JOBS at once.
SECONDS ?= 60
# The build's output goes to $(FUZZ_BUILD)/build.log (shown when it fails).
fuzz-run: deps
	@mkdir -p $(FUZZ_BUILD)
	@{ CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTESSAVOOR_TESTS=OFF -DTESSAVOOR_FUZZ=ON && cmake --build $(FUZZ_BUILD) -j $(JOBS); } \
	    >$(FUZZ_BUILD)/build.log 2>&1 || { tail -n 40 $(FUZZ_BUILD)/build.log; exit 1; }
	@bash scripts/fuzz_run.sh $(FUZZ_BUILD) $(SECONDS) $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
