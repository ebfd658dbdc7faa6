// wifi.ScannedNetworks: an iterator type whose next is the scan's.
#include "shared-bindings/wifi/ScannedNetworks.h"

#include "py/runtime.h"

static ks_obj_t scannednetworks_iternext(ks_obj_t self) {
    return common_hal_wifi_scannednetworks_next(KS_OBJ_TO_PTR<wifi_scannednetworks_obj_t>(self));
}

KS_DEFINE_CONST_OBJ_TYPE(wifi_scannednetworks_type, KS_QSTR_ScannedNetworks, KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT,
                         ks_slot::iternext(scannednetworks_iternext));
