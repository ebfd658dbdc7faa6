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

if(QLN_TARGET STREQUAL "mps2")
    # A reboot ends the emulation (exit status 0) instead of restarting the image.
    option(QLN_EXIT_ON_REBOOT "mps2: sys_reboot ends the emulation" ON)
    if(QLN_EXIT_ON_REBOOT)
        target_compile_definitions(qln_rtos_bare PRIVATE QLN_EXIT_ON_REBOOT=1)
    endif()
endif()

add_executable(quillon ${CMAKE_SOURCE_DIR}/rtos/bare/startup.cpp)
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
    # A target of its own that runs on every build, so an image over budget fails every time, not
    # only when it is linked.
    add_custom_target(budget ALL
        COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/check_budget.py $<TARGET_FILE:quillon>
        DEPENDS quillon
        VERBATIM)
endif()
