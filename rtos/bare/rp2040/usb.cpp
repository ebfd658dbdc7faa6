// The RP2040's USB device controller: the layer's hooks under the USB device stack (usbd_enable
// brings the controller up), the control endpoint with the standard requests, and the packet
// primitives the class drivers use (usb.h).
//
// The controller keeps its endpoint and buffer control words and the packet buffers in its 4 KB
// dual-port RAM, which is written a word at a time. Every endpoint is single-buffered with an
// interrupt per buffer: endpoint 0 uses the fixed buffer at 0x100 for both directions, endpoint n
// direction d the 64 bytes at 0x180 + 64 (2 (n - 1) + d). The data toggle of each endpoint
// direction is kept here and flipped with every packet armed.
//
// Control transfers: the reply of an IN request is built in `control.buf` and sent a packet at a
// time, with a zero-length packet when it ends on a packet boundary short of what the host asked
// for; the status stage follows. SET_ADDRESS takes effect after its status stage, as the standard
// requires. Class requests go to the class that owns the interface in the request's index (also for
// a request addressed to the device, as some hosts send the serial line state).
//
// Everything here runs in the controller's interrupt (priority PRIO_DEVICE), except port_enable and
// port_disable, which mask it while they change the controller.
#include "rtos/bare/rp2040/usb.h"

#include <string.h>

#include "rtos/bare/bare.h"

