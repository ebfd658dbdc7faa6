// The USB serial ports (CDC ACM) as the UART devices "cdc_acm_0" and "cdc_acm_1".
//
// Each port has a receive ring and a transmit ring. Received packets go into the receive ring, and
// the OUT endpoint is armed again only while the ring has room for a whole packet: a reader that
// falls behind makes the controller refuse the host's packets (NAK) instead of losing bytes. Bytes
// written go into the transmit ring and leave a packet at a time; a writer waits for room while a
// terminal holds the port open, and its bytes are dropped while none does (as a serial line with
// nothing attached). The class requests (line coding, line state) are the shared CDC ACM logic.
#include <string.h>

#include "rtos/bare/bare.h"
#include "rtos/bare/rp2040/usb.h"

namespace bare {

struct CdcPort {
    const device *dev;
    usbd::endpoints_t ep;
    bool open;  // configured by the host
    usbd::cdc_line_t line;
    uart_irq_callback_user_data_t callback;
    void *user_data;
    bool rx_irq;
    bool watching;      // a byte is looked out for as it arrives:
    uint8_t watch;      // this one
    uart_rx_watch_cb_t watch_cb;
    void *watch_data;
    uint8_t rx[256];
    volatile uint16_t rx_head, rx_tail;  // head: next to read, tail: next to write (ring of 256)
    bool rx_held;                        // the OUT endpoint waits for room in the ring
    uint8_t tx[256];
    volatile uint16_t tx_head, tx_tail;
    uint16_t tx_in_flight;  // bytes of the packet on the IN endpoint, 0 when it is idle
    bool tx_stuck;          // a writer gave up waiting; cleared when the host takes a packet
    usb::EndpointOwner owner;
};

namespace {

constexpr uint16_t RING = 256;

uint16_t used(uint16_t head, uint16_t tail) { return uint16_t((tail - head) & (RING - 1)); }
// One slot stays free so that a full ring differs from an empty one.
uint16_t room(uint16_t head, uint16_t tail) { return uint16_t(RING - 1 - used(head, tail)); }

void arm_receive(CdcPort &p) {
    if (!p.open) return;
    if (room(p.rx_head, p.rx_tail) < usb::PACKET) {
        p.rx_held = true;
        return;
    }
    p.rx_held = false;
    usb::ep_receive(p.ep.bulk_out);
}

// Interrupts masked (or in the controller's interrupt).
void start_send(CdcPort &p) {
    if (!p.open || p.tx_in_flight) return;
    uint16_t n = used(p.tx_head, p.tx_tail);
    if (n == 0) return;
    if (n > usb::PACKET) n = usb::PACKET;
    uint8_t packet[usb::PACKET];
    for (uint16_t i = 0; i < n; i++) packet[i] = p.tx[(p.tx_head + i) & (RING - 1)];
    p.tx_in_flight = n;
    usb::ep_send(p.ep.bulk_in, packet, n);
}

void in_done(void *self) {
    CdcPort &p = *static_cast<CdcPort *>(self);
    p.tx_head = uint16_t((p.tx_head + p.tx_in_flight) & (RING - 1));
    p.tx_in_flight = 0;
    p.tx_stuck = false;
    start_send(p);
}

void out_done(void *self, const uint8_t *data, size_t len) {
    CdcPort &p = *static_cast<CdcPort *>(self);
    bool watched = false;
    for (size_t i = 0; i < len; i++) {
        if (p.watching && data[i] == p.watch) {
            p.rx_head = p.rx_tail;  // the watched byte and what came before it are dropped
            watched = true;
            continue;
        }
        p.rx[p.rx_tail] = data[i];
        p.rx_tail = uint16_t((p.rx_tail + 1) & (RING - 1));
    }
    arm_receive(p);
    if (watched && p.watch_cb) p.watch_cb(p.dev, p.watch_data);
    if (p.rx_irq && p.callback && used(p.rx_head, p.rx_tail)) p.callback(p.dev, p.user_data);
}

void notify_done(void *) {}

}  // namespace

// Zero-initialised (in .bss): only the names are constant.
CdcPort cdc_port0, cdc_port1;

namespace {

constexpr struct {
    CdcPort *port;
    const char *name;
} ports[] = {{&cdc_port0, "cdc_acm_0"}, {&cdc_port1, "cdc_acm_1"}};

CdcPort &port_of(const device *dev) { return *static_cast<CdcPort *>(dev->data); }

bool connected(const CdcPort &p) { return p.open && p.line.dtr; }

int callback_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    IrqLock lock;
    port_of(dev).callback = cb;
    port_of(dev).user_data = user_data;
    return 0;
}

void rx_enable(const device *dev) {
    CdcPort &p = port_of(dev);
    IrqLock lock;
    p.rx_irq = true;
    // Bytes that came while the interrupt was off are reported now.
    if (p.callback && used(p.rx_head, p.rx_tail)) p.callback(dev, p.user_data);
}

void rx_disable(const device *dev) { port_of(dev).rx_irq = false; }

int irq_update(const device *) { return 1; }

int rx_ready(const device *dev) {
    CdcPort &p = port_of(dev);
    return used(p.rx_head, p.rx_tail) ? 1 : 0;
}

int fifo_read(const device *dev, uint8_t *data, int size) {
    CdcPort &p = port_of(dev);
    IrqLock lock;
    int n = 0;
    while (n < size && p.rx_head != p.rx_tail) {
        data[n++] = p.rx[p.rx_head];
        p.rx_head = uint16_t((p.rx_head + 1) & (RING - 1));
    }
    if (p.rx_held) arm_receive(p);
    return n;
}

void poll_out(const device *dev, unsigned char c) {
    CdcPort &p = port_of(dev);
    // Waits for room while a terminal reads the port; gives up when it closes or the wait is too
    // long for a live host (one second), and then drops bytes without waiting until the host takes
    // a packet again, so a host that stops reading cannot hang the firmware.
    bool put = wait_until(
        [&] {
            if (!connected(p)) return true;
            if (room(p.tx_head, p.tx_tail) == 0) return p.tx_stuck;
            p.tx[p.tx_tail] = c;
            p.tx_tail = uint16_t((p.tx_tail + 1) & (RING - 1));
            start_send(p);
            return true;
        },
        K_MSEC(1000));
    if (!put) p.tx_stuck = true;
}

bool line_connected(const device *dev) { return connected(port_of(dev)); }

int rx_watch(const device *dev, int byte, uart_rx_watch_cb_t cb, void *user_data) {
    CdcPort &p = port_of(dev);
    IrqLock lock;
    p.watching = byte >= 0 && byte <= 0xFF;
    p.watch = uint8_t(byte);
    p.watch_cb = cb;
    p.watch_data = user_data;
    return 0;
}

const uart_driver_api usb_cdc_api = {
    callback_set, rx_enable, rx_disable, irq_update, rx_ready, fifo_read, poll_out, line_connected,
    nullptr,  // the line coding is the host's to set
    nullptr, rx_watch,
};

}  // namespace

