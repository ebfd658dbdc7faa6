// The module tables: every built-in module object, and the two name tables that import
// searches (py/builtinimport.cpp) and help("modules") lists.
//
// The built-in table always wins over files; the extensible table is searched after the
// files of sys.path, so a file of the same name replaces its module. Both are constant
// data in the order below; a module whose code has not landed yet keeps its place as a
// comment naming it, to be replaced by its entry when it does. The entries are expanded
// once, by the firmware (supervisor/shared/module_tables.cpp), and reach the core through
// py/seam.h.
#pragma once

#include "py/objmodule.h"

// Joins the separately compiled modules to the tables that import searches. A module's own source
// defines its constant object, the declarations here let other files take its address, and the two
// list macros pair that address with the interned name. The lists produce nothing until they are
// expanded inside an array initialiser. Adding a module therefore takes a definition, a
// declaration here and an entry in exactly one list, and the choice of list decides whether a file
// can replace it. In C++ a const object at namespace scope is private to its file unless declared
// extern, so a defining source should include this header first.
extern const ks_obj_module_t ks_module_builtins;
extern const ks_obj_module_t ks_module_gc;
extern const ks_obj_module_t ks_module_kestrel;
// The module object is constant, but what a program sees through it is not: its `modules` entry
// points at the dict of loaded modules inside ks_state_ctx, which lies in the interpreter state.
extern const ks_obj_module_t ks_module_sys;
extern const ks_obj_module_t ks_module_traceback;
// The three underscores are the separator of the ks_module_ prefix followed by the two that begin
// the Python name. KS_QSTR___future__ is formed the same way, and so are the names for __main__
// below.
extern const ks_obj_module_t ks_module___future__;
extern const ks_obj_module_t ks_module___main__;
// This module belongs to the extensible list, together with collections, errno, io and json. An
// array.py on sys.path is therefore found before it, whereas a math.py would never replace
// ks_module_math, which is in the other list.
extern const ks_obj_module_t ks_module_array;
extern const ks_obj_module_t ks_module_collections;
extern const ks_obj_module_t ks_module_errno;
extern const ks_obj_module_t ks_module_io;
extern const ks_obj_module_t ks_module_os;
extern const ks_obj_module_t ks_module_storage;
extern const ks_obj_module_t ks_module_aesio;
extern const ks_obj_module_t ks_module_getpass;
extern const ks_obj_module_t ks_module_hashlib;
extern const ks_obj_module_t ks_module_rainbowio;
extern const ks_obj_module_t ks_module_time;
extern const ks_obj_module_t ks_module_warnings;
extern const ks_obj_module_t ks_module_zlib;
extern const ks_obj_module_t ks_module_math;
extern const ks_obj_module_t ks_module_random;
extern const ks_obj_module_t ks_module_struct;
extern const ks_obj_module_t ks_module_json;
extern const ks_obj_module_t ks_module_msgpack;
extern const ks_obj_module_t ks_module_board;
extern const ks_obj_module_t ks_module_busio;
extern const ks_obj_module_t ks_module_digitalio;
extern const ks_obj_module_t ks_module_microcontroller;
extern const ks_obj_module_t ks_module_nvm;
extern const ks_obj_module_t ks_module_rotaryio;
extern const ks_obj_module_t ks_module_sdcardio;
// The package and its two submodules are three separate objects with three separate entries. The
// dot of a submodule's Python name is spelled _dot_ in the interned name but is a plain underscore
// in the object's name: KS_QSTR_wrenfield_bus_device_dot_i2c_device goes with
// ks_module_wrenfield_bus_device_i2c_device.
extern const ks_obj_module_t ks_module_wrenfield_bus_device;
extern const ks_obj_module_t ks_module_wrenfield_bus_device_i2c_device;
extern const ks_obj_module_t ks_module_wrenfield_bus_device_spi_device;
extern const ks_obj_module_t ks_module_supervisor;
extern const ks_obj_module_t ks_module_usb_cdc;
extern const ks_obj_module_t ks_module_ipaddress;
extern const ks_obj_module_t ks_module_socketpool;
extern const ks_obj_module_t ks_module_wifi;
extern const ks_obj_module_t ks_module_ssl;
extern const ks_obj_module_t ks_module_busdisplay;
extern const ks_obj_module_t ks_module_displayio;
extern const ks_obj_module_t ks_module_fourwire;
extern const ks_obj_module_t ks_module_i2cdisplaybus;
extern const ks_obj_module_t ks_module_vectorio;
extern const ks_obj_module_t ks_module_fontio;
extern const ks_obj_module_t ks_module_terminalio;
extern const ks_obj_module_t ks_module_tilepalettemapper;
extern const ks_obj_module_t ks_module_lvfontio;
extern const ks_obj_module_t ks_module_sharpdisplay;
extern const ks_obj_module_t ks_module_framebufferio;
extern const ks_obj_module_t ks_module_epaperdisplay;
extern const ks_obj_module_t ks_module_supervisor;
extern const ks_obj_module_t ks_module_usb_cdc;
extern const ks_obj_module_t ks_module_gifio;
extern const ks_obj_module_t ks_module_jpegio;
extern const ks_obj_module_t ks_module_bitmaptools;
// The order of these declarations has no effect; the order of entries in the lists is what reaches
// the tables. This one stands last here, yet its entry comes near the top of its list.
extern const ks_obj_module_t ks_module_bitmapfilter;

