// OpenSSL's libcrypto loaded on first use (uPonteBiblioteca.h): secrets, digests and the
// keys of the API are needed by some runs only, and a run that needs none of them does not
// pay for resolving the library at start.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "base/uPonteBiblioteca.h"

namespace vc {
namespace {

TLazyLibrary& Crypto() {
  static TLazyLibrary biblioteca({"libcrypto.so.3"});
  return biblioteca;
}

} // namespace
} // namespace vc

using vc::Crypto;

extern "C" {

VC_PONTE(Crypto(), int, RAND_bytes, (unsigned char* a, int b), (a, b))
VC_PONTE(Crypto(), int, CRYPTO_memcmp, (const void* a, const void* b, size_t c), (a, b, c))
VC_PONTE(Crypto(), unsigned long, ERR_get_error, (void), ())
VC_PONTE(Crypto(), void, ERR_error_string_n, (unsigned long a, char* b, size_t c), (a, b, c))
VC_PONTE(Crypto(), void, ERR_clear_error, (void), ())
VC_PONTE(Crypto(), const EVP_MD*, EVP_sha256, (void), ())
VC_PONTE(Crypto(), const EVP_MD*, EVP_md5, (void), ())
VC_PONTE(Crypto(), const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
VC_PONTE(Crypto(), const EVP_CIPHER*, EVP_get_cipherbyname, (const char* a), (a))
VC_PONTE(Crypto(), int, EVP_CIPHER_get_block_size, (const EVP_CIPHER* a), (a))
VC_PONTE(Crypto(), int, EVP_Digest,
         (const void* a, size_t b, unsigned char* c, unsigned int* d, const EVP_MD* e, ENGINE* f),
         (a, b, c, d, e, f))
VC_PONTE(Crypto(), int, EVP_BytesToKey,
         (const EVP_CIPHER* a, const EVP_MD* b, const unsigned char* c, const unsigned char* d,
          int e, int f, unsigned char* g, unsigned char* h),
         (a, b, c, d, e, f, g, h))
VC_PONTE(Crypto(), EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
VC_PONTE(Crypto(), void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * a), (a))
VC_PONTE(Crypto(), int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * a, int b, int c, void* d),
         (a, b, c, d))
VC_PONTE(Crypto(), int, EVP_CipherInit_ex,
         (EVP_CIPHER_CTX * a, const EVP_CIPHER* b, ENGINE* c, const unsigned char* d,
          const unsigned char* e, int f),
         (a, b, c, d, e, f))
VC_PONTE(Crypto(), int, EVP_CipherUpdate,
         (EVP_CIPHER_CTX * a, unsigned char* b, int* c, const unsigned char* d, int e),
         (a, b, c, d, e))
VC_PONTE(Crypto(), int, EVP_CipherFinal_ex, (EVP_CIPHER_CTX * a, unsigned char* b, int* c),
         (a, b, c))
VC_PONTE(Crypto(), EVP_PKEY_CTX*, EVP_PKEY_CTX_new_id, (int a, ENGINE* b), (a, b))
VC_PONTE(Crypto(), void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX * a), (a))
VC_PONTE(Crypto(), int, EVP_PKEY_derive_init, (EVP_PKEY_CTX * a), (a))
VC_PONTE(Crypto(), int, EVP_PKEY_derive, (EVP_PKEY_CTX * a, unsigned char* b, size_t* c), (a, b, c))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_set_hkdf_md, (EVP_PKEY_CTX * a, const EVP_MD* b), (a, b))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_set1_hkdf_salt,
         (EVP_PKEY_CTX * a, const unsigned char* b, int c), (a, b, c))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_set1_hkdf_key,
         (EVP_PKEY_CTX * a, const unsigned char* b, int c), (a, b, c))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_add1_hkdf_info,
         (EVP_PKEY_CTX * a, const unsigned char* b, int c), (a, b, c))

} // extern "C"
