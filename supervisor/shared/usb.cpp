// The USB device: identity, the composite's classes, and the drive as the mass-storage class's
// disk. Host reads and writes go through the FAT layer's disk calls, so they meet the flash
// cache under its mutex; a failure there reaches the host as a medium error. Every host write
// suspends auto-reload; the host's sync writes back, lifts the suspension and, when file
// contents or directories changed, triggers the reload.
#include "supervisor/shared/usb.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "shared-module/usb_cdc/__init__.h"
#include "supervisor/flash.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"

// The board build's identifiers.
#ifndef QLN_USB_VID
#define QLN_USB_VID 0x2E8A
#endif
#ifndef QLN_USB_PID
#define QLN_USB_PID 0x1000
#endif

static usbd_context quillon_usbd = USBD_CONTEXT("quillon", QLN_USB_VID, QLN_USB_PID, 0x0400);
static usbd_desc_node lang_desc = {nullptr, USBD_DUT_STRING_LANG, 0x0409, nullptr, 0};
static usbd_desc_node manufacturer_desc = {nullptr, USBD_DUT_STRING_MANUFACTURER, 0, "Raspberry Pi Foundation", 0};
static usbd_desc_node product_desc = {nullptr, USBD_DUT_STRING_PRODUCT, 0, "Raspberry Pi Pico", 0};
// One configuration: bus powered, 200 mA.
static const usbd_config_node fs_config = {1, 0x80, 100};
static const usbd_msc_lun quillon_lun = {"QUILLON", "Zephyr", "FlashDisk", "0.00"};

// ---- the drive ------------------------------------------------------------------------------------

static volatile bool content_write;  // the host wrote at or after the FAT since the last sync
static volatile bool locked;         // the disk took the device lock

static fs_user_mount_t *drive(void) { return filesystem_quillon(); }

static uint32_t sector_count(fs_user_mount_t *vfs) {
    LBA_t count = 0;
    return disk_ioctl(vfs, GET_SECTOR_COUNT, &count) == RES_OK ? uint32_t(count) : 0;
}

static int disk_init(disk_info *) {
    printk("Initializing disk\n");
    return 0;
}

static int disk_status(disk_info *) {
    fs_user_mount_t *vfs = drive();
    if (!vfs) {
        printk("Status: No media\n");
        return DISK_STATUS_NOMEDIA;
    }
    if (!filesystem_is_writable_by_usb(vfs)) {
        printk("Status: Read-only\n");
        return DISK_STATUS_WR_PROTECT;
    }
    // The lock is ours only while its bit is still set (remounting clears it) and no workflow
    // counts itself a holder (it may have taken the bit since).
    if (!(locked && (vfs->blockdev.flags & BLOCKDEV_FLAG_LOCKED) && vfs->lock_count == 0)) {
        locked = blockdev_lock(vfs);
        if (!locked) {
            printk("Status: Locked\n");
            return DISK_STATUS_WR_PROTECT;
        }
    }
    return DISK_STATUS_OK;
}

static int disk_read_op(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *vfs = drive();
    if (!vfs || sector > sector_count(vfs) || count > sector_count(vfs) - sector) {
        return -RTOS_EIO;
    }
    return disk_read(vfs, buf, sector, count) == RES_OK ? 0 : -RTOS_EIO;
}

// FatFs keeps one sector in its window; a host write over that sector must reach the window
// too, or Python's next look at it sees the old bytes (and might write them back).
static void update_window(fs_user_mount_t *vfs, const uint8_t *buf, uint32_t sector, uint32_t count) {
    LBA_t held = vfs->fatfs.winsect;
    if (held != 0 && held >= sector && held - sector < count) {
        memcpy(vfs->fatfs.win, buf + size_t(held - sector) * FILESYSTEM_BLOCK_SIZE, FILESYSTEM_BLOCK_SIZE);
    }
}

