// CDC ACM class requests: the host sets and reads the line coding and sets the control lines
// (DTR: a terminal has the port open). The layer keeps one cdc_line_t per port.
#include <string.h>

#include "rtos/usbd/usbd.h"

namespace {

constexpr size_t LINE_CODING_LEN = 7;

uint32_t get_le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int usbd::cdc_acm_request(usbd_context *ctx, const device *port, cdc_line_t *line, uint8_t request,
                          uint16_t value, uint8_t *data, size_t len) {
    switch (request) {
        case CDC_SET_LINE_CODING:
            if (len < LINE_CODING_LEN || data[4] > 2 || data[5] > 4 ||
                (data[6] != 5 && data[6] != 6 && data[6] != 7 && data[6] != 8 && data[6] != 16)) {
                return -1;
            }
            line->baud = get_le32(data);
            line->stop_bits = data[4];
            line->parity = data[5];
            line->data_bits = data[6];
            notify(ctx, USBD_MSG_CDC_ACM_LINE_CODING, 0, port);
            return 0;
        case CDC_GET_LINE_CODING:
            if (len < LINE_CODING_LEN) {
                return -1;
            }
            for (int i = 0; i < 4; i++) {
                data[i] = uint8_t(line->baud >> (8 * i));
            }
            data[4] = line->stop_bits;
            data[5] = line->parity;
            data[6] = line->data_bits;
            return int(LINE_CODING_LEN);
        case CDC_SET_CONTROL_LINE_STATE:
            line->dtr = value & 1;
            line->rts = value & 2;
            notify(ctx, USBD_MSG_CDC_ACM_CONTROL_LINE_STATE, value & 3, port);
            return 0;
        default:
            return -1;
    }
}
