// The usbd_* registration calls: the firmware's strings, configuration, classes and logical
// units, checked and kept for the descriptors and the layer. One device per firmware.
#include "rtos/usbd/usbd.h"

#include <string.h>

namespace {

usbd_context *the_context;
const usbd_msc_lun *luns[usbd::MAX_LUNS];
uint8_t lun_count;

// The class instances a layer knows.
constexpr const char *known_classes[] = {"cdc_acm_0", "cdc_acm_1", "msc_0"};

bool known_class(const char *name) {
    for (const char *k : known_classes) {
        if (strcmp(k, name) == 0) {
            return true;
        }
    }
    return false;
}

int check_open(const usbd_context *ctx) {
    if (!ctx) {
        return -RTOS_EINVAL;
    }
    return ctx->initialized ? -RTOS_EALREADY : 0;
}

}  // namespace

usbd_context *usbd::context(void) { return the_context; }

bool usbd::has_class(const usbd_context *ctx, const char *name) {
    for (uint8_t i = 0; ctx && i < ctx->class_count; i++) {
        if (strcmp(ctx->classes[i], name) == 0) {
            return true;
        }
    }
    return false;
}

void usbd::notify(usbd_context *ctx, usbd_msg_type type, int status, const device *dev) {
    if (ctx && ctx->msg_cb) {
        usbd_msg msg = {type, status, dev};
        ctx->msg_cb(ctx, &msg);
    }
}

const usbd_msc_lun *usbd::msc_lun(uint8_t index) { return index < lun_count ? luns[index] : nullptr; }
uint8_t usbd::msc_lun_count(void) { return lun_count; }

int usbd_add_descriptor(usbd_context *ctx, usbd_desc_node *desc) {
    if (int err = check_open(ctx)) {
        return err;
    }
    if (!desc || (desc->str_type != USBD_DUT_STRING_LANG && !desc->string)) {
        return -RTOS_EINVAL;
    }
    // The language is string 0; the others follow in the order added.
    uint8_t index = 0;
    usbd_desc_node **link = &ctx->strings;
    while (*link) {
        if (*link == desc) {
            return -RTOS_EALREADY;
        }
        index++;
        link = &(*link)->next;
    }
    if ((index == 0) != (desc->str_type == USBD_DUT_STRING_LANG)) {
        return -RTOS_EINVAL;  // the language comes first, and only once
    }
    desc->index = index;
    desc->next = nullptr;
    *link = desc;
    return 0;
}

int usbd_add_configuration(usbd_context *ctx, usbd_speed speed, const usbd_config_node *config) {
    if (int err = check_open(ctx)) {
        return err;
    }
    if (speed != USBD_SPEED_FS || !config || config->value == 0 || !(config->attributes & 0x80)) {
        return -RTOS_EINVAL;
    }
    if (ctx->config) {
        return -RTOS_EALREADY;
    }
    ctx->config = config;
    return 0;
}

int usbd_register_class(usbd_context *ctx, const char *name, usbd_speed speed, uint8_t config) {
    if (int err = check_open(ctx)) {
        return err;
    }
    if (!name || speed != USBD_SPEED_FS || !ctx->config || config != ctx->config->value) {
        return -RTOS_EINVAL;
    }
    if (!known_class(name)) {
        return -RTOS_ENOENT;
    }
    if (usbd::has_class(ctx, name)) {
        return -RTOS_EALREADY;
    }
    if (ctx->class_count == USBD_MAX_CLASSES) {
        return -RTOS_ENOMEM;
    }
    ctx->classes[ctx->class_count++] = name;
    return 0;
}

int usbd_device_set_code_triple(usbd_context *ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol) {
    if (int err = check_open(ctx)) {
        return err;
    }
    if (speed != USBD_SPEED_FS) {
        return -RTOS_EINVAL;
    }
    ctx->code_triple[0] = base_class;
    ctx->code_triple[1] = subclass;
    ctx->code_triple[2] = protocol;
    return 0;
}

int usbd_self_powered(usbd_context *ctx, bool self_powered) {
    if (!ctx) {
        return -RTOS_EINVAL;
    }
    ctx->self_powered = self_powered;
    return 0;
}

int usbd_msg_register_cb(usbd_context *ctx, usbd_msg_cb_t cb) {
    if (int err = check_open(ctx)) {
        return err;
    }
    ctx->msg_cb = cb;
    return 0;
}

int usbd_msc_register_lun(const usbd_msc_lun *lun) {
    if (!lun || !lun->disk || !lun->vendor || !lun->product || !lun->revision) {
        return -RTOS_EINVAL;
    }
    if (the_context && the_context->initialized) {
        return -RTOS_EALREADY;
    }
    if (lun_count == usbd::MAX_LUNS) {
        return -RTOS_ENOMEM;
    }
    luns[lun_count++] = lun;
    return 0;
}

int usbd_init(usbd_context *ctx) {
    if (int err = check_open(ctx)) {
        return err;
    }
    if (the_context || !ctx->config || ctx->class_count == 0) {
        return -RTOS_EINVAL;
    }
    if (usbd::has_class(ctx, "msc_0") && lun_count == 0) {
        return -RTOS_EINVAL;
    }
    if (int err = usbd::port_init(ctx)) {
        return err;
    }
    the_context = ctx;
    ctx->initialized = true;
    return 0;
}

bool usbd_can_detect_vbus(usbd_context *ctx) { return ctx && usbd::port_can_detect_vbus(ctx); }

int usbd_enable(usbd_context *ctx) {
    if (!ctx || !ctx->initialized) {
        return -RTOS_EPERM;
    }
    if (ctx->enabled) {
        return -RTOS_EALREADY;
    }
    if (int err = usbd::port_enable(ctx)) {
        return err;
    }
    ctx->enabled = true;
    return 0;
}

int usbd_disable(usbd_context *ctx) {
    if (!ctx || !ctx->initialized) {
        return -RTOS_EPERM;
    }
    if (!ctx->enabled) {
        return -RTOS_EALREADY;
    }
    ctx->enabled = false;
    ctx->configuration = 0;
    return usbd::port_disable(ctx);
}
