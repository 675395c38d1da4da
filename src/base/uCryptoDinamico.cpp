// OpenSSL's libcrypto loaded on first use (uPonteBiblioteca.h): secrets, digests and the
// keys of the API are needed by some runs only, and a run that needs none of them does not
// pay for resolving the library at start.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "base/uPonteBiblioteca.h"

// Names the library bridge Crypto after the OpenSSL 3 soname, whose ABI matches the headers
// included above. The secrets, digests and API keys the opening comment mentions all reach OpenSSL
// through this one handle.
VC_BIBLIOTECA(Crypto, "libcrypto.so.3")

extern "C" {

// Each entry gives the bridge's library, the return type, the function name, its parameters as the
// OpenSSL headers declare them, and the argument list passed on. Inside extern "C" the names keep
// C linkage, as the headers declare. The set covers random bytes and constant-time comparison,
// SHA-256 and MD5 digests, AES-256-GCM through a cipher context, EVP_BytesToKey, HKDF through
// EVP_PKEY_CTX, and reading or clearing the error queue. A signature written here must match the
// included prototype exactly.
VC_PONTE(Crypto(), int, RAND_bytes, (unsigned char* A1, int A2), (A1, A2))
VC_PONTE(Crypto(), int, CRYPTO_memcmp, (const void* A1, const void* A2, size_t A3), (A1, A2, A3))
VC_PONTE(Crypto(), unsigned long, ERR_get_error, (void), ())
VC_PONTE(Crypto(), void, ERR_error_string_n, (unsigned long A1, char* A2, size_t A3), (A1, A2, A3))
VC_PONTE(Crypto(), void, ERR_clear_error, (void), ())
VC_PONTE(Crypto(), const EVP_MD*, EVP_sha256, (void), ())
VC_PONTE(Crypto(), const EVP_MD*, EVP_md5, (void), ())
VC_PONTE(Crypto(), const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
VC_PONTE(Crypto(), const EVP_CIPHER*, EVP_get_cipherbyname, (const char* A1), (A1))
VC_PONTE(Crypto(), int, EVP_CIPHER_get_block_size, (const EVP_CIPHER* A1), (A1))
VC_PONTE(Crypto(), int, EVP_Digest,
         (const void* A1, size_t A2, unsigned char* A3, unsigned int* A4, const EVP_MD* A5,
          ENGINE* A6),
         (A1, A2, A3, A4, A5, A6))
VC_PONTE(Crypto(), int, EVP_BytesToKey,
         (const EVP_CIPHER* A1, const EVP_MD* A2, const unsigned char* A3, const unsigned char* A4,
          int A5, int A6, unsigned char* A7, unsigned char* A8),
         (A1, A2, A3, A4, A5, A6, A7, A8))
VC_PONTE(Crypto(), EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
VC_PONTE(Crypto(), void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * A1), (A1))
VC_PONTE(Crypto(), int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * A1, int A2, int A3, void* A4),
         (A1, A2, A3, A4))
VC_PONTE(Crypto(), int, EVP_CipherInit_ex,
         (EVP_CIPHER_CTX * A1, const EVP_CIPHER* A2, ENGINE* A3, const unsigned char* A4,
          const unsigned char* A5, int A6),
         (A1, A2, A3, A4, A5, A6))
VC_PONTE(Crypto(), int, EVP_CipherUpdate,
         (EVP_CIPHER_CTX * A1, unsigned char* A2, int* A3, const unsigned char* A4, int A5),
         (A1, A2, A3, A4, A5))
VC_PONTE(Crypto(), int, EVP_CipherFinal_ex, (EVP_CIPHER_CTX * A1, unsigned char* A2, int* A3),
         (A1, A2, A3))
VC_PONTE(Crypto(), EVP_PKEY_CTX*, EVP_PKEY_CTX_new_id, (int A1, ENGINE* A2), (A1, A2))
VC_PONTE(Crypto(), void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX * A1), (A1))
VC_PONTE(Crypto(), int, EVP_PKEY_derive_init, (EVP_PKEY_CTX * A1), (A1))
VC_PONTE(Crypto(), int, EVP_PKEY_derive, (EVP_PKEY_CTX * A1, unsigned char* A2, size_t* A3),
         (A1, A2, A3))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_set_hkdf_md, (EVP_PKEY_CTX * A1, const EVP_MD* A2), (A1, A2))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_set1_hkdf_salt,
         (EVP_PKEY_CTX * A1, const unsigned char* A2, int A3), (A1, A2, A3))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_set1_hkdf_key,
         (EVP_PKEY_CTX * A1, const unsigned char* A2, int A3), (A1, A2, A3))
VC_PONTE(Crypto(), int, EVP_PKEY_CTX_add1_hkdf_info,
         (EVP_PKEY_CTX * A1, const unsigned char* A2, int A3), (A1, A2, A3))

} // extern "C"
