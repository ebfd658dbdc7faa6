# Quillon: the two everyday commands are `make run` and `make test`.
# Each sets up the machine (missing Debian packages), builds and then runs.

BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all setup host firmware qemu-image run test bench power-cut clean gc-stress asan ubsan sanitize hostile alloc-sweep

all: host

setup:
	@sh tools/setup.sh

$(BUILD)/host/Makefile: CMakeLists.txt | setup
	cmake -S . -B $(BUILD)/host -DQLN_TARGET=host -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

host: setup $(BUILD)/host/Makefile
	cmake --build $(BUILD)/host -j $(JOBS)
	@ln -sf host/quillon $(BUILD)/quillon

# The board image, checked against the flash and RAM budgets.
firmware: setup
	cmake -S . -B $(BUILD)/rp2040 -DQLN_TARGET=rp2040 -DCMAKE_TOOLCHAIN_FILE=tools/cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
	cmake --build $(BUILD)/rp2040 -j $(JOBS)

# The same portable code linked for an emulated Cortex-M board.
qemu-image: setup
	cmake -S . -B $(BUILD)/mps2 -DQLN_TARGET=mps2 -DCMAKE_TOOLCHAIN_FILE=tools/cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
	cmake --build $(BUILD)/mps2 -j $(JOBS)

run: host
	$(BUILD)/quillon $(ARGS)

test: host firmware qemu-image
	ctest --test-dir $(BUILD)/host --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory hostile HOSTILE_SCALE=$(TEST_HOSTILE_SCALE)

# Hostile builds of the simulator, each in its own tree, running the unit suites and the
# script tests (tools/run_hostile.py): HOSTILE_SCALE is the share of the scripts run, 1 all.
# `make test` runs the collector stress and both sanitizers (in one tree) at its own scale.
HOSTILE_SCALE      ?= 1
TEST_HOSTILE_SCALE ?= 0.5
# Optimised lightly, with line tables only: half the compile time, reports still name lines.
HOSTILE_CMAKE = cmake -S . -B $(BUILD)/$@ -DQLN_TARGET=host -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
HOSTILE_RUN = cmake --build $(BUILD)/$@ -j $(JOBS) && \
	python3 tools/run_hostile.py $(BUILD)/$@ --jobs $(JOBS) --scale $(HOSTILE_SCALE)

gc-stress: setup
	$(HOSTILE_CMAKE) -DQLN_GC_STRESS=ON && $(HOSTILE_RUN)
asan: setup
	$(HOSTILE_CMAKE) -DQLN_ASAN=ON && $(HOSTILE_RUN)
ubsan: setup
	$(HOSTILE_CMAKE) -DQLN_UBSAN=ON && $(HOSTILE_RUN)
sanitize: setup
	$(HOSTILE_CMAKE) -DQLN_ASAN=ON -DQLN_UBSAN=ON && $(HOSTILE_RUN)
hostile: gc-stress sanitize

# Every script test of the core with its Nth heap or RTOS-allocator allocation failing.
ALLOC_SWEEP_POINTS ?= 40
alloc-sweep: host
	python3 tools/alloc_sweep.py $(BUILD)/quillon --points $(ALLOC_SWEEP_POINTS) --jobs $(JOBS)

# The drive's power-cut sweep at every change of the flash (make test tries every 13th).
power-cut: host
	QUILLON_POWER_CUT_STEP=1 python3 tests/power_cut/sweep.py $(BUILD)/quillon

# Speed side by side with python3: the programs of bench/.
bench: host
	python3 tools/bench.py $(BUILD)/quillon

clean:
	rm -rf $(BUILD)
