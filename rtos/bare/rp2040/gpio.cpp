// GPIO on the RP2040: the 30 pins of bank 0 through the processor's SIO block, with pulls in the
// pad registers and edge interrupts from IO_BANK0 (IRQ 13). An open-drain output is made by
// driving low through the output enable and releasing the pin for high. The radio chip's three
// pins sit behind the radio's own bus, which this image does not drive: their port is not ready.
#include "rtos/bare/rp2040/rp2040.h"

namespace bare::rp2040 {

namespace {

constexpr unsigned PIN_COUNT = 30;

struct Port {
    gpio_driver_data data;
    gpio_callback *callbacks;
    gpio_port_pins_t open_drain;  // pins driven as open drain
};
Port bank0 = {{0}, nullptr, 0};

void set_output_level(gpio_port_pins_t mask, bool high) {
    gpio_port_pins_t od = mask & bank0.open_drain, pp = mask & ~bank0.open_drain;
    if (high) {
        reg(SIO_GPIO_OUT_SET) = pp;
        reg(SIO_GPIO_OE_CLR) = od;  // released: the pull or the far end decides
    } else {
        reg(SIO_GPIO_OUT_CLR) = pp | od;
        reg(SIO_GPIO_OE_SET) = od;
    }
}

int pin_configure(const device *, gpio_pin_t pin, gpio_flags_t flags) {
    if (pin >= PIN_COUNT) return -RTOS_EINVAL;
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) return -RTOS_ENOTSUP;
    uint32_t bit = 1u << pin;
    IrqLock lock;
    reg(gpio_pad(pin)) = PAD_IE | (1u << 4) | (1u << 1) | ((flags & GPIO_PULL_UP) ? PAD_PUE : 0) |
                         ((flags & GPIO_PULL_DOWN) ? PAD_PDE : 0);
    reg(gpio_ctrl(pin)) = FUNC_SIO;
    bool open_drain = (flags & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN;
    bank0.open_drain = open_drain ? bank0.open_drain | bit : bank0.open_drain & ~bit;
    if (flags & GPIO_OUTPUT) {
        if (flags & GPIO_OUTPUT_INIT_HIGH) set_output_level(bit, true);
        if (flags & GPIO_OUTPUT_INIT_LOW) set_output_level(bit, false);
        if (!open_drain) reg(SIO_GPIO_OE_SET) = bit;
    } else {
        reg(SIO_GPIO_OE_CLR) = bit;
    }
    return 0;
}

int port_get_raw(const device *, gpio_port_value_t *value) {
    *value = reg(SIO_GPIO_IN) & ((1u << PIN_COUNT) - 1);
    return 0;
}

int port_set_bits_raw(const device *, gpio_port_pins_t pins) {
    set_output_level(pins, true);
    return 0;
}

int port_clear_bits_raw(const device *, gpio_port_pins_t pins) {
    set_output_level(pins, false);
    return 0;
}

int pin_interrupt_configure(const device *, gpio_pin_t pin, gpio_flags_t flags) {
    if (pin >= PIN_COUNT) return -RTOS_EINVAL;
    uintptr_t inte = IO_PROC0_INTE0 + 4 * (pin / 8);
    unsigned shift = 4 * (pin % 8);
    uint32_t edges = 0;
    if (!(flags & GPIO_INT_DISABLE) && (flags & GPIO_INT_ENABLE)) {
        if (!(flags & GPIO_INT_EDGE)) return -RTOS_ENOTSUP;  // levels are not offered
        edges = ((flags & GPIO_INT_LOW_0) ? 4u : 0u) | ((flags & GPIO_INT_HIGH_1) ? 8u : 0u);
    }
    IrqLock lock;
    reg(inte + ALIAS_CLR) = 0xFu << shift;
    reg(IO_INTR0 + 4 * (pin / 8)) = 0xCu << shift;  // forget edges seen before
    reg(inte + ALIAS_SET) = edges << shift;
    nvic_enable(IO_IRQ_BANK0, PRIO_DEVICE);
    return 0;
}

int manage_callback(const device *, gpio_callback *cb, bool set) {
    IrqLock lock;
    return gpio_manage_callback_list(&bank0.callbacks, cb, set);
}

const gpio_driver_api bank0_api = {
    pin_configure, port_get_raw, port_set_bits_raw, port_clear_bits_raw, pin_interrupt_configure, manage_callback,
};

}  // namespace

extern const device gpio0_device = {"gpio0", &bank0_api, &bank0};

void gpio_isr() {
    gpio_port_pins_t pins = 0;
    for (unsigned r = 0; r < 4; r++) {
        uint32_t ints = reg(IO_PROC0_INTS0 + 4 * r);
        reg(IO_INTR0 + 4 * r) = ints & 0xCCCCCCCCu;  // edges are cleared by writing them back
        for (unsigned i = 0; i < 8; i++) {
            if (ints & (0xFu << (4 * i))) pins |= 1u << (8 * r + i);
        }
    }
    gpio_fire_callbacks(bank0.callbacks, &gpio0_device, pins);
}

}  // namespace bare::rp2040

extern "C" void IRQ13_Handler(void) { bare::rp2040::gpio_isr(); }