namespace rp2040 {
extern const device cdc_acm_0_device, cdc_acm_1_device;
const device cdc_acm_0_device = {"cdc_acm_0", &usb_cdc_api, &cdc_port0};
const device cdc_acm_1_device = {"cdc_acm_1", &usb_cdc_api, &cdc_port1};
}  // namespace rp2040

// ---- class hooks (usb.h) --------------------------------------------------------------------------

void usb::cdc_configure(const usbd_context *ctx) {
    for (const auto &entry : ports) {
        CdcPort *p = entry.port;
        if (!usbd::has_class(ctx, entry.name) || !usbd::class_endpoints(ctx, entry.name, &p->ep)) continue;
        p->dev = device_get_binding(entry.name);
        p->owner = {in_done, out_done, p};
        static const EndpointOwner notify_owner = {notify_done, nullptr, nullptr};
        usb::ep_open(p->ep.notify_in, usb::TYPE_INTERRUPT, &notify_owner);
        usb::ep_open(p->ep.bulk_in, usb::TYPE_BULK, &p->owner);
        usb::ep_open(p->ep.bulk_out, usb::TYPE_BULK, &p->owner);
        p->open = true;
        p->tx_in_flight = 0;
        arm_receive(*p);
        start_send(*p);
    }
}

void usb::cdc_reset() {
    for (const auto &entry : ports) {
        CdcPort *p = entry.port;
        p->open = false;
        p->line.dtr = p->line.rts = false;
        p->tx_in_flight = 0;
        p->tx_stuck = false;
        p->rx_held = false;
    }
}

int usb::cdc_request(uint8_t interface, uint8_t request, uint16_t value, uint8_t *data, size_t len) {
    for (const auto &entry : ports) {
        CdcPort *p = entry.port;
        if (!p->open || (interface != p->ep.first_interface && interface != p->ep.first_interface + 1)) continue;
        int n = usbd::cdc_acm_request(usbd::context(), p->dev, &p->line, request, value, data, len);
        if (request == usbd::CDC_SET_CONTROL_LINE_STATE && !p->line.dtr) {
            p->tx_tail = uint16_t((p->tx_head + p->tx_in_flight) & (RING - 1));  // nobody reads the rest
        }
        start_send(*p);
        return n;
    }
    return usb::NOT_MINE;
}

}  // namespace bare

