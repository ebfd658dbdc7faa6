# Quillon: the two everyday commands are `make run` and `make test`.
# Each sets up the machine (missing Debian packages), builds and then runs.

BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all setup host firmware qemu-image run test bench chip-count power-cut clean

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

# The drive's power-cut sweep at every change of the flash (make test tries every 13th).
power-cut: host
	QUILLON_POWER_CUT_STEP=1 python3 tests/power_cut/sweep.py $(BUILD)/quillon

# Speed side by side with python3 and Lua 5.4: the programs of bench/.
# BENCH="--callgrind" counts instructions instead of timing; names pick programs.
bench: host
	python3 tools/bench.py $(BUILD)/quillon $(BENCH)

# Instructions per empty loop iteration and per call on the emulated chip (qemu -icount).
chip-count: qemu-image
	python3 tools/chip_count.py $(BUILD)/mps2/quillon.elf

clean:
	rm -rf $(BUILD)