namespace bare::usb {

namespace {

constexpr uintptr_t RESETS_RESET = 0x4000C000, RESETS_DONE = 0x4000C008;
constexpr uint32_t RESET_USBCTRL = 1u << 24;

constexpr uintptr_t DPRAM = 0x50100000, DPRAM_SIZE = 4096;
constexpr uintptr_t REGS = 0x50110000;
constexpr uintptr_t ADDR_ENDP = REGS + 0x00, MAIN_CTRL = REGS + 0x40, SIE_CTRL = REGS + 0x4C,
                    SIE_STATUS = REGS + 0x50, BUFF_STATUS = REGS + 0x58, EP_STALL_ARM = REGS + 0x68,
                    USB_MUXING = REGS + 0x74, USB_PWR = REGS + 0x78, INTE = REGS + 0x90, INTS = REGS + 0x98;

constexpr uint32_t MAIN_CTRL_CONTROLLER_EN = 1u << 0;
constexpr uint32_t SIE_CTRL_EP0_INT_1BUF = 1u << 29, SIE_CTRL_PULLUP_EN = 1u << 16;
constexpr uint32_t SIE_STATUS_BUS_RESET = 1u << 19, SIE_STATUS_SETUP_REC = 1u << 17;
constexpr uint32_t MUXING_TO_PHY = 1u << 0, MUXING_SOFTCON = 1u << 3;
constexpr uint32_t PWR_VBUS_DETECT = 1u << 2, PWR_VBUS_DETECT_OVERRIDE_EN = 1u << 3;
constexpr uint32_t INT_BUFF_STATUS = 1u << 4, INT_BUS_RESET = 1u << 12, INT_SETUP_REQ = 1u << 16;
constexpr unsigned USBCTRL_IRQ = 5;

constexpr uint32_t EP_ENABLE = 1u << 31, EP_INT_PER_BUFFER = 1u << 29;
constexpr unsigned EP_TYPE_SHIFT = 26;
constexpr uint32_t BUF_LEN_MASK = 0x3FF, BUF_AVAILABLE = 1u << 10, BUF_STALL = 1u << 11,
                   BUF_DATA1 = 1u << 13, BUF_LAST = 1u << 14, BUF_FULL = 1u << 15;
constexpr uintptr_t EP0_BUFFER = 0x100, FIRST_BUFFER = 0x180;

// Standard requests and descriptor types.
constexpr uint8_t REQ_GET_STATUS = 0, REQ_CLEAR_FEATURE = 1, REQ_SET_FEATURE = 3, REQ_SET_ADDRESS = 5,
                  REQ_GET_DESCRIPTOR = 6, REQ_GET_CONFIGURATION = 8, REQ_SET_CONFIGURATION = 9,
                  REQ_GET_INTERFACE = 10, REQ_SET_INTERFACE = 11;
constexpr uint16_t FEATURE_ENDPOINT_HALT = 0;
constexpr uint8_t TYPE_MASK = 0x60, TYPE_STANDARD = 0x00, TYPE_CLASS = 0x20;
constexpr uint8_t RECIPIENT_MASK = 0x1F, RECIPIENT_DEVICE = 0, RECIPIENT_INTERFACE = 1, RECIPIENT_ENDPOINT = 2;

struct Setup {
    uint8_t request_type, request;
    uint16_t value, index, length;
};

struct Control {
    Setup setup;
    alignas(4) uint8_t buf[256];  // the longest descriptor: a string of 126 characters
    size_t len, sent, chunk;      // the IN data stage
    bool in_data, zero_packet;    // an IN data stage is running; it still owes a zero-length packet
    bool out_data;                // waiting for the data stage of an OUT request
    uint8_t new_address;          // set once the status stage is through
};

usbd_context *ctx;
Control control;
bool data1[16][2];  // the next packet's toggle, by endpoint number and direction (0 IN, 1 OUT)
const EndpointOwner *owners[16][2];
bool stalled[16][2];
bool armed[16][2];  // a buffer is with the controller (endpoints 1 to 15)
volatile uint32_t session_count;

unsigned dir(uint8_t address) { return is_in(address) ? 0 : 1; }

volatile uint32_t &buffer_control(uint8_t address) {
    return reg(DPRAM + 0x80 + 8 * number(address) + 4 * dir(address));
}

volatile uint32_t &endpoint_control(uint8_t address) {
    return reg(DPRAM + 0x08 + 8 * (number(address) - 1) + 4 * dir(address));
}

uintptr_t buffer_offset(uint8_t address) {
    unsigned n = number(address);
    return n == 0 ? EP0_BUFFER : FIRST_BUFFER + PACKET * (2 * (n - 1) + dir(address));
}

// The dual-port RAM takes whole words.
void copy_to_dpram(uintptr_t offset, const uint8_t *src, size_t len) {
    for (size_t i = 0; i < len; i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4 && i + k < len; k++) w |= uint32_t(src[i + k]) << (8 * k);
        reg(DPRAM + offset + i) = w;
    }
}

void copy_from_dpram(uint8_t *dst, uintptr_t offset, size_t len) {
    for (size_t i = 0; i < len; i += 4) {
        uint32_t w = reg(DPRAM + offset + i);
        for (size_t k = 0; k < 4 && i + k < len; k++) dst[i + k] = uint8_t(w >> (8 * k));
    }
}

// Hands a buffer to the controller. The control word is written first without AVAILABLE: the
// controller runs on its own 48 MHz clock and must see the rest settled before it takes the buffer
// (12 system clocks cover it at any clk_sys up to 133 MHz).
// Arming an armed endpoint again changes nothing: its toggle must flip once per packet.
void arm(uint8_t address, uint32_t word) {
    unsigned n = number(address), d = dir(address);
    if (n != 0) {
        if (armed[n][d]) return;
        armed[n][d] = true;
    }
    if (data1[n][d]) word |= BUF_DATA1;
    data1[n][d] = !data1[n][d];
    volatile uint32_t &bc = buffer_control(address);
    bc = word;
    __asm__ volatile("nop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop" ::: "memory");
    bc = word | BUF_AVAILABLE;
}

// ---- control transfers ------------------------------------------------------------------------

void control_stall() {
    reg(EP_STALL_ARM) = 0x3;
    buffer_control(0x80) = BUF_STALL;
    buffer_control(0x00) = BUF_STALL;
}

// The status stage after a request without data or with OUT data: a zero-length IN packet.
void control_status_in() {
    data1[0][0] = true;
    ep_send(0x80, nullptr, 0);
}

void control_send_chunk() {
    size_t n = control.len - control.sent;
    if (n > PACKET) n = PACKET;
    if (n == 0) control.zero_packet = false;
    control.chunk = n;
    ep_send(0x80, control.buf + control.sent, n);
}

// Starts the IN data stage of a reply of `len` bytes.
void control_reply(size_t len) {
    if (len > control.setup.length) len = control.setup.length;
    control.len = len;
    control.sent = 0;
    control.in_data = true;
    control.zero_packet = len < control.setup.length && len % PACKET == 0;
    data1[0][0] = true;
    control_send_chunk();
}

void control_in_done() {
    if (control.new_address) {
        reg(ADDR_ENDP) = control.new_address;
        control.new_address = 0;
    }
    if (!control.in_data) return;
    control.sent += control.chunk;
    if (control.sent < control.len || control.zero_packet) {
        control_send_chunk();
        return;
    }
    // The data stage is through: the host's zero-length OUT packet closes the transfer.
    control.in_data = false;
    data1[0][1] = true;
    ep_receive(0x00);
}

void set_configuration(uint8_t value) {
    if (value != 0 && (!ctx->config || value != ctx->config->value)) {
        control_stall();
        return;
    }
    cdc_reset();
    msc_reset();
    for (auto &o : owners) o[0] = o[1] = nullptr;
    session_count = session_count + 1;
    ctx->configuration = value;
    if (value) {
        cdc_configure(ctx);
        msc_configure(ctx);
    }
    control_status_in();
    usbd::notify(ctx, USBD_MSG_CONFIGURATION, value, nullptr);
}

// Halting or resuming an endpoint (SET_FEATURE and CLEAR_FEATURE of ENDPOINT_HALT). Clearing always
// resets the toggle to DATA0, as the standard asks.
bool endpoint_feature(uint8_t address, bool halt) {
    unsigned n = number(address), d = dir(address);
    if (n == 0) return true;
    if (!owners[n][d]) return false;
    if (halt) {
        ep_stall(address);
    } else {
        stalled[n][d] = false;
        armed[n][d] = false;
        data1[n][d] = false;
        buffer_control(address) = 0;
        msc_endpoint_cleared(address);
    }
    return true;
}

size_t descriptor(uint16_t value) {
    uint8_t type = uint8_t(value >> 8), index = uint8_t(value);
    size_t full = 0;
    switch (type) {
        case usbd::DESC_DEVICE:
            full = usbd::device_descriptor(ctx, control.buf, sizeof control.buf);
            break;
        case usbd::DESC_CONFIGURATION:
            full = usbd::configuration_descriptor(ctx, control.buf, sizeof control.buf);
            break;
        case usbd::DESC_STRING:
            full = usbd::string_descriptor(ctx, index, control.buf, sizeof control.buf);
            break;
    }
    return full < sizeof control.buf ? full : sizeof control.buf;
}

void standard_request(const Setup &s) {
    uint8_t recipient = s.request_type & RECIPIENT_MASK;
    switch (s.request) {
        case REQ_GET_DESCRIPTOR: {
            size_t n = descriptor(s.value);
            if (n == 0) return control_stall();
            return control_reply(n);
        }
        case REQ_SET_ADDRESS:
            control.new_address = uint8_t(s.value & 0x7F);
            return control_status_in();
        case REQ_SET_CONFIGURATION:
            return set_configuration(uint8_t(s.value));
        case REQ_GET_CONFIGURATION:
            control.buf[0] = ctx->configuration;
            return control_reply(1);
        case REQ_GET_INTERFACE:
            control.buf[0] = 0;
            return control_reply(1);
        case REQ_SET_INTERFACE:
            return s.value == 0 ? control_status_in() : control_stall();
        case REQ_GET_STATUS: {
            bool halted = recipient == RECIPIENT_ENDPOINT && stalled[number(uint8_t(s.index))][dir(uint8_t(s.index))];
            bool self_powered = recipient == RECIPIENT_DEVICE && ctx->self_powered;
            control.buf[0] = uint8_t(halted || self_powered);
            control.buf[1] = 0;
            return control_reply(2);
        }
        case REQ_CLEAR_FEATURE:
        case REQ_SET_FEATURE:
            if (recipient == RECIPIENT_ENDPOINT && s.value == FEATURE_ENDPOINT_HALT &&
                endpoint_feature(uint8_t(s.index), s.request == REQ_SET_FEATURE)) {
                return control_status_in();
            }
            return recipient == RECIPIENT_DEVICE ? control_status_in() : control_stall();
    }
    control_stall();
}

// A class request with its data (OUT requests: what the host sent). Returns the reply's length.
int class_request(const Setup &s, uint8_t *data, size_t len) {
    uint8_t interface = uint8_t(s.index);
    int n = cdc_request(interface, s.request, s.value, data, len);
    if (n == NOT_MINE) n = msc_request(interface, s.request, s.value, data, len);
    return n;
}

void run_class_request(const Setup &s) {
    int n = class_request(s, control.buf, s.length < sizeof control.buf ? s.length : sizeof control.buf);
    if (n < 0) return control_stall();
    if (s.request_type & 0x80) return control_reply(size_t(n));
    control_status_in();
}

void setup_received() {
    uint8_t raw[8];
    copy_from_dpram(raw, 0, sizeof raw);
    Setup s = {raw[0], raw[1], uint16_t(raw[2] | raw[3] << 8), uint16_t(raw[4] | raw[5] << 8),
               uint16_t(raw[6] | raw[7] << 8)};
    control = Control{};
    control.setup = s;
    reg(EP_STALL_ARM) = 0;
    data1[0][0] = data1[0][1] = true;  // the first data packet after SETUP is DATA1
    uint8_t type = s.request_type & TYPE_MASK;
    if (type == TYPE_STANDARD) return standard_request(s);
    if (type != TYPE_CLASS) return control_stall();
    if (!(s.request_type & 0x80) && s.length > 0) {
        if (s.length > sizeof control.buf) return control_stall();
        control.out_data = true;
        return ep_receive(0x00);  // the request runs once its data is in
    }
    run_class_request(s);
}

void control_out_done(const uint8_t *data, size_t len) {
    if (!control.out_data) return;  // the status stage of an IN transfer
    control.out_data = false;
    size_t n = len < control.setup.length ? len : control.setup.length;
    memcpy(control.buf, data, n);
    int r = class_request(control.setup, control.buf, n);
    if (r < 0) return control_stall();
    control_status_in();
}

// ---- the bus ------------------------------------------------------------------------------------

void bus_reset() {
    reg(ADDR_ENDP) = 0;
    cdc_reset();
    msc_reset();
    for (unsigned n = 1; n < 16; n++) {
        for (unsigned d = 0; d < 2; d++) {
            if (owners[n][d]) endpoint_control(uint8_t(d ? n : 0x80 | n)) = 0;
            owners[n][d] = nullptr;
            stalled[n][d] = false;
            armed[n][d] = false;
            data1[n][d] = false;
        }
    }
    control = Control{};
    session_count = session_count + 1;
    if (ctx) {
        ctx->configuration = 0;
        usbd::notify(ctx, USBD_MSG_RESET, 0, nullptr);
    }
}

void buffers_done(uint32_t status) {
    for (unsigned bit = 0; status; bit++, status >>= 1) {
        if (!(status & 1)) continue;
        unsigned n = bit / 2;
        bool out = bit & 1;
        uint8_t address = uint8_t(out ? n : 0x80 | n);
        armed[n][out] = false;
        if (!out) {
            if (n == 0) {
                control_in_done();
            } else if (owners[n][0]) {
                owners[n][0]->in_done(owners[n][0]->self);
            }
            continue;
        }
        uint8_t packet[PACKET];
        size_t len = buffer_control(address) & BUF_LEN_MASK;
        if (len > PACKET) len = PACKET;
        copy_from_dpram(packet, buffer_offset(address), len);
        if (n == 0) {
            control_out_done(packet, len);
        } else if (owners[n][1]) {
            owners[n][1]->out_done(owners[n][1]->self, packet, len);
        }
    }
}

void unreset_controller() {
    reg(RESETS_RESET + 0x2000) = RESET_USBCTRL;  // the set alias: into reset
    reg(RESETS_RESET + 0x3000) = RESET_USBCTRL;  // the clear alias: out of it
    while (!(reg(RESETS_DONE) & RESET_USBCTRL)) {
    }
}

}  // namespace

