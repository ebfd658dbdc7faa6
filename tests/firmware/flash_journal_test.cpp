// The page journal: a power cut at any flash operation of a page's write-back leaves, after
// the start-up replay, the page's old or its new content; a page without room for the record
// is not staged; a record cut short is never replayed.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "ports/zephyr-qln/supervisor/flash_journal.h"
#include "rtos.h"
#include "rtos/host/host.h"

namespace {

constexpr uint32_t PAGE = 4096, BLOCK = 512, SCRATCH = 0x7E000;
constexpr uint32_t TARGET = 5 * PAGE;

struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(PAGE);
    uint8_t *blocks[PAGE / BLOCK];
    Image(uint8_t seed, uint32_t zeros_at) {
        for (uint32_t i = 0; i < PAGE; i++) {
            bytes[i] = uint8_t(seed + i * 13 + i / 7);
        }
        memset(bytes.data() + zeros_at, 0, 100);  // room for the record
        for (uint32_t b = 0; b < PAGE / BLOCK; b++) {
            blocks[b] = bytes.data() + b * BLOCK;
        }
    }
};

const flash_area *area() {
    const flash_area *fa;
    EXPECT_EQ(flash_area_open(3, &fa), 0);
    return fa;
}

std::vector<uint8_t> chip(uint32_t address, uint32_t len = PAGE) {
    const uint8_t *p = host_flash_chip() + 0x181000 + address;
    return std::vector<uint8_t>(p, p + len);
}

// The layer's write-back of one page: staged, erased, written, cleared; false at a failure.
bool write_back(const flash_journal_t *j, Image &img) {
    bool staged;
    if (!flash_journal_stage(j, TARGET, img.blocks, &staged) || !staged) {
        return false;
    }
    if (flash_area_erase(j->area, TARGET, PAGE) != 0) {
        return false;
    }
    for (uint32_t b = 0; b < PAGE / BLOCK; b++) {
        if (flash_area_write(j->area, TARGET + b * BLOCK, img.blocks[b], BLOCK) != 0) {
            return false;
        }
    }
    return flash_journal_clear(j);
}

TEST(FlashJournal, APowerCutAtAnyStepLeavesTheOldOrTheNewPage) {
    const flash_journal_t j = {area(), PAGE, BLOCK, SCRATCH, SCRATCH / PAGE};
    Image old_page(1, 3000), new_page(2, 77);
    int saw_new_after_replay = 0;
    for (long cut = 0;; cut++) {
        host_flash_reset();
        ASSERT_EQ(flash_area_write(j.area, TARGET, old_page.bytes.data(), PAGE), 0);
        host_flash_fail_after(cut);  // the power fails at this operation: nothing after it runs
        bool done = write_back(&j, new_page);
        host_flash_fail_after(-1);
        flash_journal_recover(&j);  // the next start
        std::vector<uint8_t> got = chip(TARGET);
        ASSERT_TRUE(got == old_page.bytes || got == new_page.bytes) << "cut at operation " << cut;
        if (got == new_page.bytes && !done) {
            saw_new_after_replay++;
            EXPECT_EQ(chip(SCRATCH), std::vector<uint8_t>(PAGE, 0xFF)) << "a replayed record is cleared; cut " << cut;
        }
        if (done) {
            EXPECT_EQ(got, new_page.bytes);
            break;
        }
        ASSERT_LT(cut, 100);
    }
    EXPECT_GT(saw_new_after_replay, 0) << "some cuts came after the erase and needed the replay";
}

TEST(FlashJournal, APageWithoutRoomForTheRecordIsNotStaged) {
    host_flash_reset();
    const flash_journal_t j = {area(), PAGE, BLOCK, SCRATCH, SCRATCH / PAGE};
    Image img(3, 0);
    for (uint32_t i = 0; i < PAGE; i++) {
        img.bytes[i] = uint8_t(i * 13 + i / 7);  // no run of 16 equal bytes
    }
    bool staged = true;
    ASSERT_TRUE(flash_journal_stage(&j, TARGET, img.blocks, &staged));
    EXPECT_FALSE(staged);
    EXPECT_EQ(chip(SCRATCH), std::vector<uint8_t>(PAGE, 0xFF));
}

TEST(FlashJournal, ARecordWhosePageWasRewrittenSinceIsStillExact) {
    // Replaying a complete record whose page is already written writes the same bytes.
    host_flash_reset();
    const flash_journal_t j = {area(), PAGE, BLOCK, SCRATCH, SCRATCH / PAGE};
    Image img(4, 1000);
    bool staged;
    ASSERT_TRUE(flash_journal_stage(&j, TARGET, img.blocks, &staged));
    ASSERT_TRUE(staged);
    ASSERT_EQ(flash_area_write(j.area, TARGET, img.bytes.data(), PAGE), 0);
    flash_journal_recover(&j);
    EXPECT_EQ(chip(TARGET), img.bytes);
    EXPECT_EQ(chip(SCRATCH), std::vector<uint8_t>(PAGE, 0xFF));
    host_flash_reset();
}

}  // namespace
