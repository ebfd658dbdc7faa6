// The internal flash as a block device: geometry, the made-up boot record, the one-page RAM
// cache, the scratch page when no RAM can be had, and what a failed flash operation leaves.
// The host layer's chip behaves as NOR flash (writes only clear bits), so a block written
// without its page being erased first reads back wrong here.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "rtos.h"
#include "rtos/host/host.h"
#include "supervisor/flash.h"

namespace {

constexpr uint32_t AREA_OFFSET = 0x181000;  // the partition's place on the chip
constexpr uint32_t BLOCK = 512;

std::vector<uint8_t> pattern(uint8_t seed) {
    std::vector<uint8_t> b(BLOCK);
    for (uint32_t i = 0; i < BLOCK; i++) {
        b[i] = uint8_t(seed + i * 7);
    }
    return b;
}

std::vector<uint8_t> read_block(uint32_t block) {
    std::vector<uint8_t> b(BLOCK);
    EXPECT_EQ(supervisor_flash_read_blocks(b.data(), block, 1), 0u);
    return b;
}

// The block's bytes on the chip itself, past any cache.
std::vector<uint8_t> chip_block(uint32_t block) {
    const uint8_t *p = host_flash_chip() + AREA_OFFSET + block * BLOCK;
    return std::vector<uint8_t>(p, p + BLOCK);
}

uint32_t page_erases(uint32_t block) { return host_flash_erase_count(AREA_OFFSET + block * BLOCK); }

// Takes the RTOS allocator's whole arena, so the cache cannot be allocated, and gives it back.
struct ArenaHog {
    std::vector<void *> blocks;
    ArenaHog() {
        for (size_t size = 65536; size >= 8; size /= 2) {
            while (void *p = k_malloc(size)) {
                blocks.push_back(p);
            }
        }
    }
    ~ArenaHog() {
        for (void *p : blocks) {
            k_free(p);
        }
    }
};

class FlashCache : public ::testing::Test {
  protected:
    void SetUp() override {
        supervisor_flash_init();
        supervisor_flash_release_cache();  // nothing current from an earlier test
        host_flash_reset();
    }
    void TearDown() override {
        host_flash_fail_after(-1);
        supervisor_flash_release_cache();
    }
    // A block that is no longer erased, so the next write to it goes through the cache.
    void occupy(uint32_t block, uint8_t seed) {
        ASSERT_EQ(supervisor_flash_write_blocks(pattern(seed).data(), block, 1), 0u);
        ASSERT_EQ(chip_block(block), pattern(seed));
    }
};

TEST_F(FlashCache, GeometryLeavesTheLastPageAsScratch) {
    EXPECT_EQ(supervisor_flash_get_block_size(), 512u);
    EXPECT_EQ(supervisor_flash_get_block_count(), 1008u);
    uint8_t b[BLOCK];
    EXPECT_EQ(supervisor_flash_read_blocks(b, 1007, 1), 0u);
    EXPECT_EQ(supervisor_flash_read_blocks(b, 1008, 1), 1u);
    EXPECT_EQ(supervisor_flash_write_blocks(b, 1008, 1), 1u);
    std::vector<uint8_t> three(3 * BLOCK);
    EXPECT_EQ(supervisor_flash_read_blocks(three.data(), 1006, 3), 1u);
}

TEST_F(FlashCache, BlockZeroIsAMadeUpBootRecord) {
    uint8_t mbr[BLOCK];
    ASSERT_EQ(flash_read_blocks(nullptr, mbr, 0, 1), 0u);
    for (int i = 0; i < 446; i++) {
        ASSERT_EQ(mbr[i], 0) << i;
    }
    const uint8_t entry[16] = {0x00, 0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xF0, 0x03, 0, 0};
    EXPECT_EQ(memcmp(mbr + 446, entry, 16), 0);  // sectors 1 .. 1008
    for (int i = 462; i < 510; i++) {
        ASSERT_EQ(mbr[i], 0) << i;
    }
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);

