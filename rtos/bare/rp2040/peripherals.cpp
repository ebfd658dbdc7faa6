// The board's pin and bus devices.
#include "rtos/bare/bare.h"

namespace bare {
const device board_devices[1] = {{"", nullptr, nullptr}};
const size_t board_device_count = 0;
}  // namespace bare
