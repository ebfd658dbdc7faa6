// Descriptor bytes built from the registry. Class instances get their interfaces and endpoints
// in registration order: a CDC ACM port is an interface association of a communication
// interface (one interrupt IN endpoint) and a data interface (a bulk pair); the mass-storage
// class is one SCSI, bulk-only interface (a bulk pair).
#include <string.h>

#include <initializer_list>

#include "rtos/usbd/usbd.h"

namespace {

constexpr size_t CONFIG_HEADER_LEN = 9, CDC_FUNCTION_LEN = 66, MSC_FUNCTION_LEN = 23;
constexpr uint8_t BULK_PACKET = 64, NOTIFY_PACKET = 16, NOTIFY_INTERVAL_MS = 10;

bool is_cdc(const char *name) { return strncmp(name, "cdc_acm_", 8) == 0; }

// A writer that keeps counting past the caller's room, so the full length is known.
struct out_t {
    uint8_t *buf;
    size_t cap, len;
    void put(uint8_t b) {
        if (len < cap) {
            buf[len] = b;
        }
        len++;
    }
    void put16(uint16_t v) {
        put(uint8_t(v));
        put(uint8_t(v >> 8));
    }
    void bytes(std::initializer_list<uint8_t> list) {
        for (uint8_t b : list) {
            put(b);
        }
    }
};

void endpoint(out_t &o, uint8_t address, uint8_t attributes, uint8_t packet, uint8_t interval) {
    o.bytes({7, usbd::DESC_ENDPOINT, address, attributes, packet, 0, interval});
}

void cdc_function(out_t &o, const usbd::endpoints_t &ep) {
    uint8_t comm = ep.first_interface, data = uint8_t(ep.first_interface + 1);
    o.bytes({8, usbd::DESC_IAD, comm, 2, 0x02, 0x02, 0x00, 0});        // association: CDC ACM
    o.bytes({9, usbd::DESC_INTERFACE, comm, 0, 1, 0x02, 0x02, 0x00, 0});  // communication
    o.bytes({5, usbd::DESC_CS_INTERFACE, 0x00, 0x10, 0x01});              // header, CDC 1.10
    o.bytes({5, usbd::DESC_CS_INTERFACE, 0x01, 0x00, data});              // call management
    o.bytes({4, usbd::DESC_CS_INTERFACE, 0x02, 0x02});                    // ACM: line coding, state
    o.bytes({5, usbd::DESC_CS_INTERFACE, 0x06, comm, data});              // union
    endpoint(o, ep.notify_in, 0x03, NOTIFY_PACKET, NOTIFY_INTERVAL_MS);
    o.bytes({9, usbd::DESC_INTERFACE, data, 0, 2, 0x0A, 0x00, 0x00, 0});  // data
    endpoint(o, ep.bulk_out, 0x02, BULK_PACKET, 0);
    endpoint(o, ep.bulk_in, 0x02, BULK_PACKET, 0);
}

void msc_function(out_t &o, const usbd::endpoints_t &ep) {
    o.bytes({9, usbd::DESC_INTERFACE, ep.first_interface, 0, 2, 0x08, 0x06, 0x50, 0});  // SCSI, bulk-only
    endpoint(o, ep.bulk_out, 0x02, BULK_PACKET, 0);
    endpoint(o, ep.bulk_in, 0x02, BULK_PACKET, 0);
}

const usbd_desc_node *string_of_type(const usbd_context *ctx, usbd_str_desc_utype type) {
    for (const usbd_desc_node *d = ctx->strings; d; d = d->next) {
        if (d->str_type == type) {
            return d;
        }
    }
    return nullptr;
}

uint8_t string_index(const usbd_context *ctx, usbd_str_desc_utype type) {
    const usbd_desc_node *d = string_of_type(ctx, type);
    return d ? d->index : 0;
}

}  // namespace

bool usbd::class_endpoints(const usbd_context *ctx, const char *name, endpoints_t *out) {
    uint8_t number = 1, interface = 0;
    for (uint8_t i = 0; i < ctx->class_count; i++) {
        bool cdc = is_cdc(ctx->classes[i]);
        endpoints_t ep = {};
        ep.first_interface = interface;
        if (cdc) {
            ep.notify_in = uint8_t(0x80 | number++);
        }
        ep.bulk_out = number;
        ep.bulk_in = uint8_t(0x80 | number++);
        interface = uint8_t(interface + (cdc ? 2 : 1));
        if (strcmp(ctx->classes[i], name) == 0) {
            *out = ep;
            return true;
        }
    }
    return false;
}

size_t usbd::device_descriptor(const usbd_context *ctx, uint8_t *buf, size_t cap) {
    out_t o = {buf, cap, 0};
    o.bytes({18, DESC_DEVICE});
    o.put16(ctx->bcd_usb);
    o.bytes({ctx->code_triple[0], ctx->code_triple[1], ctx->code_triple[2], ctx->mps0});
    o.put16(ctx->vid);
    o.put16(ctx->pid);
    o.put16(ctx->bcd_device);
    o.bytes({string_index(ctx, USBD_DUT_STRING_MANUFACTURER), string_index(ctx, USBD_DUT_STRING_PRODUCT),
             string_index(ctx, USBD_DUT_STRING_SERIAL_NUMBER), 1});
    return o.len;
}

size_t usbd::configuration_descriptor(const usbd_context *ctx, uint8_t *buf, size_t cap) {
    if (!ctx->config) {
        return 0;
    }
    size_t total = CONFIG_HEADER_LEN;
    uint8_t interfaces = 0;
    for (uint8_t i = 0; i < ctx->class_count; i++) {
        bool cdc = is_cdc(ctx->classes[i]);
        total += cdc ? CDC_FUNCTION_LEN : MSC_FUNCTION_LEN;
        interfaces = uint8_t(interfaces + (cdc ? 2 : 1));
    }
    // A self-powered device says so in its attributes; the firmware tells the stack which.
    uint8_t attributes = uint8_t((ctx->config->attributes & ~0x40) | (ctx->self_powered ? 0x40 : 0));
    out_t o = {buf, cap, 0};
    o.bytes({9, DESC_CONFIGURATION});
    o.put16(uint16_t(total));
    o.bytes({interfaces, ctx->config->value, 0, attributes, ctx->config->max_power});
    for (uint8_t i = 0; i < ctx->class_count; i++) {
        endpoints_t ep;
        class_endpoints(ctx, ctx->classes[i], &ep);
        if (is_cdc(ctx->classes[i])) {
            cdc_function(o, ep);
        } else {
            msc_function(o, ep);
        }
    }
    return o.len;
}

size_t usbd::string_descriptor(const usbd_context *ctx, uint8_t index, uint8_t *buf, size_t cap) {
    const usbd_desc_node *d = ctx->strings;
    while (d && d->index != index) {
        d = d->next;
    }
    if (!d) {
        return 0;
    }
    out_t o = {buf, cap, 0};
    if (d->str_type == USBD_DUT_STRING_LANG) {
        o.bytes({4, DESC_STRING});
        o.put16(d->lang_id);
        return o.len;
    }
    // ASCII to UTF-16LE; a descriptor holds at most 126 characters.
    size_t n = strlen(d->string);
    n = n > 126 ? 126 : n;
    o.bytes({uint8_t(2 + 2 * n), DESC_STRING});
    for (size_t i = 0; i < n; i++) {
        o.put16(uint8_t(d->string[i]) < 0x80 ? uint8_t(d->string[i]) : '?');
    }
    return o.len;
}