// Expands to one braced name and address pair with its own trailing comma, so entries are written
// one after another with nothing between them. KS_MODULE_ENTRY(KS_QSTR_io, ks_module_io) gives
// {KS_ROM_QSTR(KS_QSTR_io), KS_ROM_PTR(&(ks_module_io))}, and the comma after the last entry is
// allowed in an initialiser. Notes inside the lists must use the block form: the backslashes join
// the lines before comments are removed, so a line comment would swallow all the entries after it.
// A misspelled name in a list shows up only where that list is expanded, not in this header.
#define KS_MODULE_ENTRY(q, module) {KS_ROM_QSTR(q), KS_ROM_PTR(&(module))},

// Modules that always win over files, in name order (dotted names are whole entries).
#define KS_BUILTIN_MODULE_TABLE_ENTRIES                                 \
    /* later: wrenfield_bus_device.i2c_device                        */ \
    /* later: wrenfield_bus_device.spi_device                        */ \
    KS_MODULE_ENTRY(KS_QSTR_aesio, ks_module_aesio)                     \
    KS_MODULE_ENTRY(KS_QSTR_wrenfield_bus_device, ks_module_wrenfield_bus_device) \
    KS_MODULE_ENTRY(KS_QSTR_wrenfield_bus_device_dot_i2c_device, ks_module_wrenfield_bus_device_i2c_device) \
    KS_MODULE_ENTRY(KS_QSTR_wrenfield_bus_device_dot_spi_device, ks_module_wrenfield_bus_device_spi_device) \
    KS_MODULE_ENTRY(KS_QSTR_bitmapfilter, ks_module_bitmapfilter)   \
    KS_MODULE_ENTRY(KS_QSTR_bitmaptools, ks_module_bitmaptools)     \
    KS_MODULE_ENTRY(KS_QSTR_board, ks_module_board)                 \
    KS_MODULE_ENTRY(KS_QSTR_builtins, ks_module_builtins)               \
    KS_MODULE_ENTRY(KS_QSTR_busdisplay, ks_module_busdisplay)       \
    KS_MODULE_ENTRY(KS_QSTR_busio, ks_module_busio)                 \
    KS_MODULE_ENTRY(KS_QSTR_digitalio, ks_module_digitalio)         \
    KS_MODULE_ENTRY(KS_QSTR_displayio, ks_module_displayio)         \
    KS_MODULE_ENTRY(KS_QSTR_epaperdisplay, ks_module_epaperdisplay) \
    KS_MODULE_ENTRY(KS_QSTR_fontio, ks_module_fontio)               \
    KS_MODULE_ENTRY(KS_QSTR_fourwire, ks_module_fourwire)           \
    KS_MODULE_ENTRY(KS_QSTR_framebufferio, ks_module_framebufferio) \
    KS_MODULE_ENTRY(KS_QSTR_gc, ks_module_gc)                           \
    KS_MODULE_ENTRY(KS_QSTR_getpass, ks_module_getpass)                 \
    KS_MODULE_ENTRY(KS_QSTR_gifio, ks_module_gifio)                 \
    KS_MODULE_ENTRY(KS_QSTR_hashlib, ks_module_hashlib)                 \
    KS_MODULE_ENTRY(KS_QSTR_ipaddress, ks_module_ipaddress) \
    KS_MODULE_ENTRY(KS_QSTR_i2cdisplaybus, ks_module_i2cdisplaybus) \
    KS_MODULE_ENTRY(KS_QSTR_lvfontio, ks_module_lvfontio)           \
    KS_MODULE_ENTRY(KS_QSTR_jpegio, ks_module_jpegio)               \
    KS_MODULE_ENTRY(KS_QSTR_math, ks_module_math)                       \
    KS_MODULE_ENTRY(KS_QSTR_kestrel, ks_module_kestrel)                 \
    KS_MODULE_ENTRY(KS_QSTR_msgpack, ks_module_msgpack)                 \
    KS_MODULE_ENTRY(KS_QSTR_os, ks_module_os)                           \
    KS_MODULE_ENTRY(KS_QSTR_rainbowio, ks_module_rainbowio)             \
    KS_MODULE_ENTRY(KS_QSTR_random, ks_module_random)                   \
    KS_MODULE_ENTRY(KS_QSTR_microcontroller, ks_module_microcontroller)\
    KS_MODULE_ENTRY(KS_QSTR_nvm, ks_module_nvm)                     \
    KS_MODULE_ENTRY(KS_QSTR_rotaryio, ks_module_rotaryio)           \
    KS_MODULE_ENTRY(KS_QSTR_sdcardio, ks_module_sdcardio)           \
    KS_MODULE_ENTRY(KS_QSTR_socketpool, ks_module_socketpool) \
    KS_MODULE_ENTRY(KS_QSTR_ssl, ks_module_ssl) \
    KS_MODULE_ENTRY(KS_QSTR_sharpdisplay, ks_module_sharpdisplay) \
    KS_MODULE_ENTRY(KS_QSTR_storage, ks_module_storage)                 \
    KS_MODULE_ENTRY(KS_QSTR_struct, ks_module_struct)                   \
    KS_MODULE_ENTRY(KS_QSTR_supervisor, ks_module_supervisor)           \
    KS_MODULE_ENTRY(KS_QSTR_sys, ks_module_sys)                         \
    KS_MODULE_ENTRY(KS_QSTR_terminalio, ks_module_terminalio)       \
    KS_MODULE_ENTRY(KS_QSTR_tilepalettemapper, ks_module_tilepalettemapper)\
    KS_MODULE_ENTRY(KS_QSTR_time, ks_module_time)                       \
    KS_MODULE_ENTRY(KS_QSTR_traceback, ks_module_traceback)             \
    KS_MODULE_ENTRY(KS_QSTR_usb_cdc, ks_module_usb_cdc)                 \
    KS_MODULE_ENTRY(KS_QSTR_vectorio, ks_module_vectorio)           \
    KS_MODULE_ENTRY(KS_QSTR_warnings, ks_module_warnings)               \
    KS_MODULE_ENTRY(KS_QSTR_wifi, ks_module_wifi) \
    KS_MODULE_ENTRY(KS_QSTR_zlib, ks_module_zlib)                       \
    KS_MODULE_ENTRY(KS_QSTR___future__, ks_module___future__)           \
    KS_MODULE_ENTRY(KS_QSTR___main__, ks_module___main__)

// Modules that a file of the same name on sys.path replaces.
#define KS_BUILTIN_EXTENSIBLE_MODULE_TABLE_ENTRIES                      \
    KS_MODULE_ENTRY(KS_QSTR_array, ks_module_array)                     \
    KS_MODULE_ENTRY(KS_QSTR_collections, ks_module_collections)         \
    KS_MODULE_ENTRY(KS_QSTR_errno, ks_module_errno)                     \
    KS_MODULE_ENTRY(KS_QSTR_io, ks_module_io)                           \
    KS_MODULE_ENTRY(KS_QSTR_json, ks_module_json)