    // Writing it alone changes nothing; a write of several blocks from 0 fails.
    std::vector<uint8_t> junk(2 * BLOCK, 0x12);
    EXPECT_EQ(flash_write_blocks(nullptr, junk.data(), 0, 1), 0u);
    EXPECT_EQ(flash_write_blocks(nullptr, junk.data(), 0, 2), 1u);
    uint8_t again[BLOCK];
    ASSERT_EQ(flash_read_blocks(nullptr, again, 0, 1), 0u);
    EXPECT_EQ(memcmp(mbr, again, BLOCK), 0);
    EXPECT_EQ(read_block(0), chip_block(0));  // the disk's block 1 untouched: still erased
    supervisor_flash_flush();

    // Block n of the disk is flash block n - 1.
    occupy(4, 9);
    uint8_t disk[BLOCK];
    ASSERT_EQ(flash_read_blocks(nullptr, disk, 5, 1), 0u);
    EXPECT_EQ(memcmp(disk, pattern(9).data(), BLOCK), 0);
}

TEST_F(FlashCache, ErasedBlocksAreWrittenStraightThrough) {
    auto data = pattern(1);
    ASSERT_EQ(supervisor_flash_write_blocks(data.data(), 20, 1), 0u);
    EXPECT_EQ(chip_block(20), data);
    EXPECT_EQ(page_erases(20), 0u);
}

TEST_F(FlashCache, RewritesStayInTheCacheAndEraseThePageOnceAtTheFlush) {
    occupy(10, 1);
    occupy(11, 2);
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(3).data(), 10, 1), 0u);
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(4).data(), 10, 1), 0u);
    EXPECT_EQ(read_block(10), pattern(4));       // from the cache
    EXPECT_EQ(chip_block(10), pattern(1));       // the chip not yet touched
    EXPECT_EQ(page_erases(10), 0u);
    EXPECT_TRUE(port_internal_flash_flush());
    EXPECT_EQ(page_erases(10), 1u);
    EXPECT_EQ(chip_block(10), pattern(4));
    EXPECT_EQ(chip_block(11), pattern(2));       // the rest of the page kept
    EXPECT_EQ(read_block(8), chip_block(8));     // erased blocks of the page stay erased
    EXPECT_TRUE(port_internal_flash_flush());                 // nothing written since: no second erase
    EXPECT_EQ(page_erases(10), 1u);
}

TEST_F(FlashCache, AnotherPageWritesTheCurrentOneBack) {
    occupy(1, 1);
    occupy(17, 2);  // pages are 8 blocks: block 17 is on the third page
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(5).data(), 1, 1), 0u);
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(6).data(), 17, 1), 0u);
    EXPECT_EQ(chip_block(1), pattern(5));
    EXPECT_EQ(chip_block(17), pattern(2));
    EXPECT_EQ(read_block(17), pattern(6));
    supervisor_flash_release_cache();
    EXPECT_EQ(chip_block(17), pattern(6));
}

TEST_F(FlashCache, WithoutRamTheScratchPageHoldsThePage) {
    occupy(30, 1);
    occupy(31, 2);
    {
        ArenaHog hog;
        ASSERT_EQ(supervisor_flash_write_blocks(pattern(3).data(), 30, 1), 0u);
        EXPECT_EQ(read_block(30), pattern(3));
        EXPECT_EQ(chip_block(30), pattern(1));
        // The scratch page is the partition's last page: right after block 1007.
        const uint8_t *scratch = host_flash_chip() + AREA_OFFSET + 1008 * BLOCK;
        EXPECT_EQ(memcmp(scratch + (30 % 8) * BLOCK, pattern(3).data(), BLOCK), 0);
        // Written again: a flash place takes one write after its erase, so writing the block to
        // the same place of the scratch page again would mix the two versions' bits; the page
        // goes back to flash first and starts afresh.
        ASSERT_EQ(supervisor_flash_write_blocks(pattern(4).data(), 30, 1), 0u);
        EXPECT_EQ(read_block(30), pattern(4));
        EXPECT_TRUE(port_internal_flash_flush());
        EXPECT_EQ(chip_block(30), pattern(4));
        EXPECT_EQ(chip_block(31), pattern(2));
        EXPECT_EQ(read_block(30), pattern(4));
    }
}

