// Finding a layer's draw protocol.
#include "shared-module/displayio/draw.h"

const vectorio_draw_protocol_t *displayio_draw_protocol(ks_obj_t obj) {
    return static_cast<const vectorio_draw_protocol_t *>(ks_proto_get(KS_QSTR_protocol_draw, obj));
}
