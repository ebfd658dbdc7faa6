// The API password's check. The expected credential is kept Base64-encoded in its own buffer,
// sized for the longest password the settings accept (":" and 62 characters make 84 Base64
// characters), and never compared as plain text. Both sides are hashed and the digests
// compared in full, so the time of a check says nothing about how much of a guess was right.
#include "supervisor/shared/web_workflow/auth.h"

#include <string.h>

#include "psa/crypto.h"
#include "supervisor/shared/settings.h"

namespace {

constexpr size_t MAX_PASSWORD = SETTINGS_WEB_API_PASSWORD_LEN - 1;
constexpr size_t RAW_MAX = MAX_PASSWORD + 1;
constexpr size_t ENCODED_SIZE = (RAW_MAX + 2) / 3 * 4 + 1;

uint8_t expected_digest[32];
bool has_password;

void sha256(const void *data, size_t len, uint8_t digest[32]) {
    size_t out_len = 0;
    [[maybe_unused]] psa_status_t status =
        psa_hash_compute(PSA_ALG_SHA_256, static_cast<const uint8_t *>(data), len, digest, 32, &out_len);
}

}  // namespace

void web_base64_encode(const uint8_t *data, size_t len, char *out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 2 < len; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        *out++ = alphabet[v >> 18];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = alphabet[(v >> 6) & 63];
        *out++ = alphabet[v & 63];
    }
    if (i < len) {
        uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < len ? uint32_t(data[i + 1]) << 8 : 0);
        *out++ = alphabet[v >> 18];
        *out++ = alphabet[(v >> 12) & 63];
        *out++ = i + 1 < len ? alphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

void web_auth_set_password(const char *password) {
    size_t len = password ? strlen(password) : 0;
    has_password = len > 0 && len <= MAX_PASSWORD;
    if (!has_password) {
        memset(expected_digest, 0, sizeof expected_digest);
        return;
    }
    uint8_t raw[RAW_MAX];
    raw[0] = ':';
    memcpy(raw + 1, password, len);
    char encoded[ENCODED_SIZE];
    web_base64_encode(raw, len + 1, encoded);
    sha256(encoded, strlen(encoded), expected_digest);
    memset(raw, 0, sizeof raw);
    memset(encoded, 0, sizeof encoded);
}

bool web_auth_has_password(void) { return has_password; }

bool web_auth_check(const char *credential) {
    uint8_t digest[32];
    sha256(credential, strlen(credential), digest);
    auto at = [](const uint8_t *d) { return [d](size_t i) { return d[i]; }; };
    return web_equal_all(at(digest), at(expected_digest), sizeof digest) && has_password;
}
