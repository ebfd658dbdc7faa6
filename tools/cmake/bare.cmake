# The firmware image for the board (QLN_TARGET rp2040) or the emulated board (mps2): the portable
# firmware, the bare-metal RTOS layer and the board's linker script, linked into quillon.elf.
#
# rtos/bare/*.cpp is the kernel stand-in shared by both, rtos/usbd/*.cpp the USB classes, rtos/bare/<target>/*.cpp the board's clocks,
# console and reboot; rtos/bare/startup.cpp (vector table, reset handler) is compiled into the image
# itself so the vector table is always linked. On the board a budget check runs after every build.

set(QLN_BOARD_DIR ${CMAKE_SOURCE_DIR}/ports/zephyr-qln/boards)
set(QLN_LINKER_SCRIPT ${QLN_BOARD_DIR}/${QLN_TARGET}/quillon.ld)

file(GLOB QLN_RTOS_BARE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/rtos/bare/*.cpp ${CMAKE_SOURCE_DIR}/rtos/bare/${QLN_TARGET}/*.cpp
    ${CMAKE_SOURCE_DIR}/rtos/usbd/*.cpp)
list(FILTER QLN_RTOS_BARE_SOURCES EXCLUDE REGEX "/startup\\.cpp$")
add_library(qln_rtos_bare STATIC ${QLN_RTOS_BARE_SOURCES})
target_include_directories(qln_rtos_bare PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/rtos/include)
target_compile_options(qln_rtos_bare PRIVATE ${QLN_WARNINGS})
target_link_libraries(qln_rtos_bare PUBLIC qln_tlsf)
# The secure random source conditions its raw bits through Mbed TLS's SHA-256 (entropy.cpp).
target_link_libraries(qln_rtos_bare PRIVATE qln_mbedtls)

if(QLN_TARGET STREQUAL "mps2")
    # A reboot ends the emulation (exit status 0) instead of restarting the image.
    option(QLN_EXIT_ON_REBOOT "mps2: sys_reboot ends the emulation" ON)
    if(QLN_EXIT_ON_REBOOT)
        target_compile_definitions(qln_rtos_bare PRIVATE QLN_EXIT_ON_REBOOT=1)
    endif()
endif()

set(QLN_IMAGE_SOURCES ${CMAKE_SOURCE_DIR}/rtos/bare/startup.cpp)
if(QLN_TARGET STREQUAL "rp2040")
    # The second-stage boot loader: assembled on its own, padded, and its CRC appended, so the image
    # links the 256 bytes the boot ROM checks (the linker script asserts their size).
    set(QLN_BOOT2_SOURCE ${CMAKE_SOURCE_DIR}/rtos/bare/rp2040/boot2.S)
    set(QLN_BOOT2_OUT ${CMAKE_BINARY_DIR}/boot2)
    add_custom_command(
        OUTPUT ${QLN_BOOT2_OUT}/boot2_checksummed.S
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QLN_BOOT2_OUT}
        COMMAND ${CMAKE_C_COMPILER} -mcpu=cortex-m0plus -mthumb -c ${QLN_BOOT2_SOURCE} -o ${QLN_BOOT2_OUT}/boot2.o
        COMMAND ${CMAKE_OBJCOPY} -O binary -j .text.boot2 ${QLN_BOOT2_OUT}/boot2.o ${QLN_BOOT2_OUT}/boot2.bin
        COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/boot2_checksum.py ${QLN_BOOT2_OUT}/boot2.bin
                ${QLN_BOOT2_OUT}/boot2_checksummed.S
        DEPENDS ${QLN_BOOT2_SOURCE} ${CMAKE_SOURCE_DIR}/tools/boot2_checksum.py
        COMMENT "Assembling the second-stage boot loader with its CRC")
    list(APPEND QLN_IMAGE_SOURCES ${QLN_BOOT2_OUT}/boot2_checksummed.S)
endif()
add_executable(quillon ${QLN_IMAGE_SOURCES})
set_target_properties(quillon PROPERTIES SUFFIX ".elf" LINK_DEPENDS
    "${QLN_LINKER_SCRIPT};${QLN_BOARD_DIR}/common/sections.ld")
target_compile_options(quillon PRIVATE ${QLN_WARNINGS})
target_link_options(quillon PRIVATE -T${QLN_LINKER_SCRIPT} -L${QLN_BOARD_DIR}
    -Wl,-Map=${CMAKE_BINARY_DIR}/quillon.map)
# The firmware and the RTOS layer call each other in both directions.
target_link_libraries(quillon PRIVATE -Wl,--start-group qln_core qln_rtos_bare -Wl,--end-group)

add_custom_command(TARGET quillon POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:quillon> ${CMAKE_BINARY_DIR}/quillon.bin
    COMMENT "Writing quillon.bin")

if(QLN_TARGET STREQUAL "rp2040")
    # The file a person drops on the board's boot drive (BOOTSEL held at power-up).
    add_custom_command(TARGET quillon POST_BUILD
        COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makeuf2.py ${CMAKE_BINARY_DIR}/quillon.bin
                ${CMAKE_BINARY_DIR}/quillon.uf2
        COMMENT "Writing quillon.uf2")
    # A target of its own that runs on every build, so an image over budget fails every time, not
    # only when it is linked.
    add_custom_target(budget ALL
        COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/check_budget.py $<TARGET_FILE:quillon>
        DEPENDS quillon
        VERBATIM)
endif()