// ---- packet primitives (usb.h) ------------------------------------------------------------------

void ep_open(uint8_t address, uint8_t type, const EndpointOwner *owner) {
    unsigned n = number(address), d = dir(address);
    if (n == 0 || n > 15) return;
    owners[n][d] = owner;
    stalled[n][d] = false;
    armed[n][d] = false;
    data1[n][d] = false;
    endpoint_control(address) = EP_ENABLE | EP_INT_PER_BUFFER | uint32_t(type) << EP_TYPE_SHIFT |
                                uint32_t(buffer_offset(address));
    buffer_control(address) = 0;
}

void ep_send(uint8_t address, const uint8_t *data, size_t len) {
    if (len > PACKET) len = PACKET;
    if (len) copy_to_dpram(buffer_offset(address), data, len);
    arm(address, uint32_t(len) | BUF_FULL | BUF_LAST);
}

void ep_receive(uint8_t address) { arm(address, uint32_t(PACKET) | BUF_LAST); }

void ep_stall(uint8_t address) {
    unsigned n = number(address), d = dir(address);
    if (n == 0) return control_stall();
    stalled[n][d] = true;
    armed[n][d] = false;
    buffer_control(address) = BUF_STALL;
}

bool ep_stalled(uint8_t address) { return stalled[number(address)][dir(address)]; }

