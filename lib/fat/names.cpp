// Names: UTF-8 path components to UTF-16 long names, long names to their 8.3 alias (upper case,
// lossy characters to '_', with a numeric tail when anything was lost), 8.3 names back to text
// (code page 437), and case folding. Case folding covers ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic; other scripts compare exactly.
#include "lib/fat/fat_internal.h"

namespace fat {

// Code page 437, bytes 0x80-0xFF: the character set of 8.3 names written by other systems.
static constexpr WCHAR cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Folds one UTF-16 unit at a time. Surrogate halves match no range below and come back unchanged,
// so characters beyond 0xFFFF compare exactly.
WCHAR wupper(WCHAR c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? WCHAR(c - 0x20) : c;
    // 0xF7 is the division sign. It sits among the letters but has no upper case, and subtracting
    // 0x20 would turn it into the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return WCHAR(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: upper on even code points except in 0x139-0x148, 0x179-0x17E.
        bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // These three have no partner in the pair scheme. Without this test 0x149 would fold to
        // 0x148 and 0x17F to 0x17E, making unrelated letters equal.
        if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (odd_upper) return (c & 1) ? c : WCHAR(c - 1);
        return (c & 1) ? WCHAR(c - 1) : c;
    }
    // Final sigma (0x3C2) folds to the same capital as the ordinary sigma 0x3C3. Plain subtraction
    // would give 0x3A2, which is not a letter.
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : WCHAR(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return WCHAR(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return WCHAR(c - 0x20);
    return c;
}

// One character of UTF-8 as a code point; 0xFFFFFFFF for malformed input.
static DWORD decode_utf8(const char** s) {
    const BYTE* p = reinterpret_cast<const BYTE*>(*s);
    DWORD c = *p++;
    // Lead bytes 0x80-0xC1 and 0xF5-0xFF fall through to 4, the mark for "cannot start a
    // character".
    UINT extra = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2
                 : c >= 0xF0 && c < 0xF5 ? 3 : 4;
    if (extra == 4) return UNKNOWN;
    static constexpr DWORD lead_mask[4] = {0x7F, 0x1F, 0x0F, 0x07};
    static constexpr DWORD min_value[4] = {0, 0x80, 0x800, 0x10000};
    c &= lead_mask[extra];
    for (UINT i = 0; i < extra; i++) {
        // A string that ends inside a sequence stops here, because its terminating zero is not a
        // continuation byte; nothing past the terminator is read. *s moves only on success.
        if ((*p & 0xC0) != 0x80) return UNKNOWN;
        c = c << 6 | (*p++ & 0x3F);
    }
    // The minimum rejects overlong forms, such as E0 80 AF for '/', which would otherwise give one
    // character several spellings.
    if (c < min_value[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return UNKNOWN;
    *s = reinterpret_cast<const char*>(p);
    return c;
}

static bool is_separator(DWORD c) { return c == '/' || c == '\\'; }

static bool forbidden_in_lfn(DWORD c) {
    return c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
           c == '|' || c == 0x7F;
}

// Reads one component into fs->lfnbuf; leaves *path after it and its separators.
static FRESULT read_component(FATFS* fs, const char** path, bool* last) {
    const char* p = *path;
    UINT n = 0;
    for (;;) {
        const char* at = p;
        DWORD c = decode_utf8(&p);
        if (c == UNKNOWN) return FR_INVALID_NAME;
        if (c == 0 || is_separator(c)) {
            // Steps back onto the terminator or separator. For a terminator this matters: p
            // already points past the end of the string, and the code below reads *p.
            p = at;
            break;
        }
        if (forbidden_in_lfn(c)) return FR_INVALID_NAME;
        UINT need = c >= 0x10000 ? 2 : 1;
        // FF_MAX_LFN counts UTF-16 units, so a character above 0xFFFF uses two. create_name later
        // writes a zero at lfnbuf[n], so the buffer needs one unit more than this limit.
        if (n + need > FF_MAX_LFN) return FR_INVALID_NAME;
        if (need == 2) {
            // Example: 0x1F600 less 0x10000 is 0xF600; its high ten bits give 0xD83D and its low
            // ten bits 0xDE00.
            fs->lfnbuf[n++] = WCHAR(0xD800 + ((c - 0x10000) >> 10));
            fs->lfnbuf[n++] = WCHAR(0xDC00 + (c & 0x3FF));
        } else {
            fs->lfnbuf[n++] = WCHAR(c);
        }
    }
    while (is_separator(BYTE(*p))) p++;
    *path = p;
    *last = *p == 0;
    fs->lfn_len = WORD(n);
    return FR_OK;
}

static bool valid_sfn_char(WCHAR c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    static constexpr char extra[] = "!#$%&'()-@^_`{}~";
    for (const char* e = extra; *e; e++) {
        if (c == WCHAR(*e)) return true;
    }
    return false;
}

// Builds the 8.3 form of lfnbuf into fn with its NS_* flags (desktop rules: leading dots and
// embedded spaces dropped, body 8 and extension 3 characters, lower case recorded when uniform).
static void make_sfn(const WCHAR* lfn, UINT len, BYTE* fn) {
    memset(fn, ' ', 11);
    BYTE flags = 0;
    UINT si = 0;
    while (si < len && (lfn[si] == ' ' || lfn[si] == '.')) si++;
    if (si > 0) flags |= NS_LOSS;
    // Only the last dot separates the extension; with no dot, dot stays at len and the extension
    // remains blank. "a.tar.gz" has dot = 5, drops the first dot as a loss and becomes body
    // "ATAR", extension "GZ".
    UINT dot = len;  // last dot after the leading ones
    for (UINT i = len; i > si; i--) {
        if (lfn[i - 1] == '.') { dot = i - 1; break; }
    }
    BYTE seen[2] = {0, 0};  // per part: bit 0 upper, bit 1 lower
    UINT part = 0, pos = 0, limit = 8;
    for (UINT i = si; i < len; i++) {
        WCHAR c = lfn[i];
        if (i == dot) { part = 1; pos = 8; limit = 11; continue; }
        if (c == ' ' || c == '.') { flags |= NS_LOSS; continue; }
        // Characters beyond the part's limit are skipped rather than ending the loop, since the
        // extension may still follow.
        if (pos >= limit) { flags |= NS_LOSS; continue; }
        if (c >= 'a' && c <= 'z') { seen[part] |= 2; c = WCHAR(c - 0x20); }
        else if (c >= 'A' && c <= 'Z') seen[part] |= 1;
        // Each unit outside the allowed set takes one '_', so a surrogate pair becomes two.
        if (!valid_sfn_char(c)) { c = '_'; flags |= NS_LOSS; }
        fn[pos++] = BYTE(c);
    }
    if (flags & NS_LOSS) {
        flags |= NS_LFN;
    } else if (seen[0] == 3 || seen[1] == 3) {
        flags |= NS_LFN;  // mixed case within a part: only a long name keeps it
    } else {
        // Uniform lower case fits in flags without a long name: "README.txt" sets only NS_EXT and
        // "readme.TXT" only NS_BODY, while "ReadMe.txt" has already taken the NS_LFN branch.
        if (seen[0] == 2) flags |= NS_BODY;
        if (seen[1] == 2) flags |= NS_EXT;
    }
    fn[NSFLAG] = flags;
}

FRESULT create_name(DIR* dp, const char** path) {
    FATFS* fs = dp->fs;
    bool last;
    FRESULT res = read_component(fs, path, &last);
    if (res != FR_OK) return res;
    WCHAR* lfn = fs->lfnbuf;
    UINT n = fs->lfn_len;
    BYTE* fn = dp->fn;
    // Must come before trailing dots are stripped, which would reduce "." and ".." to nothing.
    // follow_path tells the two apart by fn[1].
    if ((n == 1 && lfn[0] == '.') || (n == 2 && lfn[0] == '.' && lfn[1] == '.')) {
        memset(fn, ' ', 11);
        memset(fn, '.', n);
        fn[NSFLAG] = BYTE(NS_DOT | (last ? NS_LAST : 0));
        return FR_OK;
    }
    while (n > 0 && (lfn[n - 1] == ' ' || lfn[n - 1] == '.')) n--;  // as desktop systems do
    // A component made only of dots and spaces, such as "...", ends up here.
    if (n == 0) return FR_INVALID_NAME;
    lfn[n] = 0;
    fs->lfn_len = WORD(n);
    make_sfn(lfn, n, fn);
    // Set after make_sfn, which overwrites the whole flag byte.
    if (last) fn[NSFLAG] |= NS_LAST;
    return FR_OK;
}

BYTE sfn_checksum(const BYTE* sfn) {
    BYTE sum = 0;
    for (UINT i = 0; i < 11; i++) sum = BYTE(((sum & 1) << 7) + (sum >> 1) + sfn[i]);
    return sum;
}

WCHAR oem_to_unicode(BYTE b) { return b < 0x80 ? b : cp437_high[b - 0x80]; }

// Writes at most 12 units (8 + dot + 3) with no terminator and returns the count. The dot is
// written only when the extension's first byte is not blank, so "README" with a blank extension
// yields no trailing dot.
UINT sfn_to_unicode(const BYTE* e, bool use_case, WCHAR* out) {
    BYTE nt = use_case ? e[de::ntres] : 0;
    UINT n = 0;
    for (UINT i = 0; i < 11; i++) {
        BYTE b = e[i];
        if (b == ' ') continue;
        if (i == 0 && b == 0x05) b = DDEM;  // a leading 0xE5 character is stored as 0x05
        if (i == 8) out[n++] = '.';
        bool lower = (i < 8 && (nt & NTRES_LOW_BODY)) || (i >= 8 && (nt & NTRES_LOW_EXT));
        WCHAR c = oem_to_unicode(b);
        out[n++] = lower && c >= 'A' && c <= 'Z' ? WCHAR(c + 0x20) : c;
    }
    return n;
}

// out_size must be at least 1, because even a failure writes an empty string.
bool utf16_to_utf8(const WCHAR* s, UINT n, char* out, UINT out_size) {
    UINT o = 0;
    for (UINT i = 0; i < n; i++) {
        DWORD c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a valid pair; the ++i consumes the low half so the loop does not meet it again
            // as an unpaired one.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate cannot be written as UTF-8
        }
        UINT len = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // The >= keeps one byte for the terminator: a 4-byte buffer takes three ASCII characters
        // and fails on the fourth.
        if (o + len >= out_size) {
            out[0] = 0;
            return false;
        }
        if (len == 1) {
            out[o++] = char(c);
            continue;
        }
        static constexpr BYTE lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        // The lead byte carries the length mark and the top bits, then six bits go into each
        // following byte: 0x20AC becomes E2 82 AC.
        out[o++] = char(lead[len] | (c >> (6 * (len - 1))));
        for (UINT k = len - 1; k > 0; k--) out[o++] = char(0x80 | ((c >> (6 * (k - 1))) & 0x3F));
    }
    out[o] = 0;
    return true;
}

// Puts "~seq" after the body, shortening it just enough to stay within 8 bytes, and copies the
// extension unchanged. "LONGNAME" with 12 gives "LONGN~12"; "AB" with 3 gives "AB~3".
void make_tail_name(BYTE* fn, const BYTE* basis, DWORD seq) {
    char digits[8];
    UINT nd = 0;
    // Digits come out lowest first and are reversed when written. Seven is the ceiling because '~'
    // takes one of the eight body bytes.
    do { digits[nd++] = char('0' + seq % 10); seq /= 10; } while (seq && nd < 7);
    UINT body = 0;
    while (body < 8 && basis[body] != ' ') body++;
    UINT keep = body < 7 - nd ? body : 7 - nd;
    memcpy(fn, basis, 11);
    memset(fn + keep, ' ', 8 - keep);
    fn[keep] = '~';
    for (UINT i = 0; i < nd; i++) fn[keep + 1 + i] = BYTE(digits[nd - 1 - i]);
}

// Rewrites basis in place as up to two of its own characters plus four hex digits of the hash,
// leaving the extension alone. With low hash bits 0x1A2B, "LONGNAME" becomes "LO1A2B", which still
// has room for "~1". A different round changes the seed and so gives another basis for the same
// name.
void make_hashed_basis(BYTE* basis, const WCHAR* lfn, UINT len, UINT round) {
    DWORD h = 2166136261u + round;  // FNV-1a: spreads similar names over distinct bases
    for (UINT i = 0; i < len; i++) h = (h ^ lfn[i]) * 16777619u;
    UINT body = 0;
    while (body < 2 && basis[body] != ' ') body++;
    for (UINT i = 0; i < 4; i++) {
        BYTE d = BYTE((h >> (12 - 4 * i)) & 0xF);
        basis[body + i] = BYTE(d < 10 ? '0' + d : 'A' + d - 10);
    }
    memset(basis + body + 4, ' ', 8 - body - 4);
}

// Stores the upper-case form, so the lookup is done on that: é folds to É, found at index 16 and
// stored as 0x90. Characters whose capital is not in the table are refused. *oem is written only
// on success.
bool label_char(WCHAR c, BYTE* oem) {
    c = wupper(c);
    if (c < 0x80) {
        static constexpr char bad[] = "\"*+,./:;<=>?[\\]|";
        if (c < 0x20 || c == 0x7F) return false;
        for (const char* b = bad; *b; b++) {
            if (c == WCHAR(*b)) return false;
        }
        *oem = BYTE(c);
        return true;
    }
    for (UINT i = 0; i < 128; i++) {
        if (cp437_high[i] == c) {
            *oem = BYTE(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace fat
