// The page journal: writing an erase page back so that losing power at any moment leaves either
// its old or its new content, never an erased or half-written page.
//
// Before the page is erased, its new image goes to the scratch page with a record naming the
// page; the record is cleared (the scratch page erased) once the page is written. At start-up a
// complete record is replayed. The scratch page is one page long, so the record needs room
// in the image: the image is stored without its longest run of one byte value, which must be at
// least as long as the record (a FAT page always has one: unused directory entries, free FAT
// entries, the boot sector's code area). A page without such a run is written back unjournaled,
// as are pages written while no RAM cache exists (the scratch page then holds their blocks).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos.h"

struct flash_journal_t {
    const flash_area *area;
    uint32_t page_size;        // bytes of an erase page
    uint32_t block_size;       // bytes of a block of the image
    uint32_t scratch_address;  // the scratch page, relative to the area
    uint32_t page_count;       // pages before the scratch page
};

// Stages the new image of the page at `page_address` (page_size / block_size buffers) in the
// scratch page. *staged is false when the image has no room for the record; false when a
// flash operation failed.
[[nodiscard]] bool flash_journal_stage(const flash_journal_t *j, uint32_t page_address, uint8_t *const *blocks,
                                       bool *staged);
// The page is written: the record goes. False when the scratch page cannot be erased.
[[nodiscard]] bool flash_journal_clear(const flash_journal_t *j);
// At start-up: a complete record is written to its page again and cleared.
void flash_journal_recover(const flash_journal_t *j);
