// sharpdisplay.SharpMemoryFramebuffer: a memory-in-pixel LCD on SPI, offered to
// framebufferio as a frame buffer laid out as the panel takes it on the wire (command byte,
// then each row with its line address and a trailing zero), so a dirty row goes out as is.
#pragma once

#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/framebufferio/FramebufferDisplay.h"

struct sharpdisplay_framebuffer_obj_t {
    ks_obj_base_t base;
    busio_spi_obj_t *bus;
    busio_spi_obj_t inline_bus;   // the bus kept here after the program's heap is gone
    digitalio_digitalinout_obj_t chip_select;
    ks_buffer_info_t bufinfo;
    uint8_t *pending_rows;        // rows a swap could not send yet (bus busy), one bit each
    uint16_t width, height;
    uint32_t baudrate;
    bool full_refresh, jdi_display;
};

extern const ks_obj_type_t sharpdisplay_framebuffer_type;
extern const framebuffer_p_t sharpdisplay_framebuffer_proto;

// Bytes of one row in the frame buffer: line address, pixels, trailing zero.
uint32_t sharpdisplay_row_stride(uint16_t width, bool jdi_display);
void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t *self, busio_spi_obj_t *spi,
                                                   const mcu_pin_obj_t *chip_select, uint32_t baudrate,
                                                   uint16_t width, uint16_t height, bool jdi_display);
void common_hal_sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t *self,
                                                     const uint8_t *dirty_row_bitmask);
void common_hal_sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t *self);
void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t *self);
void sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t *self);
