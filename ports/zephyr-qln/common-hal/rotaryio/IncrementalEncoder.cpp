// Rotary encoders over GPIO edge interrupts on both pins. The interrupt reads both pins and
// steps a transition table; a full run of `divisor` transitions one way is one step.
//
// The RTOS keeps pointers to the callback records inside the encoder object, which lives on the
// collected heap: live encoders are listed here so that the end of a run takes their callbacks
// out before the heap goes, even when the program left them alive.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "supervisor/port.h"

// T[(old << 2) | new]: +1 or -1 per quadrature transition, 0 for none or an impossible jump.
static const int8_t transitions[16] = {0, -1, +1, 0, +1, 0, 0, -1, -1, 0, 0, +1, 0, +1, -1, 0};

constexpr int MAX_ENCODERS = 8;
static rotaryio_incrementalencoder_obj_t *live[MAX_ENCODERS];

static bool read_pin(const mcu_pin_obj_t *pin, bool *level) {
    gpio_port_value_t v;
    const device *port = mcu_pin_port(pin);
    if (gpio_port_get(port, &v) != 0) return false;
    *level = (((v ^ gpio_port_invert_mask(port)) >> pin->number) & 1) != 0;
    return true;
}

static void encoder_isr(const device *, gpio_callback *cb, gpio_port_pins_t) {
    rotaryio_incrementalencoder_obj_t *self = reinterpret_cast<rotaryio_encoder_callback_t *>(cb)->encoder;
    bool a, b;
    if (!self->pin_a || !read_pin(self->pin_a, &a) || !read_pin(self->pin_b, &b)) return;
    uint8_t now = uint8_t((a ? 2 : 0) | (b ? 1 : 0));
    int sub = self->sub_count + transitions[(self->state << 2) | now];
    self->state = now;
    if (sub >= self->divisor) {
        self->position = self->position + 1;
        sub = 0;
    } else if (sub <= -self->divisor) {
        self->position = self->position - 1;
        sub = 0;
    }
    self->sub_count = int8_t(sub);
}

static void release(rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pin, rotaryio_encoder_callback_t *cb) {
    const device *port = mcu_pin_port(pin);
    if (!port) return;
    (void)gpio_pin_interrupt_configure(port, pin->number, GPIO_INT_DISABLE);
    (void)gpio_remove_callback(port, &cb->callback);
    common_hal_reset_pin(pin);
}

static int setup(rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pin, rotaryio_encoder_callback_t *cb) {
    const device *port = mcu_pin_port(pin);
    if (!port || !device_is_ready(port)) return -RTOS_ENODEV;
    int rc = gpio_pin_configure(port, pin->number, GPIO_INPUT | GPIO_PULL_UP);
    if (rc != 0) return rc;
    cb->encoder = self;
    gpio_init_callback(&cb->callback, encoder_isr, 1u << pin->number);
    return gpio_add_callback(port, &cb->callback);
}

int common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                     const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    int slot = -1;
    for (int i = 0; i < MAX_ENCODERS && slot < 0; i++) {
        if (!live[i]) slot = i;
    }
    if (slot < 0) return -RTOS_ENOMEM;
    self->pin_a = pin_a;
    self->pin_b = pin_b;
    self->divisor = 4;
    self->sub_count = 0;
    self->position = 0;
    int rc = setup(self, pin_a, &self->callback_a);
    if (rc == 0) rc = setup(self, pin_b, &self->callback_b);
    bool a = false, b = false;
    if (rc == 0) {
        (void)read_pin(pin_a, &a);  // a failed read counts as low
        (void)read_pin(pin_b, &b);
        self->state = uint8_t((a ? 2 : 0) | (b ? 1 : 0));
        live[slot] = self;
        rc = gpio_pin_interrupt_configure(mcu_pin_port(pin_a), pin_a->number, GPIO_INT_EDGE_BOTH);
    }
    if (rc == 0) rc = gpio_pin_interrupt_configure(mcu_pin_port(pin_b), pin_b->number, GPIO_INT_EDGE_BOTH);
    if (rc != 0) {
        common_hal_rotaryio_incrementalencoder_deinit(self);
        live[slot] = nullptr;
        return rc;
    }
    common_hal_mcu_pin_claim(pin_a);
    common_hal_mcu_pin_claim(pin_b);
    return 0;
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (!self->pin_a) return;
    release(self, self->pin_a, &self->callback_a);
    release(self, self->pin_b, &self->callback_b);
    self->pin_a = self->pin_b = nullptr;
    for (rotaryio_incrementalencoder_obj_t *&e : live) {
        if (e == self) e = nullptr;
    }
}

void common_hal_rotaryio_reset(void) {
    for (rotaryio_incrementalencoder_obj_t *e : live) {
        if (e) common_hal_rotaryio_incrementalencoder_deinit(e);
    }
}

ks_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->position;
}

void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, ks_int_t position) {
    self->position = position;
}

int8_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->divisor;
}

void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, int8_t divisor) {
    self->divisor = divisor;
}
