// The bundle's index and the verification of a chain's top certificate against it.
//
// The index is N pointers into the bundle, one per entry, on the RTOS allocator (it outlives
// the program runs, whose heaps are torn down); the bundle itself is never parsed whole: each
// verification parses one public key.
#include "shared-module/ssl/crt_bundle.h"

#include "mbedtls/md.h"
#include "mbedtls/pk.h"
#include "py/print.h"
#include "py/seam.h"
#include "rtos.h"

#include <string.h>

// Decides whether a certificate chain ends at an authority in the bundle. The image is a
// big-endian 16-bit entry count followed by entries of two lengths, an issuer name and a public
// key. Attaching to a TLS configuration builds the index on first use, and the verify callback
// then binary-searches it by issuer name and checks the signature with the key it finds. The index
// is a single static shared by all connections, and its entries must be sorted by name for the
// search to work.
constexpr size_t ENTRY_HEADER = 4;  // name length, key length

struct crt_bundle_t {
    const uint8_t **crts;
    uint16_t num_certs;
};
static crt_bundle_t s_crt_bundle;
static mbedtls_x509_crt s_dummy_crt;

static uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

static int invalid_bundle(void) {
    ks_printf(&ks_plat_print, "x509-crt-bundle:Invalid certificate bundle\n");
    return -RTOS_EINVAL;
}

int crt_bundle_init(const uint8_t *bundle, size_t size) {
    // The count and one entry header already take 2 + 4 = 6 bytes, so anything shorter cannot hold
    // an entry.
    if (size <= 5) return invalid_bundle();
    size_t n = be16(bundle);
    if (n > CRT_BUNDLE_MAX_ENTRIES) return -7;
    // A count of zero still allocates one slot, because a null pointer is what marks the index as
    // not built.
    const uint8_t **crts = static_cast<const uint8_t **>(k_calloc(n ? n : 1, sizeof(*crts)));
    if (!crts) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:Unable to allocate memory for bundle\n");
        return -RTOS_ENOMEM;
    }
    size_t pos = 2;
    for (size_t i = 0; i < n; i++) {
        // Guards the header read only. Lengths that run past the end are caught on the next pass,
        // or after the loop for the last entry: with size 100, an entry at 90 with lengths 20 and
        // 30 moves pos to 144.
        if (pos + ENTRY_HEADER > size) {
            k_free(crts);
            return invalid_bundle();
        }
        crts[i] = bundle + pos;
        pos += ENTRY_HEADER + be16(bundle + pos) + be16(bundle + pos + 2);
    }
    if (pos > size) {
        k_free(crts);
        return invalid_bundle();
    }
    // The old index is dropped only once the new one is complete, so a failed call leaves the
    // former in use.
    crt_bundle_detach();
    s_crt_bundle.crts = crts;
    s_crt_bundle.num_certs = uint16_t(n);
    return 0;
}

void crt_bundle_detach(void) {
    k_free(s_crt_bundle.crts);
    s_crt_bundle.crts = nullptr;
    s_crt_bundle.num_certs = 0;
}

int crt_bundle_attach(mbedtls_ssl_config *conf) {
    if (!s_crt_bundle.crts) {
        const uint8_t *bundle;
        size_t size;
        crt_bundle_image(&bundle, &size);
        int rc = crt_bundle_init(bundle, size);
        if (rc != 0) return rc;
    }
    if (conf) {
        // Mbed TLS refuses required verification without a CA chain. This empty certificate
        // satisfies it but matches no issuer, so the chain's top is flagged as not trusted and the
        // decision falls to crt_verify_callback.
        mbedtls_x509_crt_init(&s_dummy_crt);
        mbedtls_ssl_conf_ca_chain(conf, &s_dummy_crt, nullptr);
    }
    return 0;
}

