// The module tables: every built-in module object, and the two name tables that import
// searches (py/builtinimport.cpp) and help("modules") lists.
//
// The built-in table always wins over files; the extensible table is searched after the
// files of sys.path, so a file of the same name replaces its module. Both are constant
// data in the order below; a module whose code has not landed yet keeps its place as a
// comment naming it, to be replaced by its entry when it does. The entries are expanded
// once, in py/objmodule.cpp.
#pragma once

#include "py/objmodule.h"

extern const ks_obj_module_t ks_module_builtins;
extern const ks_obj_module_t ks_module_gc;
extern const ks_obj_module_t ks_module_kestrel;
extern const ks_obj_module_t ks_module_sys;
extern const ks_obj_module_t ks_module_traceback;
extern const ks_obj_module_t ks_module___future__;
extern const ks_obj_module_t ks_module___main__;
extern const ks_obj_module_t ks_module_array;
extern const ks_obj_module_t ks_module_collections;
extern const ks_obj_module_t ks_module_errno;
extern const ks_obj_module_t ks_module_io;
extern const ks_obj_module_t ks_module_os;
extern const ks_obj_module_t ks_module_storage;
extern const ks_obj_module_t ks_module_supervisor;
extern const ks_obj_module_t ks_module_usb_cdc;

#define KS_MODULE_ENTRY(q, module) {KS_ROM_QSTR(q), KS_ROM_PTR(&(module))},

// Modules that always win over files, in name order (dotted names are whole entries).
#define KS_BUILTIN_MODULE_TABLE_ENTRIES                                 \
    /* later: wrenfield_bus_device                                   */ \
    /* later: wrenfield_bus_device.i2c_device                        */ \
    /* later: wrenfield_bus_device.spi_device                        */ \
    /* later: aesio                                                  */ \
    /* later: bitmapfilter                                           */ \
    /* later: bitmaptools                                            */ \
    /* later: board                                                  */ \
    KS_MODULE_ENTRY(KS_QSTR_builtins, ks_module_builtins)               \
    /* later: busdisplay                                             */ \
    /* later: busio                                                  */ \
    /* later: digitalio                                              */ \
    /* later: displayio                                              */ \
    /* later: epaperdisplay                                          */ \
    /* later: fontio                                                 */ \
    /* later: fourwire                                               */ \
    /* later: framebufferio                                          */ \
    KS_MODULE_ENTRY(KS_QSTR_gc, ks_module_gc)                           \
    /* later: getpass                                                */ \
    /* later: gifio                                                  */ \
    /* later: hashlib                                                */ \
    /* later: i2cdisplaybus                                          */ \
    /* later: ipaddress                                              */ \
    /* later: jpegio                                                 */ \
    /* later: lvfontio                                               */ \
    /* later: math                                                   */ \
    /* later: microcontroller                                        */ \
    KS_MODULE_ENTRY(KS_QSTR_kestrel, ks_module_kestrel)                 \
    /* later: msgpack                                                */ \
    /* later: nvm                                                    */ \
    KS_MODULE_ENTRY(KS_QSTR_os, ks_module_os)                           \
    /* later: rainbowio                                              */ \
    /* later: random                                                 */ \
    /* later: rotaryio                                               */ \
    /* later: sdcardio                                               */ \
    /* later: sharpdisplay                                           */ \
    /* later: socketpool                                             */ \
    /* later: ssl                                                    */ \
    KS_MODULE_ENTRY(KS_QSTR_storage, ks_module_storage)                 \
    /* later: struct                                                 */ \
    KS_MODULE_ENTRY(KS_QSTR_supervisor, ks_module_supervisor)           \
    KS_MODULE_ENTRY(KS_QSTR_sys, ks_module_sys)                         \
    /* later: terminalio                                             */ \
    /* later: tilepalettemapper                                      */ \
    /* later: time                                                   */ \
    KS_MODULE_ENTRY(KS_QSTR_traceback, ks_module_traceback)             \
    KS_MODULE_ENTRY(KS_QSTR_usb_cdc, ks_module_usb_cdc)                 \
    /* later: vectorio                                               */ \
    /* later: warnings                                               */ \
    /* later: wifi                                                   */ \
    /* later: zlib                                                   */ \
    KS_MODULE_ENTRY(KS_QSTR___future__, ks_module___future__)           \
    KS_MODULE_ENTRY(KS_QSTR___main__, ks_module___main__)

// Modules that a file of the same name on sys.path replaces.
#define KS_BUILTIN_EXTENSIBLE_MODULE_TABLE_ENTRIES                      \
    KS_MODULE_ENTRY(KS_QSTR_array, ks_module_array)                     \
    KS_MODULE_ENTRY(KS_QSTR_collections, ks_module_collections)         \
    KS_MODULE_ENTRY(KS_QSTR_errno, ks_module_errno)                     \
    KS_MODULE_ENTRY(KS_QSTR_io, ks_module_io)                           \
    /* later: json                                                   */
