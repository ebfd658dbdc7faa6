// The board's UART for Python code: UART1 of the RP2040 on GP8 (TX) and GP9 (RX), since UART0
// carries this image's console. 8N1, receive by interrupt (IRQ 21) into the callback the RTOS
// layer's UART API sets, transmit polled.
#include "rtos/bare/rp2040/rp2040.h"

namespace bare::rp2040 {

namespace {

constexpr uintptr_t UART1 = 0x40038000;
constexpr uintptr_t UART_DR = UART1 + 0x000, UART_FR = UART1 + 0x018, UART_IBRD = UART1 + 0x024,
                    UART_FBRD = UART1 + 0x028, UART_LCR_H = UART1 + 0x02C, UART_CR = UART1 + 0x030,
                    UART_IMSC = UART1 + 0x038, UART_ICR = UART1 + 0x044;
constexpr uint32_t FR_BUSY = 1u << 3, FR_RXFE = 1u << 4, FR_TXFF = 1u << 5;
constexpr uint32_t INT_RX = 1u << 4, INT_RT = 1u << 6;
constexpr unsigned UART1_IRQ = 21, TX = 8, RX = 9;

struct State {
    uart_config config = {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, 0};
    uart_irq_callback_user_data_t callback;
    void *user_data;
    bool started;
} state;

void set_baudrate(uint32_t baud) {
    // The PL011 divides clk_peri by 16 × (IBRD + FBRD / 64).
    uint32_t div = uint32_t((8ull * CLK_PERI_HZ) / baud);
    uint32_t ibrd = div >> 7, fbrd = ((div & 0x7F) + 1) / 2;
    if (ibrd == 0) {
        ibrd = 1;
        fbrd = 0;
    } else if (ibrd >= 65535) {
        ibrd = 65535;
        fbrd = 0;
    }
    reg(UART_IBRD) = ibrd;
    reg(UART_FBRD) = fbrd;
    reg(UART_LCR_H) = (3u << 5) | (1u << 4);  // 8 bits, FIFOs on; also latches the divisor
}

void start() {
    if (state.started) return;
    unreset(RESET_UART1);
    set_baudrate(state.config.baudrate);
    reg(UART_CR) = (1u << 0) | (1u << 8) | (1u << 9);
    pin_function(TX, FUNC_UART, false);
    pin_function(RX, FUNC_UART, true);
    state.started = true;
}

int irq_callback_set(const device *, uart_irq_callback_user_data_t cb, void *user_data) {
    start();
    IrqLock lock;
    state.callback = cb;
    state.user_data = user_data;
    return 0;
}

void irq_rx_enable(const device *) {
    start();
    reg(UART_IMSC) = INT_RX | INT_RT;
    nvic_enable(UART1_IRQ, PRIO_DEVICE);
}

void irq_rx_disable(const device *) {
    reg(UART_IMSC) = 0;
    nvic_disable(UART1_IRQ);
}

int irq_update(const device *) { return 1; }
int irq_rx_ready(const device *) { return (reg(UART_FR) & FR_RXFE) ? 0 : 1; }

int fifo_read(const device *, uint8_t *rx_data, int size) {
    int n = 0;
    while (n < size && !(reg(UART_FR) & FR_RXFE)) rx_data[n++] = uint8_t(reg(UART_DR));
    return n;
}

void poll_out(const device *, unsigned char c) {
    start();
    while (reg(UART_FR) & FR_TXFF) {
    }
    reg(UART_DR) = c;
}

bool line_connected(const device *) { return true; }

// A new divisor takes effect with the UARTLCR_H write that latches it, which garbles a character
// being sent: the transmitter finishes its FIFO first (at most 33 characters at the old rate),
// and the UART is off while the line settings change.
void wait_until_sent() {
    int64_t deadline = now_ms() + 330000 / int64_t(state.config.baudrate) + 2;
    while ((reg(UART_FR) & FR_BUSY) && now_ms() <= deadline) {
    }
}

int configure(const device *, const uart_config *cfg) {
    if (cfg->baudrate < 300 || cfg->baudrate > 4000000 || cfg->data_bits != UART_CFG_DATA_BITS_8 ||
        cfg->parity != UART_CFG_PARITY_NONE || cfg->stop_bits != UART_CFG_STOP_BITS_1) {
        return -RTOS_ENOTSUP;
    }
    start();
    wait_until_sent();
    uint32_t control = reg(UART_CR);
    reg(UART_CR) = 0;
    state.config = *cfg;
    set_baudrate(cfg->baudrate);
    reg(UART_CR) = control;
    return 0;
}

int config_get(const device *, uart_config *cfg) {
    *cfg = state.config;
    return 0;
}

const uart_driver_api uart1_api = {
    irq_callback_set, irq_rx_enable, irq_rx_disable, irq_update, irq_rx_ready, fifo_read, poll_out,
    line_connected, configure, config_get,
};

}  // namespace

extern const device uart0_device = {"uart0", &uart1_api, nullptr};

void uart1_isr() {
    if (state.callback) {
        state.callback(&uart0_device, state.user_data);
    } else {
        while (!(reg(UART_FR) & FR_RXFE)) reg_read(UART_DR);
    }
    reg(UART_ICR) = INT_RX | INT_RT;
}

}  // namespace bare::rp2040

extern "C" void IRQ21_Handler(void) { bare::rp2040::uart1_isr(); }