TEST_F(FlashCache, AFailedCopyToTheScratchPageKeepsThePageAndItsData) {
    occupy(40, 1);
    occupy(41, 2);
    ArenaHog hog;
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(3).data(), 40, 1), 0u);
    host_flash_fail_after(2);  // the flush's copy of the rest of the page fails
    EXPECT_FALSE(port_internal_flash_flush());
    host_flash_fail_after(-1);
    EXPECT_EQ(chip_block(40), pattern(1));
    EXPECT_EQ(chip_block(41), pattern(2));
    EXPECT_EQ(page_erases(40), 0u);
    EXPECT_EQ(read_block(40), pattern(3));  // still readable from the scratch page
    EXPECT_TRUE(port_internal_flash_flush());  // and written at the next flush
    EXPECT_EQ(chip_block(40), pattern(3));
    EXPECT_EQ(chip_block(41), pattern(2));
}

TEST_F(FlashCache, AFailedReadLeavesThePageAndTheCache) {
    occupy(50, 1);
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(3).data(), 50, 1), 0u);
    host_flash_fail_after(0);
    EXPECT_FALSE(port_internal_flash_flush());  // cannot read the page's other blocks: nothing erased
    host_flash_fail_after(-1);
    EXPECT_EQ(page_erases(50), 0u);
    EXPECT_EQ(chip_block(50), pattern(1));
    EXPECT_TRUE(port_internal_flash_flush());  // the cached data is still there to write
    EXPECT_EQ(chip_block(50), pattern(3));
}

// A failed erase or write used to be logged only: the flush went on as if the page were in
// flash, and the cache was dropped with the only copy of the data.
TEST_F(FlashCache, AFailedEraseOrWriteIsReportedAndTriedAgain) {
    const struct {
        const char *name;
        long fail_after;  // the flush reads the 7 other blocks of the page, erases, then writes
    } cases[] = {{"erase", 7}, {"first write", 8}, {"last write", 8 + 7}};
    for (const auto &c : cases) {
        occupy(56, 1);
        for (uint32_t b = 57; b < 64; b++) {
            occupy(b, uint8_t(b));
        }
        ASSERT_EQ(supervisor_flash_write_blocks(pattern(3).data(), 56, 1), 0u);
        host_flash_fail_after(c.fail_after);
        EXPECT_FALSE(port_internal_flash_flush()) << c.name;
        host_flash_fail_after(-1);
        EXPECT_EQ(read_block(56), pattern(3)) << c.name;  // from the cache
        EXPECT_EQ(read_block(63), pattern(63)) << c.name;
        EXPECT_TRUE(supervisor_flash_release_cache());
        EXPECT_EQ(chip_block(56), pattern(3)) << c.name;
        EXPECT_EQ(chip_block(63), pattern(63)) << c.name;
        host_flash_reset();
    }
}

// A record that could not be cleared after its page was written would, replayed at the next
// start, undo what reached that page since: it goes before the next change of the flash.
TEST_F(FlashCache, ARecordNotClearedGoesBeforeTheNextChange) {
    occupy(64, 1);  // blocks 65 to 71 of the page stay erased: room for the record
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(2).data(), 64, 1), 0u);
    host_flash_fail_erases(1, 1);  // the page's erase passes, clearing the record fails
    EXPECT_FALSE(port_internal_flash_flush());
    EXPECT_EQ(chip_block(64), pattern(2));
    const uint8_t *scratch = host_flash_chip() + AREA_OFFSET + 1008 * BLOCK;
    EXPECT_NE(scratch[8 * BLOCK - 16], 0xFF) << "the record is still there";
    ASSERT_EQ(supervisor_flash_write_blocks(pattern(3).data(), 80, 1), 0u);  // erased: straight to flash
    for (uint32_t i = 0; i < 8 * BLOCK; i++) {
        ASSERT_EQ(scratch[i], 0xFF) << "cleared first";
    }
    EXPECT_EQ(chip_block(80), pattern(3));
    EXPECT_TRUE(port_internal_flash_flush());
}

}  // namespace
