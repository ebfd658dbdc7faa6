// Packs a disk image into the fuzz target's input form (sector count, partition, then only the
// sectors that are not all zero), optionally placing it at sector `start` behind a boot record
// whose first entry describes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

static void put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s image output [start]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), {});
    uint32_t start = argc > 3 ? uint32_t(atoi(argv[3])) : 0, n = uint32_t(img.size() / 512);
    std::vector<uint8_t> out;
    put(out, start + n, 4);
    out.push_back(start ? 1 : 0);
    if (start) {
        uint8_t mbr[512] = {};
        uint8_t* e = mbr + 446;
        e[4] = 0x0C;
        for (int i = 0; i < 4; i++) {
            e[8 + i] = uint8_t(start >> (8 * i));
            e[12 + i] = uint8_t(n >> (8 * i));
        }
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        put(out, 0, 3);
        out.insert(out.end(), mbr, mbr + 512);
    }
    for (uint32_t s = 0; s < n; s++) {
        const uint8_t* p = img.data() + size_t(s) * 512;
        bool zero = true;
        for (int i = 0; i < 512 && zero; i++) zero = p[i] == 0;
        if (zero) continue;
        put(out, start + s, 3);
        out.insert(out.end(), p, p + 512);
    }
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                   std::streamsize(out.size()));
    return 0;
}