bool configured() { return ctx && ctx->configuration != 0; }

uint32_t session() { return session_count; }

}  // namespace bare::usb

using namespace bare;
using namespace bare::usb;

extern "C" void IRQ5_Handler(void) {
    for (;;) {
        uint32_t ints = reg(INTS);
        if (!ints) return;
        if (ints & INT_BUS_RESET) {
            bus_reset();
            reg(SIE_STATUS) = SIE_STATUS_BUS_RESET;
        }
        if (ints & INT_BUFF_STATUS) {
            uint32_t status = reg(BUFF_STATUS);
            reg(BUFF_STATUS) = status;
            buffers_done(status);
        }
        if (ints & INT_SETUP_REQ) {
            reg(SIE_STATUS) = SIE_STATUS_SETUP_REC;
            setup_received();
        }
    }
}

// ---- the stack's layer hooks ------------------------------------------------------------------------

int usbd::port_init(usbd_context *context) {
    ctx = context;
    return 0;
}

int usbd::port_enable(usbd_context *context) {
    ctx = context;
    nvic_disable(USBCTRL_IRQ);
    unreset_controller();
    for (uintptr_t at = 0; at < DPRAM_SIZE; at += 4) reg(DPRAM + at) = 0;
    bus_reset();
    reg(USB_MUXING) = MUXING_TO_PHY | MUXING_SOFTCON;
    // The Pico W senses VBUS through the radio chip, so the controller is told it is there.
    reg(USB_PWR) = PWR_VBUS_DETECT | PWR_VBUS_DETECT_OVERRIDE_EN;
    reg(MAIN_CTRL) = MAIN_CTRL_CONTROLLER_EN;
    reg(SIE_CTRL) = SIE_CTRL_EP0_INT_1BUF;
    reg(INTE) = INT_BUFF_STATUS | INT_BUS_RESET | INT_SETUP_REQ;
    nvic_enable(USBCTRL_IRQ, PRIO_DEVICE);
    reg(SIE_CTRL) = SIE_CTRL_EP0_INT_1BUF | SIE_CTRL_PULLUP_EN;  // the host sees the device now
    return 0;
}

int usbd::port_disable(usbd_context *) {
    reg(SIE_CTRL) = SIE_CTRL_EP0_INT_1BUF;  // pull-up off: unplugged as the host sees it
    nvic_disable(USBCTRL_IRQ);
    reg(INTE) = 0;
    reg(MAIN_CTRL) = 0;
    bus_reset();
    return 0;
}

// The Pico W's VBUS sense is a pin of the radio chip, not of the RP2040.
bool usbd::port_can_detect_vbus(usbd_context *) { return false; }

