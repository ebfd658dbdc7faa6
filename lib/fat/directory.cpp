// Entries of one directory: positioning, reading objects with their long names (a long name
// counts only when its pieces are complete, in order and carry the checksum of the 8.3 entry
// that follows), finding a name, allocating and writing entries, removing them. A directory is
// read at most 65536 entries deep, so a looped directory chain ends instead of running forever.
#include "lib/fat/fat_internal.h"

namespace fat {

// Cluster 0 stands for the root. On FAT32 the root is an ordinary chain starting at dirbase; on
// FAT12/16 the 0 is kept and tells dir_sdi to use the fixed root area.
static DWORD root_cluster(const FATFS* fs, DWORD sclust) {
    return sclust == 0 && fs->fs_type == FS_FAT32 ? fs->dirbase : sclust;
}

// Positions dp on entry idx by following the chain from the start; the sector is not read until
// dir_load. With 16 entries a sector and 4 sectors a cluster, idx 150 means 2 hops, then 150 % 64
// = 22, which lies in sector 1 of that cluster. On failure the old clust, index and sect stay in
// place.
FRESULT dir_sdi(DIR* dp, DWORD idx) {
    FATFS* fs = dp->fs;
    UINT eps = entries_per_sector(fs);
    DWORD clst = root_cluster(fs, dp->sclust);
    if (idx >= MAX_DIR_ENTRIES) return FR_INT_ERR;
    if (clst == 0) {  // the fixed FAT12/16 root
        if (idx >= fs->n_rootdir) return FR_INT_ERR;
        dp->sect = fs->dirbase + idx / eps;
    } else {
        DWORD per_cluster = DWORD(eps) * fs->csize;
        walk_start(&dp->walk, clst);
        for (DWORD n = idx / per_cluster; n > 0; n--) {
            FRESULT res = next_cluster(fs, clst, &clst);
            if (res != FR_OK) return res;
            // A chain that ends before idx is reached counts as damage, not as the end of the
            // directory.
            if (clst == 0 || walk_loops(&dp->walk, clst)) return FR_INT_ERR;
        }
        // Needed even when the loop did not run: the starting cluster has not been checked yet.
        if (!valid_cluster(fs, clst)) return FR_INT_ERR;
        dp->sect = clust2sect(fs, clst) + idx % per_cluster / eps;
    }
    dp->clust = clst;
    dp->index = idx;
    return FR_OK;
}

// Moves to the next entry. At the end: FR_NO_FILE, or with `stretch` a new zeroed cluster
// (FR_DENIED when the directory cannot grow).
FRESULT dir_next(DIR* dp, bool stretch) {
    FATFS* fs = dp->fs;
    DWORD i = dp->index + 1;
    UINT eps = entries_per_sector(fs);
    FRESULT at_end = stretch ? FR_DENIED : FR_NO_FILE;
    // A zero sect is the end mark left by dir_read, so stepping on from there keeps reporting the
    // end.
    if (i >= MAX_DIR_ENTRIES || dp->sect == 0) return at_end;
    // Within a sector only the index moves; a new sector is needed once i is a multiple of eps.
    if (i % eps == 0) {
        if (dp->clust == 0) {
            if (i >= fs->n_rootdir) return at_end;
            dp->sect++;
        } else if ((i / eps) % fs->csize != 0) {
            dp->sect++;
        } else {
            DWORD next;
            FRESULT res = next_cluster(fs, dp->clust, &next);
            if (res != FR_OK) return res;
            if (next != 0 && walk_loops(&dp->walk, next)) return FR_INT_ERR;
            if (next == 0) {
                if (!stretch) return FR_NO_FILE;
                res = create_chain(fs, dp->clust, &next);
                if (res != FR_OK) return res;
                if (next == 0) return FR_DENIED;
                // A zero first byte ends a directory, so old data left in the new cluster would be
                // read as entries.
                res = dir_clear(fs, next);
                if (res != FR_OK) return res;
            }
            dp->clust = next;
            dp->sect = clust2sect(fs, next);
        }
    }
    // Stored last, so a failed step leaves dp on the entry it was on.
    dp->index = i;
    return FR_OK;
}

FRESULT dir_load(DIR* dp) {
    if (dp->sect == 0) return FR_NO_FILE;
    return move_window(dp->fs, dp->sect);
}

// Points into the shared window, so dir_load must come first and the pointer is stale once the
// window moves to another sector. Whoever changes the entry must set wflag.
BYTE* dir_entry(DIR* dp) {
    return dp->fs->win + (dp->index % entries_per_sector(dp->fs)) * SZDIRE;
}

// The high half counts on FAT32 alone: high 0x0001 with low 0x0005 gives cluster 0x00010005 there,
// but 5 on FAT12/16.
DWORD ld_clust(const FATFS* fs, const BYTE* e) {
    DWORD c = ld16(e + de::clus_lo);
    if (fs->fs_type == FS_FAT32) c |= DWORD(ld16(e + de::clus_hi)) << 16;
    return c;
}

void st_clust(const FATFS* fs, BYTE* e, DWORD clst) {
    st16(e + de::clus_lo, WORD(clst));
    st16(e + de::clus_hi, fs->fs_type == FS_FAT32 ? WORD(clst >> 16) : 0);
}

// Range-checks the entry's first cluster; *clst is written on success only.
FRESULT dir_cluster_of(const FATFS* fs, const BYTE* e, DWORD* clst) {
    DWORD c = ld_clust(fs, e);
    // Gives the FAT32 root the same number 0 that DIR::sclust uses for it.
    if (fs->fs_type == FS_FAT32 && c == fs->dirbase) c = 0;
    if (c == 0 && e[de::name] != '.') return FR_INT_ERR;  // only ".." may name the root
    if (c != 0 && !valid_cluster(fs, c)) return FR_INT_ERR;
    *clst = c;
    return FR_OK;
}

// tm is in the get_fattime layout, date in the upper half and time in the lower: 2024-03-15
// 12:30:00 is 0x586F63C0, stored as date 0x586F and time 0x63C0. The access field takes a date
// without a time.
void stamp_entry(BYTE* e, DWORD tm, bool created) {
    st16(e + de::wrt_time, WORD(tm));
    st16(e + de::wrt_date, WORD(tm >> 16));
    st16(e + de::acc_date, WORD(tm >> 16));
    if (created) {
        e[de::crt_tenth] = 0;
        st16(e + de::crt_time, WORD(tm));
        st16(e + de::crt_time + 2, WORD(tm >> 16));
    }
}

FRESULT dir_clear(FATFS* fs, DWORD clst) {
    // The window is about to serve as the zero buffer, so unsaved changes in it must reach the
    // disk first.
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    LBA_t sect = clust2sect(fs, clst);
    // Without this, winsect would still name the old sector while win holds zeros, and a later
    // move_window to that sector would take the zeros for its contents.
    drop_window(fs);
    memset(fs->win, 0, fs->ssize);
    for (UINT i = 0; i < fs->csize && res == FR_OK; i++) {
        res = write_sectors(fs, fs->win, sect + i, 1);
    }
    if (res == FR_OK) fs->winsect = sect;  // the window stands for the zeroed first sector
    return res;
}

// ---- long names ----------------------------------------------------------------------------

// State of a run of long-name entries read so far.
struct LfnTrack {
    BYTE ord = 0;        // order of the last piece taken, 0 when no run is open
    BYTE sum = 0;        // checksum every piece of the run carries
    bool match = false;  // compare mode: the run equals the target so far
    WORD len = 0;        // collect mode: units of the name
    DWORD start = 0;     // index of the first entry of the run
};

// Rejects control characters, NUL, path separators and DEL. One bad unit makes lfn_take drop the
// run, and the object is then known by its 8.3 name.
static bool lfn_unit_ok(WCHAR u) {
    return u >= 0x20 && u != '/' && u != '\\' && u != 0x7F;
}

// A name that exactly fills its last piece has no terminator; the full unit count is returned
// then.
static UINT lfn_terminator(const BYTE* e) {
    for (UINT k = 0; k < lfn::units; k++) {
        if (ld16(e + lfn::unit_ofs[k]) == 0) return k;
    }
    return lfn::units;
}

// Pieces are stored last one first, so the first one met fixes the length of the name. With 13
// units a piece, n = 2 can match targets of 14 to 26 units, and a terminator at unit 4 gives a
// length of 13 + 4 = 17.
static bool lfn_open_run(FATFS* fs, LfnTrack& t, const BYTE* e, UINT n, DWORD index, bool cmp) {
    if (n == 0 || n > 20) return false;
    t.sum = e[lfn::chksum];
    t.start = index;
    t.match = true;
    if (cmp) {
        t.match = (n - 1) * lfn::units < fs->lfn_len && fs->lfn_len <= n * lfn::units;
    } else {
        UINT len = (n - 1) * lfn::units + lfn_terminator(e);
        // Also refuses a last piece that starts with the terminator, since it would add nothing to
        // the name.
        if (len <= (n - 1) * lfn::units || len > FF_MAX_LFN) return false;
        t.len = WORD(len);
    }
    // One more than n, so that the sequence check in lfn_take accepts this same piece as the next
    // expected.
    t.ord = BYTE(n + 1);
    return true;
}

// Takes one long-name entry into the run (collecting its units or comparing them).
static void lfn_take(FATFS* fs, LfnTrack& t, const BYTE* e, DWORD index, bool cmp) {
    UINT n = e[lfn::ord] & 0x3F;
    if ((e[lfn::ord] & lfn::last) && !lfn_open_run(fs, t, e, n, index, cmp)) {
        t.ord = 0;
        return;
    }
    // Each piece must be numbered one below the piece before it and carry the same checksum;
    // anything else closes the run until another piece flagged as last opens one.
    if (t.ord == 0 || n != UINT(t.ord - 1) || e[lfn::chksum] != t.sum || e[lfn::type] != 0) {
        t.ord = 0;
        return;
    }
    t.ord = BYTE(n);
    UINT limit = cmp ? fs->lfn_len : t.len;
    for (UINT k = 0; k < lfn::units; k++) {
        UINT pos = (n - 1) * lfn::units + k;
        WCHAR u = ld16(e + lfn::unit_ofs[k]);
        if (cmp) {
            // A mismatch clears match but leaves the run open, because entry_matches still has to
            // know that the entry owns a long name.
            if (pos < limit && wupper(u) != wupper(fs->lfnbuf[pos])) t.match = false;
            // The unit just past the target must be the terminator, otherwise the stored name is
            // longer.
            if (pos == limit && u != 0) t.match = false;
        } else if (pos < limit) {
            if (!lfn_unit_ok(u)) { t.ord = 0; return; }
            fs->lfnbuf[pos] = u;
        }
    }
}

// Order 1 means the run came down to its final piece. The checksum ties it to this 8.3 entry, so
// pieces orphaned by software that ignores long names are not attached to a stranger.
static bool lfn_completes(const LfnTrack& t, const BYTE* e) {
    return t.ord == 1 && t.sum == sfn_checksum(e);
}

enum class Kind { end, deleted, lfn, label, dot, object, junk };

// The order of tests matters: the long-name attribute contains the volume bit, so it must be
// recognised before labels, and a deleted entry may still carry any attribute.
static Kind kind_of(const BYTE* e) {
    BYTE c = e[de::name];
    BYTE a = e[de::attr] & AM_MASK;
    if (c == 0) return Kind::end;
    if (c == DDEM) return Kind::deleted;
    if (a == AM_LFN) return Kind::lfn;
    if (a & AM_VOL) return (a & ~AM_ARC) == AM_VOL ? Kind::label : Kind::junk;
    return c == '.' ? Kind::dot : Kind::object;
}

// Starts at the current entry and stops on the one found without stepping past it, so the caller
// moves on with dir_next. The run is local to the call: to get a long name, start at or before its
// first piece, as f_stat does through blk_ofs.
FRESULT dir_read(DIR* dp, bool want_label) {
    FATFS* fs = dp->fs;
    LfnTrack t;
    for (;;) {
        FRESULT res = dir_load(dp);
        if (res != FR_OK) return res;
        const BYTE* e = dir_entry(dp);
        Kind k = kind_of(e);
        if (k == Kind::end) {
            dp->sect = 0;
            return FR_NO_FILE;
        }
        if (k == Kind::lfn) {
            lfn_take(fs, t, e, dp->index, false);
        } else if ((k == Kind::label && want_label) || (k == Kind::object && !want_label)) {
            bool with_lfn = k == Kind::object && lfn_completes(t, e);
            // Zero tells get_fileinfo to fall back to the 8.3 name.
            fs->lfn_len = with_lfn ? t.len : 0;
            dp->blk_ofs = with_lfn ? t.start : dp->index;
            return FR_OK;
        } else {
            // Pieces must directly precede their 8.3 entry, so any other entry in between voids
            // the run.
            t.ord = 0;
        }
        res = dir_next(dp, false);
        if (res == FR_NO_FILE) dp->sect = 0;
        if (res != FR_OK) return res;
    }
}

// An entry without a long name also matches by its displayed 8.3 name, ignoring case.
static bool sfn_shown_matches(const FATFS* fs, const BYTE* e) {
    WCHAR shown[12];
    UINT n = sfn_to_unicode(e, false, shown);
    if (n != fs->lfn_len) return false;
    for (UINT i = 0; i < n; i++) {
        if (wupper(shown[i]) != wupper(fs->lfnbuf[i])) return false;
    }
    return true;
}

// Tries the long name, then the raw 8.3 form, then the displayed 8.3 name. The raw form is skipped
// under NS_LOSS, since fn is then just a basis that dir_register would give a numeric tail.
static bool entry_matches(const DIR* dp, const LfnTrack& t, const BYTE* e) {
    bool with_lfn = lfn_completes(t, e);
    if (with_lfn && t.match) return true;
    if (!(dp->fn[NSFLAG] & NS_LOSS) && memcmp(e, dp->fn, 11) == 0) return true;
    return !with_lfn && sfn_shown_matches(dp->fs, e);
}

// Looks up the name held in lfnbuf and fn from entry 0. Compare mode leaves lfnbuf untouched. On
// success dp is on the 8.3 entry and blk_ofs on its first piece, the range dir_remove needs.
FRESULT dir_find(DIR* dp) {
    FRESULT res = dir_sdi(dp, 0);
    LfnTrack t;
    while (res == FR_OK) {
        res = dir_load(dp);
        if (res != FR_OK) break;
        const BYTE* e = dir_entry(dp);
        Kind k = kind_of(e);
        if (k == Kind::end) return FR_NO_FILE;
        if (k == Kind::lfn) {
            lfn_take(dp->fs, t, e, dp->index, true);
        } else if ((k == Kind::object || k == Kind::dot) && entry_matches(dp, t, e)) {
            dp->blk_ofs = lfn_completes(t, e) ? t.start : dp->index;
            return FR_OK;
        } else {
            t.ord = 0;
        }
        res = dir_next(dp, false);
    }
    return res;
}

// ---- creating and removing entries -----------------------------------------------------------

FRESULT dir_alloc(DIR* dp, UINT n) {
    // Looks for n adjacent free entries, growing the directory if needed, and stops on the last of
    // them. For n = 3 with entries 1, 3, 4 and 5 free, entry 2 resets the count and dp ends on 5.
    FRESULT res = dir_sdi(dp, 0);
    UINT run = 0;
    while (res == FR_OK) {
        res = dir_load(dp);
        if (res != FR_OK) break;
        BYTE c = dir_entry(dp)[de::name];
        run = (c == DDEM || c == 0) ? run + 1 : 0;
        if (run == n) return FR_OK;
        res = dir_next(dp, true);
    }
    return res;
}

// Tells whether e is this basis with a numeric tail, and which number. For basis LONGFILE,
// LONGFI~1 has its tilde at 6 and one digit, so 7 - 1 = 6 characters must agree; LONGF~12 keeps 5.
static bool parse_tail(const BYTE* e, const BYTE* basis, DWORD* seq) {
    if (memcmp(e + 8, basis + 8, 3) != 0) return false;
    UINT tilde = 0;
    while (tilde < 8 && e[tilde] != '~') tilde++;
    if (tilde == 8) return false;
    DWORD v = 0;
    UINT i = tilde + 1, nd = 0;
    for (; i < 8 && e[i] >= '0' && e[i] <= '9'; i++, nd++) v = v * 10 + (e[i] - '0');
    for (; i < 8; i++) {
        if (e[i] != ' ') return false;
    }
    UINT body = 0;
    while (body < 8 && basis[body] != ' ') body++;
    UINT keep = body < 7 - nd ? body : 7 - nd;
    if (nd == 0 || tilde != keep || memcmp(e, basis, keep) != 0) return false;
    *seq = v;
    return true;
}

// Marks the tail numbers 1-255 already used with this basis anywhere in the directory.
static FRESULT used_tails(DIR* dp, const BYTE* basis, BYTE* used) {
    // Scans with a copy so that the caller's position is not disturbed.
    DIR scan = *dp;
    memset(used, 0, 32);
    FRESULT res = dir_sdi(&scan, 0);
    while (res == FR_OK) {
        res = dir_load(&scan);
        if (res != FR_OK) break;
        const BYTE* e = dir_entry(&scan);
        Kind k = kind_of(e);
        if (k == Kind::end) break;
        DWORD seq;
        if (k == Kind::object && parse_tail(e, basis, &seq) && seq < 256) {
            // One bit a number: tail 12 is bit 4 of byte 1.
            used[seq / 8] |= BYTE(1 << (seq % 8));
        }
        res = dir_next(&scan, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

// Round 0 uses the plain basis, rounds 1 to 3 one hashed from the long name, each with tails 1 to
// 255. That allows 4 * 255 = 1020 tries before FR_DENIED. The basis is copied because
// make_tail_name writes the result into fn.
static FRESULT pick_tail(DIR* dp) {
    FATFS* fs = dp->fs;
    BYTE basis[11];
    memcpy(basis, dp->fn, 11);
    for (UINT round = 0; round < 4; round++) {
        if (round > 0) make_hashed_basis(basis, fs->lfnbuf, fs->lfn_len, round);
        BYTE used[32];
        FRESULT res = used_tails(dp, basis, used);
        if (res != FR_OK) return res;
        for (DWORD seq = 1; seq < 256; seq++) {
            if (!(used[seq / 8] & (1 << (seq % 8)))) {
                make_tail_name(dp->fn, basis, seq);
                return FR_OK;
            }
        }
    }
    return FR_DENIED;
}

static void put_lfn(const FATFS* fs, BYTE* e, UINT ord, BYTE sum, bool last) {
    memset(e, 0, SZDIRE);
    e[lfn::ord] = BYTE(ord | (last ? lfn::last : 0));
    e[de::attr] = AM_LFN;
    e[lfn::chksum] = sum;
    for (UINT k = 0; k < lfn::units; k++) {
        UINT pos = (ord - 1) * lfn::units + k;
        // The name is followed by one 0 and then 0xFFFF filler: for 17 units, piece 2 holds 4
        // characters, the 0 and 8 fillers.
        WCHAR u = pos < fs->lfn_len ? fs->lfnbuf[pos] : pos == fs->lfn_len ? 0 : 0xFFFF;
        st16(e + lfn::unit_ofs[k], u);
    }
}

// Writes the name in lfnbuf/fn as new entries; dp ends on the 8.3 entry (zeroed but the name).
FRESULT dir_register(DIR* dp) {
    FATFS* fs = dp->fs;
    BYTE flags = dp->fn[NSFLAG];
    UINT n_ent = 1;
    // Rounds up: 17 units take 2 pieces, so 3 entries with the 8.3 one.
    if (flags & NS_LFN) n_ent += (fs->lfn_len + lfn::units - 1) / lfn::units;
    // The tail must be settled before the checksum below is taken, as it changes fn.
    FRESULT res = (flags & NS_LOSS) ? pick_tail(dp) : FR_OK;
    if (res == FR_OK) res = dir_alloc(dp, n_ent);
    if (res != FR_OK) return res;
    DWORD first = dp->index - (n_ent - 1);
    if (n_ent > 1) {
        BYTE sum = sfn_checksum(dp->fn);
        res = dir_sdi(dp, first);
        for (UINT ord = n_ent - 1; res == FR_OK && ord >= 1; ord--) {
            res = dir_load(dp);
            if (res != FR_OK) break;
            put_lfn(fs, dir_entry(dp), ord, sum, ord == n_ent - 1);
            fs->wflag = 1;
            res = dir_next(dp, false);
        }
        // The 8.3 entry may lie in the sector after the last piece, so it is loaded again.
        if (res == FR_OK) res = dir_load(dp);
    }
    if (res != FR_OK) return res;
    BYTE* e = dir_entry(dp);
    memset(e, 0, SZDIRE);
    memcpy(e, dp->fn, 11);
    e[de::ntres] = flags & (NS_BODY | NS_EXT);
    // The entry is still just in the window; it reaches the disk when the window is synced or
    // moved.
    fs->wflag = 1;
    dp->blk_ofs = first;
    return FR_OK;
}

// Marks everything from blk_ofs to the current entry as deleted, so dp must come from a lookup
// that set both. The object's clusters are not freed here.
FRESULT dir_remove(DIR* dp) {
    // Saved first because dir_sdi overwrites index.
    DWORD last = dp->index;
    FRESULT res = dir_sdi(dp, dp->blk_ofs);
    while (res == FR_OK) {
        res = dir_load(dp);
        if (res != FR_OK) break;
        dir_entry(dp)[de::name] = DDEM;
        dp->fs->wflag = 1;
        if (dp->index >= last) break;
        res = dir_next(dp, false);
    }
    // Running out of directory before the 8.3 entry is damage, not a missing file.
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}

// ---- object information ------------------------------------------------------------------------

void get_fileinfo(DIR* dp, FILINFO* fno) {
    FATFS* fs = dp->fs;
    // Relies on the window still holding the entry and lfnbuf its name, as dir_read leaves them.
    const BYTE* e = dir_entry(dp);
    fno->fattrib = e[de::attr] & AM_MASK;
    fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld32(e + de::size);
    fno->fdate = ld16(e + de::wrt_date);
    fno->ftime = ld16(e + de::wrt_time);
    WCHAR sfn[12];
    UINT n = sfn_to_unicode(e, false, sfn);
    (void)utf16_to_utf8(sfn, n, fno->altname, sizeof fno->altname);
    if (fs->lfn_len && utf16_to_utf8(fs->lfnbuf, fs->lfn_len, fno->fname, sizeof fno->fname)) {
        return;
    }
    n = sfn_to_unicode(e, true, sfn);  // no long name, or too long as UTF-8 for fname
    (void)utf16_to_utf8(sfn, n, fno->fname, sizeof fno->fname);
}

}  // namespace fat
