# The host simulator: the firmware over the POSIX RTOS layer, plus every test.

file(GLOB_RECURSE QLN_RTOS_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/rtos/host/*.cpp
    ${CMAKE_SOURCE_DIR}/rtos/usbd/*.cpp)
# rtos/host/cable/ is the USB cable's helper, a native program of its own (below).
list(FILTER QLN_RTOS_HOST_SOURCES EXCLUDE REGEX "/rtos/host/cable/")
list(FILTER QLN_RTOS_HOST_SOURCES EXCLUDE REGEX "sim_main\\.cpp$")
add_library(qln_rtos_host STATIC ${QLN_RTOS_HOST_SOURCES})
target_include_directories(qln_rtos_host PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/rtos/include)
target_compile_options(qln_rtos_host PRIVATE ${QLN_WARNINGS})
target_link_libraries(qln_rtos_host PUBLIC pthread)

add_executable(quillon ${CMAKE_SOURCE_DIR}/rtos/host/sim_main.cpp)
target_compile_options(quillon PRIVATE ${QLN_WARNINGS})
# The firmware and the RTOS layer call each other in both directions.
target_link_libraries(quillon PRIVATE -Wl,--start-group qln_core qln_rtos_host -Wl,--end-group)

# The computer's side of the simulator's USB cable (--usb DIR): a native program over libfuse3,
# built beside the simulator by the host's own compiler (the simulator itself is 32-bit).
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(QLN_FUSE3 fuse3)
endif()
if(QLN_FUSE3_FOUND)
    set(QLN_USB_HOST ${CMAKE_BINARY_DIR}/quillon-usb-host)
    set(QLN_USB_HOST_SOURCE ${CMAKE_SOURCE_DIR}/rtos/host/cable/quillon_usb_host.cpp)
    add_custom_command(OUTPUT ${QLN_USB_HOST}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR} ${QLN_FUSE3_CFLAGS}
                ${QLN_USB_HOST_SOURCE} -o ${QLN_USB_HOST} ${QLN_FUSE3_LDFLAGS}
        DEPENDS ${QLN_USB_HOST_SOURCE} ${CMAKE_SOURCE_DIR}/rtos/host/cable/cable.h
        COMMENT "Building quillon-usb-host")
    add_custom_target(quillon_usb_host ALL DEPENDS ${QLN_USB_HOST})
else()
    message(STATUS "quillon-usb-host skipped: libfuse3 not found (the --usb cable stays unplugged)")
endif()

# ---- tests ---------------------------------------------------------------------------
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# One helper for every GoogleTest program: the firmware's code, the host RTOS layer.
function(qln_add_gtest name)
    add_executable(${name} ${ARGN})
    target_compile_options(${name} PRIVATE ${QLN_WARNINGS})
    target_link_libraries(${name} PRIVATE -Wl,--start-group qln_core qln_rtos_host -Wl,--end-group
        GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30)
endfunction()

# A GoogleTest program of the language core alone: the core's objects, the stand-in of its
# seam (tests/unit/seam_standin.cpp), the register spill helper and the host views of
# tokens and trees; nothing else of the firmware.
function(qln_add_core_gtest name)
    add_executable(${name} ${ARGN} $<TARGET_OBJECTS:qln_py>
        ${CMAKE_SOURCE_DIR}/tests/unit/seam_standin.cpp ${CMAKE_SOURCE_DIR}/shared/runtime/gchelper.cpp
        ${CMAKE_SOURCE_DIR}/host/token_view.cpp ${CMAKE_SOURCE_DIR}/host/tree_view.cpp)
    add_dependencies(${name} qln_genhdr)
    target_include_directories(${name} PRIVATE ${QLN_INCLUDE_DIRS})
    target_compile_options(${name} PRIVATE ${QLN_WARNINGS})
    target_link_libraries(${name} PRIVATE GTest::gtest_main m)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30)
endfunction()

add_subdirectory(${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/tests)
