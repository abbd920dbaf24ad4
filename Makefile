# make run   installs what is missing, builds, starts the program in its folder
# make test  installs what is missing, builds, runs every test
# make check installs what is missing, builds, runs the quick tests: all but those labelled slow
# make bench installs what is missing, builds, runs the benchmarks
# make fuzz  installs what is missing, builds, runs each fuzz target for FUZZ_SECONDS
# make deb    installs what is missing, builds the program and the Debian package build/pksm_<version>_amd64.deb
# make format formats the C++ sources (make test fails on unformatted ones)
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300
# The build's own makes say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: deps configure program build run test check bench fuzz deb format clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The program in its folder, nothing else.
program: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target program

# Everything: the program, the tests, the fuzz targets and the benchmarks.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: program
	@scripts/run.sh $(BUILD_DIR)/pksm

test: build
	@scripts/test.sh $(BUILD_DIR) $(JOBS)

# The developer's quick loop: every library's tests, without the slow ones
# (the faces at every scale, the kill test, lintian, the end-to-end runs,
# fuzzing, files at their limits), which `make test` and CI run.
check: build
	@scripts/test.sh $(BUILD_DIR) $(JOBS) -LE slow

bench: build
	@scripts/bench.sh $(BUILD_DIR)

fuzz: build
	@scripts/fuzz.sh $(BUILD_DIR) $(FUZZ_SECONDS)

# Builds the program and its data only (not the tests) where they changed,
# then packages them; the same commit gives the same package.
deb: configure
	@scripts/deb.sh $(BUILD_DIR) $(JOBS)

format: deps
	@scripts/format.sh

clean:
	rm -rf $(BUILD_DIR)
