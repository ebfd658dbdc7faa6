// I2C0 of the RP2040 (a DesignWare controller) on GP4 (SDA) and GP5 (SCL), polled. Each byte
// goes through the command FIFO with its restart and stop bits; an abort (no acknowledge,
// arbitration lost) ends the transfer with -EIO once the controller has sent its stop. The
// controller cannot send an address without data, so a zero-length write (a probe) reads one
// byte instead: the address is acknowledged or not all the same.
#include "rtos/bare/rp2040/rp2040.h"

namespace bare::rp2040 {

namespace {

constexpr uintptr_t I2C0 = 0x40044000;
constexpr uintptr_t IC_CON = I2C0 + 0x00, IC_TAR = I2C0 + 0x04, IC_DATA_CMD = I2C0 + 0x10,
                    IC_FS_SCL_HCNT = I2C0 + 0x1C, IC_FS_SCL_LCNT = I2C0 + 0x20, IC_RAW_INTR_STAT = I2C0 + 0x34,
                    IC_CLR_TX_ABRT = I2C0 + 0x54, IC_CLR_STOP_DET = I2C0 + 0x60, IC_ENABLE = I2C0 + 0x6C,
                    IC_TXFLR = I2C0 + 0x74, IC_RXFLR = I2C0 + 0x78, IC_SDA_HOLD = I2C0 + 0x7C,
                    IC_FS_SPKLEN = I2C0 + 0xA0;
constexpr uint32_t CMD_READ = 1u << 8, CMD_STOP = 1u << 9, CMD_RESTART = 1u << 10;
constexpr uint32_t INTR_TX_EMPTY = 1u << 4, INTR_TX_ABRT = 1u << 6, INTR_STOP_DET = 1u << 9;
constexpr unsigned SDA = 4, SCL = 5;
constexpr int64_t BYTE_TIMEOUT_MS = 50;

bool started;

void set_frequency(uint32_t hz) {
    uint32_t period = (CLK_PERI_HZ + hz / 2) / hz;
    uint32_t lcnt = period * 3 / 5, hcnt = period - lcnt;
    reg(IC_ENABLE) = 0;
    reg(IC_FS_SCL_HCNT) = hcnt;
    reg(IC_FS_SCL_LCNT) = lcnt;
    reg(IC_FS_SPKLEN) = lcnt < 16 ? 1 : lcnt / 16;
    reg(IC_SDA_HOLD) = CLK_PERI_HZ * 3 / 10000000 + 1;
}

void start() {
    if (started) return;
    unreset(RESET_I2C0);
    reg(IC_ENABLE) = 0;
    // Controller, fast-mode timing registers, restarts allowed, no target mode, TX_EMPTY at an
    // empty FIFO.
    reg(IC_CON) = (1u << 0) | (2u << 1) | (1u << 5) | (1u << 6) | (1u << 8);
    set_frequency(100000);
    pin_function(SDA, FUNC_I2C, true);
    pin_function(SCL, FUNC_I2C, true);
    started = true;
}

// Waits for `bits` in the raw interrupt status; false on time-out or abort.
bool wait_for(uint32_t bits) {
    int64_t deadline = now_ms() + BYTE_TIMEOUT_MS;
    while (!(reg(IC_RAW_INTR_STAT) & (bits | INTR_TX_ABRT))) {
        if (now_ms() > deadline) return false;
    }
    return !(reg(IC_RAW_INTR_STAT) & INTR_TX_ABRT);
}

int finish_abort() {
    reg_read(IC_CLR_TX_ABRT);
    int64_t deadline = now_ms() + BYTE_TIMEOUT_MS;
    while (!(reg(IC_RAW_INTR_STAT) & INTR_STOP_DET) && now_ms() <= deadline) {
    }
    reg_read(IC_CLR_STOP_DET);
    return -RTOS_EIO;
}

int transfer(const device *, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (addr > 0x7F) return -RTOS_ENOTSUP;
    start();
    reg(IC_ENABLE) = 0;
    reg(IC_TAR) = addr;
    reg(IC_ENABLE) = 1;
    reg_read(IC_CLR_STOP_DET);
    bool was_read = false;
    for (uint8_t m = 0; m < num_msgs; m++) {
        i2c_msg &msg = msgs[m];
        bool read = (msg.flags & I2C_MSG_READ) != 0;
        uint32_t len = msg.len;
        uint8_t probe_byte;
        uint8_t *buf = msg.buf;
        if (len == 0) {  // an address alone: read a byte instead (see above)
            read = true;
            len = 1;
            buf = &probe_byte;
        }
        for (uint32_t i = 0; i < len; i++) {
            uint32_t word = read ? CMD_READ : buf[i];
            if (i == 0 && m > 0 && ((msg.flags & I2C_MSG_RESTART) || read != was_read)) word |= CMD_RESTART;
            if (i + 1 == len && (msg.flags & I2C_MSG_STOP)) word |= CMD_STOP;
            reg(IC_DATA_CMD) = word;
            if (read) {
                int64_t deadline = now_ms() + BYTE_TIMEOUT_MS;
                while (reg(IC_RXFLR) == 0) {
                    if ((reg(IC_RAW_INTR_STAT) & INTR_TX_ABRT) || now_ms() > deadline) return finish_abort();
                }
                buf[i] = uint8_t(reg(IC_DATA_CMD));
            } else if (!wait_for(INTR_TX_EMPTY)) {
                return finish_abort();
            }
        }
        was_read = read;
        if ((msg.flags & I2C_MSG_STOP) && !wait_for(INTR_STOP_DET)) return finish_abort();
        reg_read(IC_CLR_STOP_DET);
    }
    return 0;
}

int configure(const device *, uint32_t dev_config) {
    start();
    uint32_t speed = dev_config & (7u << 1);
    set_frequency(speed == I2C_SPEED_FAST ? 400000 : speed == I2C_SPEED_STANDARD ? 100000 : 1000000);
    return 0;
}

const i2c_driver_api i2c0_api = {transfer, configure};

}  // namespace

extern const device i2c0_device = {"i2c0", &i2c0_api, nullptr};

}  // namespace bare::rp2040
