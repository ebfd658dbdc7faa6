// The disk registry: drives registered by name and the disk_access_* calls that reach them.
// Registration happens once at start-up in the main thread; lookups come from the USB stack.
#include <string.h>

#include "rtos.h"

namespace {

disk_info *disks;

disk_info *find(const char *name) {
    for (disk_info *d = disks; name && d; d = d->next) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

}  // namespace

int disk_access_register(disk_info *disk) {
    if (!disk || !disk->name || !disk->ops) {
        return -RTOS_EINVAL;
    }
    if (find(disk->name)) {
        return -RTOS_EALREADY;
    }
    disk->next = disks;
    disks = disk;
    return 0;
}

int disk_access_init(const char *name) {
    disk_info *d = find(name);
    if (!d) {
        return -RTOS_ENODEV;
    }
    return d->ops->init ? d->ops->init(d) : 0;
}

int disk_access_status(const char *name) {
    disk_info *d = find(name);
    if (!d || !d->ops->status) {
        return DISK_STATUS_NOMEDIA;
    }
    return d->ops->status(d);
}

int disk_access_read(const char *name, uint8_t *buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(name);
    if (!d || !d->ops->read) {
        return -RTOS_ENODEV;
    }
    return d->ops->read(d, buf, start_sector, num_sector);
}

int disk_access_write(const char *name, const uint8_t *buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(name);
    if (!d || !d->ops->write) {
        return -RTOS_ENODEV;
    }
    return d->ops->write(d, buf, start_sector, num_sector);
}

int disk_access_ioctl(const char *name, uint8_t cmd, void *buf) {
    disk_info *d = find(name);
    if (!d || !d->ops->ioctl) {
        return -RTOS_ENODEV;
    }
    return d->ops->ioctl(d, cmd, buf);
}