static int disk_write_op(disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *vfs = drive();
    if (!vfs || sector > sector_count(vfs) || count > sector_count(vfs) - sector) {
        return -RTOS_EIO;
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    if (disk_write(vfs, buf, sector, count) != RES_OK) {
        return -RTOS_EIO;
    }
    update_window(vfs, buf, sector, count);
    if (vfs->fatfs.fs_type == 0 || sector + count > vfs->fatfs.fatbase) {
        content_write = true;
    }
    return 0;
}

static int disk_ioctl_op(disk_info *, uint8_t cmd, void *buf) {
    fs_user_mount_t *vfs = drive();
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            *static_cast<uint32_t *>(buf) = vfs ? sector_count(vfs) : 0;
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE:
            *static_cast<uint32_t *>(buf) = FILESYSTEM_BLOCK_SIZE;
            return 0;
        case DISK_IOCTL_CTRL_SYNC: {
            bool ok = !vfs || disk_ioctl(vfs, CTRL_SYNC, nullptr) == RES_OK;
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (content_write) {
                content_write = false;
                autoreload_trigger();
            }
            return ok ? 0 : -RTOS_EIO;
        }
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -RTOS_ENOTSUP;
    }
}

const disk_operations usb_disk_ops = {disk_init, disk_status, disk_read_op, disk_write_op, disk_ioctl_op};
static disk_info quillon_disk = {nullptr, "QUILLON", &usb_disk_ops, nullptr};

// ---- the device -------------------------------------------------------------------------------------

static void usb_msg_callback(usbd_context *ctx, const usbd_msg *msg) {
    if (msg->type == USBD_MSG_VBUS_READY && usbd_enable(ctx) != 0) {
        printk("Failed to enable device support");
    } else if (msg->type == USBD_MSG_VBUS_REMOVED && usbd_disable(ctx) != 0) {
        printk("Failed to disable device support");
    }
}

static bool register_cdc(usbd_context *ctx, bool enabled, const char *name) {
    if (!enabled) {
        return true;
    }
    printk("Registering Full-Speed cdc_acm class\n");
    if (usbd_register_class(ctx, name, USBD_SPEED_FS, 1) != 0) {
        printk("Failed to add register classes\n");
        return false;
    }
    return true;
}

void usb_init(void) {
    usbd_context *ctx = &quillon_usbd;
    int err;
    printk("Initializing USB\n");
    printk("Adding language descriptor\n");
    if ((err = usbd_add_descriptor(ctx, &lang_desc)) != 0) {
        printk("Failed to initialize language descriptor (%d)", err);
        return;
    }
    if ((err = usbd_add_descriptor(ctx, &manufacturer_desc)) != 0) {
        printk("Failed to initialize manufacturer descriptor (%d)", err);
        return;
    }
    if ((err = usbd_add_descriptor(ctx, &product_desc)) != 0) {
        printk("Failed to initialize product descriptor (%d)", err);
        return;
    }
    usb_cdc_setup_ports();
    if ((err = disk_access_register(&quillon_disk)) != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }
    printk("Adding Full-Speed configuration\n");
    if (usbd_add_configuration(ctx, USBD_SPEED_FS, &fs_config) != 0) {
        printk("Failed to add Full-Speed configuration");
        return;
    }
    if (!register_cdc(ctx, usb_cdc_console_is_enabled(), "cdc_acm_0") ||
        !register_cdc(ctx, usb_cdc_data_is_enabled(), "cdc_acm_1")) {
        return;
    }
    if ((err = usbd_msc_register_lun(&quillon_lun)) != 0 ||
        (err = usbd_register_class(ctx, "msc_0", USBD_SPEED_FS, 1)) != 0) {
        printk("Failed to add register MSC class %d\n", err);
        return;
    }
    usbd_device_set_code_triple(ctx, USBD_SPEED_FS, 0xEF, 0x02, 0x01);
    printk("Setting self powered\n");
    usbd_self_powered(ctx, false);
    printk("Registering callback\n");
    if (usbd_msg_register_cb(ctx, usb_msg_callback) != 0) {
        printk("Failed to register message callback");
        return;
    }
    printk("usbd_init\n");
    if (usbd_init(ctx) != 0) {
        printk("Failed to initialize device support");
        return;
    }
    printk("USB initialized\n");
    if (usbd_can_detect_vbus(ctx)) {
        return;  // the callback enables the device when a host powers the bus
    }
    if (usbd_enable(ctx) != 0) {
        printk("Failed to enable device support");
        return;
    }
    printk("usbd enabled\n");
}

void usb_set_defaults(void) { usb_cdc_set_defaults(); }
void usb_setup_with_vm(void) {}
bool usb_connected(void) { return false; }
void usb_disconnect(void) {}
