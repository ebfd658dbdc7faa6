// Three thirds of 85 steps: red to green, green to blue, blue to red; in each the colour that
// rises goes up by 3 a step, capped at 255, and the one that falls goes down as much.
#include "shared-module/rainbowio/colorwheel.h"

#include <math.h>

uint32_t common_hal_rainbowio_colorwheel(ks_float_t pos) {
    if (!isfinite(pos)) {
        pos = 0.0f;
    }
    pos = fmodf(pos, 256.0f);
    if (pos < 0.0f) {
        pos += 256.0f;
    }
    auto rising = [](ks_float_t within) -> uint32_t {
        ks_float_t p = 3.0f * within;
        return p >= 255.0f ? 255 : uint32_t(p);
    };
    if (pos < 85.0f) {
        uint32_t p = rising(pos);
        return (255 - p) << 16 | p << 8;
    }
    if (pos < 170.0f) {
        uint32_t p = rising(pos - 85.0f);
        return (255 - p) << 8 | p;
    }
    uint32_t p = rising(pos - 170.0f);
    return p << 16 | (255 - p);
}