// Hashes the child's signed part with the digest the child names, then verifies its signature with
// the given key. Zero means the key signed it; the parsed key is freed on every way out.
int crt_check_signature(const mbedtls_x509_crt *child, const uint8_t *key, size_t key_len) {
    mbedtls_pk_context parent_key;
    mbedtls_pk_init(&parent_key);
    int rc = mbedtls_pk_parse_public_key(&parent_key, key, key_len);
    if (rc != 0) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:PK parse failed with error %X\n", unsigned(-rc));
        mbedtls_pk_free(&parent_key);
        return rc;
    }
    unsigned char hash[MBEDTLS_MD_MAX_SIZE];
    const mbedtls_md_info_t *md_info = mbedtls_md_info_from_type(child->sig_md);
    // An unknown digest becomes an error here, so the hash is never used unfilled.
    rc = md_info ? mbedtls_md(md_info, child->tbs.p, child->tbs.len, hash) : MBEDTLS_ERR_MD_BAD_INPUT_DATA;
    if (rc != 0) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:Internal mbedTLS error %X\n", unsigned(-rc));
        mbedtls_pk_free(&parent_key);
        return rc;
    }
    rc = mbedtls_pk_verify_ext(child->sig_pk, child->sig_opts, &parent_key, child->sig_md, hash,
                               mbedtls_md_get_size(md_info), child->sig.p, child->sig.len);
    if (rc != 0) ks_printf(&ks_plat_print, "x509-crt-bundle:PK verify failed with error %X\n", unsigned(-rc));
    mbedtls_pk_free(&parent_key);
    return rc;
}

// Compares the raw encoded names only; the signature is not looked at.
static bool self_signed(const mbedtls_x509_crt *crt) {
    return crt->issuer_raw.len == crt->subject_raw.len &&
           memcmp(crt->issuer_raw.p, crt->subject_raw.p, crt->issuer_raw.len) == 0;
}

int crt_verify_callback(void *, mbedtls_x509_crt *crt, int, uint32_t *flags) {
    // Only the chain's untrusted top is ours to decide. A digest the profile refuses (SHA-1) is
    // forgiven only on a self-signed top, whose own signature gives no trust anyway: the trust
    // comes from the bundle's key below.
    uint32_t decided = *flags;
    if ((decided & MBEDTLS_X509_BADCERT_BAD_MD) && self_signed(crt)) decided &= ~uint32_t(MBEDTLS_X509_BADCERT_BAD_MD);
    // Any other problem keeps its flags and so still fails the chain: a top that is both untrusted
    // and expired returns here unchanged. A certificate without flags passes through as well.
    if (decided != MBEDTLS_X509_BADCERT_NOT_TRUSTED) return 0;
    if (!s_crt_bundle.crts) {
        ks_printf(&ks_plat_print, "x509-crt-bundle:No certificates in bundle\n");
        return MBEDTLS_ERR_X509_FATAL_ERROR;
    }
    // With an empty index hi starts at -1, the loop is skipped and the chain is refused.
    int lo = 0, hi = int(s_crt_bundle.num_certs) - 1;
    while (hi >= lo) {
        int mid = (lo + hi) / 2;
        const uint8_t *entry = s_crt_bundle.crts[mid];
        size_t name_len = be16(entry), key_len = be16(entry + 2);
        size_t common = name_len < crt->issuer_raw.len ? name_len : crt->issuer_raw.len;
        int cmp = memcmp(crt->issuer_raw.p, entry + ENTRY_HEADER, common);
        // When one name is a prefix of the other, the shorter sorts first: an 80-byte issuer equal
        // to the start of a 90-byte entry gives -1 and the search moves down.
        if (cmp == 0 && crt->issuer_raw.len != name_len) cmp = crt->issuer_raw.len < name_len ? -1 : 1;
        if (cmp == 0) {
            if (crt_check_signature(crt, entry + ENTRY_HEADER + name_len, key_len) == 0) {
                *flags = 0;
                return 0;
            }
            // A name match whose key does not verify ends the search in refusal; neighbouring
            // entries are not tried.
            break;
        }
        if (cmp < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    ks_printf(&ks_plat_print, "x509-crt-bundle:Failed to verify certificate\n");
    return MBEDTLS_ERR_X509_FATAL_ERROR;
}
