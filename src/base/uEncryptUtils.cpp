/*
 * Symmetric encryption and Base64 helpers built on OpenSSL. TEncrypt writes and reads the salted
 * layout of the enc command: Encrypt draws an 8-byte salt and Decrypt reads it back from the data,
 * and both hand it to Run, which derives key and IV from it and the passphrase and ciphers the
 * data in one pass. CifrarAesGcm and DecifrarAesGcm seal data with AES-256-GCM under a 32-byte
 * key, such as one from DerivarChaveHkdf, packing nonce, ciphertext and tag into one string. Every
 * OpenSSL failure becomes an EEncrypt whose message ends with the error queue's texts, gathered by
 * OpenSSLError.
 */
#include "base/uEncryptUtils.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace vc {
namespace {

// The first 8 bytes of salted data; Decrypt looks for them and takes the next 8 as the salt, so
// the ciphertext starts at offset 16.
constexpr std::string_view KSaltedMagic = "Salted__";

// Drains the thread's OpenSSL error queue into the message: with two queued errors the text is
// "Op: first; second", with none it is just the operation text. Draining also keeps these entries
// out of the next message built here.
std::string OpenSSLError(const char* AOperacao) {
  std::string LTexto = AOperacao;
  unsigned long LCodigo;
  bool LPrimeiro = true;
  while ((LCodigo = ERR_get_error()) != 0) {
    char LBuffer[256];
    ERR_error_string_n(LCodigo, LBuffer, sizeof(LBuffer));
    LTexto += LPrimeiro ? ": " : "; ";
    LTexto += LBuffer;
    LPrimeiro = false;
  }
  return LTexto;
}

// Deleter for unique_ptr, so a cipher context is freed on every throw path of Run and the GCM
// functions.
struct TCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// Looks the cipher up by the name EncryptCipherName gives; an unknown name becomes an EEncrypt
// instead of a null passed on to Run.
const EVP_CIPHER* CipherOf(TEncryptCipher ACipher) {
  const EVP_CIPHER* LCipher = EVP_get_cipherbyname(EncryptCipherName(ACipher));
  if (LCipher == nullptr) throw EEncrypt(OpenSSLError("Cipher not available"));
  return LCipher;
}

// One-shot encryption or decryption of AData; ASalt is either null (unsalted form) or points to 8
// bytes.
std::string Run(const EVP_CIPHER* ACipher, bool AEncrypt, const unsigned char* ASalt,
                const std::string& APassphrase, std::string_view AData) {
  std::array<unsigned char, EVP_MAX_KEY_LENGTH> LKey{};
  std::array<unsigned char, EVP_MAX_IV_LENGTH> LIv{};
  // Key and IV come from passphrase and salt through MD5 with one round, the derivation the enc
  // command uses without PBKDF2; the cipher fixes how many bytes of each are used.
  if (EVP_BytesToKey(ACipher, EVP_md5(), ASalt,
                     reinterpret_cast<const unsigned char*>(APassphrase.data()),
                     static_cast<int>(APassphrase.size()), 1, LKey.data(), LIv.data()) <= 0)
    throw EEncrypt(OpenSSLError("Key derivation failed"));
  std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> LCtx(EVP_CIPHER_CTX_new());
  if (!LCtx) throw EEncrypt(OpenSSLError("Cipher context failed"));
  // One init serves both directions; with the default padding, Final adds PKCS padding when
  // encrypting and checks and strips it when decrypting.
  if (EVP_CipherInit_ex(LCtx.get(), ACipher, nullptr, LKey.data(), LIv.data(), AEncrypt ? 1 : 0) !=
      1)
    throw EEncrypt(OpenSSLError("Cipher initialisation failed"));
  // Update may write up to the input length plus a block less one and Final at most one block, so
  // input plus one block bounds the output: 20 bytes under AES (block 16) get a 37-byte buffer and
  // end as 32 bytes after the resize.
  std::string LSaida(AData.size() + static_cast<size_t>(EVP_CIPHER_block_size(ACipher)) + 1, '\0');
  int LTam = 0, LFinal = 0;
  auto* LOut = reinterpret_cast<unsigned char*>(LSaida.data());
  if (EVP_CipherUpdate(LCtx.get(), LOut, &LTam,
                       reinterpret_cast<const unsigned char*>(AData.data()),
                       static_cast<int>(AData.size())) != 1)
    throw EEncrypt(OpenSSLError(AEncrypt ? "Encryption failed" : "Decryption failed"));
  // Final writes after the bytes Update produced; when decrypting, the padding check done here is
  // where a wrong passphrase or damaged data shows up.
  if (EVP_CipherFinal_ex(LCtx.get(), LOut + LTam, &LFinal) != 1)
    throw EEncrypt(
        OpenSSLError(AEncrypt ? "Encryption failed" : "Decryption failed (bad key or data)"));
  LSaida.resize(static_cast<size_t>(LTam) + static_cast<size_t>(LFinal));
  return LSaida;
}

} // namespace

// Indexed by the enum's numeric value, so the entries must stay in the enumerators' order; several
// enumerators share a name.
const char* EncryptCipherName(TEncryptCipher ACipher) {
  static constexpr std::array<const char*, 13> LNomes = {
      "AES-256-CBC",  "AES-128-CBC",  "AES-192-CBC", "AES-256-CBC", "AES-128-ECB",
      "AES-192-ECB",  "AES-256-ECB",  "DES-CBC",     "DES-CBC",     "DES-ECB",
      "DES-EDE3-CBC", "DES-EDE3-CBC", "DES-EDE3"};
  return LNomes[static_cast<size_t>(ACipher)];
}

TEncrypt::TEncrypt(TEncryptCipher ACipher, std::string APassphrase, bool AUseBase64)
    : FCipher(ACipher), FPassphrase(std::move(APassphrase)), FUseBase64(AUseBase64) {}

std::string TEncrypt::Encrypt(std::string_view AInput) const {
  const EVP_CIPHER* LCipher = CipherOf(FCipher);
  unsigned char LSalt[8];
  // A fresh random salt on every call, so the same input and passphrase give a different result
  // each time.
  if (RAND_bytes(LSalt, sizeof(LSalt)) != 1) throw EEncrypt(OpenSSLError("Random salt failed"));
  std::string LSaida(KSaltedMagic);
  LSaida.append(reinterpret_cast<const char*>(LSalt), sizeof(LSalt));
  LSaida += Run(LCipher, true, LSalt, FPassphrase, AInput);
  return FUseBase64 ? Base64Encode(LSaida, 64, "\n", true) : LSaida;
}

std::string TEncrypt::Decrypt(std::string_view AInput) const {
  const EVP_CIPHER* LCipher = CipherOf(FCipher);
  std::string LDecoded;
  std::string_view LDados = AInput;
  // LDecoded must outlive LDados, which then views it.
  if (FUseBase64) {
    LDecoded = Base64Decode(AInput);
    LDados = LDecoded;
  }
  // Salted form: magic in bytes 0 to 7, salt in bytes 8 to 15, ciphertext from byte 16.
  if (LDados.substr(0, KSaltedMagic.size()) == KSaltedMagic) {
    if (LDados.size() < 16) throw EEncrypt("Decryption failed: salt missing");
    if (FPassphrase.empty()) throw EEncrypt("Decryption failed: empty passphrase for salted data");
    unsigned char LSalt[8];
    std::copy(LDados.begin() + 8, LDados.begin() + 16, LSalt);
    return Run(LCipher, false, LSalt, FPassphrase, LDados.substr(16));
  }
  // Without the magic the whole input is ciphertext, and key and IV are derived with no salt.
  return Run(LCipher, false, nullptr, FPassphrase, LDados);
}

// Runs HKDF extract and expand in one derive; ATamanho fixes the output length, and a derive that
// returns any other length counts as failure.
std::string DerivarChaveHkdf(std::string_view AChave, std::string_view ASal, std::string_view AInfo,
                             size_t ATamanho) {
  struct TPkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  };
  std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree> LCtx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  auto LBytes = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  std::string LChave(ATamanho, '\0');
  size_t LTam = ATamanho;
  if (!LCtx || EVP_PKEY_derive_init(LCtx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(LCtx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(LCtx.get(), LBytes(ASal), static_cast<int>(ASal.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(LCtx.get(), LBytes(AChave), static_cast<int>(AChave.size())) <=
          0 ||
      EVP_PKEY_CTX_add1_hkdf_info(LCtx.get(), LBytes(AInfo), static_cast<int>(AInfo.size())) <= 0 ||
      EVP_PKEY_derive(LCtx.get(), reinterpret_cast<unsigned char*>(LChave.data()), &LTam) <= 0 ||
      LTam != ATamanho)
    throw EEncrypt(OpenSSLError("Key derivation failed"));
  return LChave;
}

namespace {
// 12 bytes is OpenSSL's default IV length for GCM, so the contexts need no IV-length control.
constexpr size_t KNonceGcm = 12;
constexpr size_t KTagGcm = 16;

// Setup shared by both directions: checks the key size, initialises AES-256-GCM with key and
// nonce, then feeds the AAD with a null output buffer, which GCM requires before any data.
std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> ContextoGcm(std::string_view AChave,
                                                      const unsigned char* ANonce, bool ACifrar,
                                                      std::string_view AAad) {
  if (AChave.size() != 32) throw EEncrypt("AES-256-GCM needs a 32-byte key");
  std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> LCtx(EVP_CIPHER_CTX_new());
  int LTam = 0;
  if (!LCtx ||
      EVP_CipherInit_ex(LCtx.get(), EVP_aes_256_gcm(), nullptr,
                        reinterpret_cast<const unsigned char*>(AChave.data()), ANonce,
                        ACifrar ? 1 : 0) != 1 ||
      (!AAad.empty() && EVP_CipherUpdate(LCtx.get(), nullptr, &LTam,
                                         reinterpret_cast<const unsigned char*>(AAad.data()),
                                         static_cast<int>(AAad.size())) != 1))
    throw EEncrypt(OpenSSLError("Cipher initialisation failed"));
  return LCtx;
}
} // namespace

std::string CifrarAesGcm(std::string_view AChave, std::string_view AAad, std::string_view ATexto) {
  // Layout: nonce, then ciphertext as long as the text (GCM adds no padding), then the tag; 5
  // bytes of text give 12 + 5 + 16 = 33 bytes. The nonce is drawn straight into the head of the
  // output and used from there as the IV.
  std::string LSaida(KNonceGcm + ATexto.size() + KTagGcm, '\0');
  auto* LOut = reinterpret_cast<unsigned char*>(LSaida.data());
  if (RAND_bytes(LOut, static_cast<int>(KNonceGcm)) != 1)
    throw EEncrypt(OpenSSLError("Random nonce failed"));
  auto LCtx = ContextoGcm(AChave, LOut, true, AAad);
  int LTam = 0, LFinal = 0;
  // The tag can only be read after Final; it goes right after the ciphertext, at offset 12 plus
  // the text size.
  if (EVP_CipherUpdate(LCtx.get(), LOut + KNonceGcm, &LTam,
                       reinterpret_cast<const unsigned char*>(ATexto.data()),
                       static_cast<int>(ATexto.size())) != 1 ||
      EVP_CipherFinal_ex(LCtx.get(), LOut + KNonceGcm + LTam, &LFinal) != 1 ||
      EVP_CIPHER_CTX_ctrl(LCtx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(KTagGcm),
                          LOut + KNonceGcm + ATexto.size()) != 1)
    throw EEncrypt(OpenSSLError("Encryption failed"));
  return LSaida;
}

std::string DecifrarAesGcm(std::string_view AChave, std::string_view AAad,
                           std::string_view ADados) {
  // Anything shorter than nonce plus tag cannot have come from CifrarAesGcm.
  if (ADados.size() < KNonceGcm + KTagGcm) throw EEncrypt("dados cifrados incompletos");
  const auto* LIn = reinterpret_cast<const unsigned char*>(ADados.data());
  const size_t LTamTexto = ADados.size() - KNonceGcm - KTagGcm;
  auto LCtx = ContextoGcm(AChave, LIn, false, AAad);
  std::string LTexto(LTamTexto + 1, '\0');
  auto* LOut = reinterpret_cast<unsigned char*>(LTexto.data());
  std::array<unsigned char, KTagGcm> LTag{};
  // The tag is the last 16 bytes; it must be set before Final, which compares it and fails on a
  // mismatch.
  std::copy(LIn + KNonceGcm + LTamTexto, LIn + ADados.size(), LTag.begin());
  int LTam = 0, LFinal = 0;
  if (EVP_CipherUpdate(LCtx.get(), LOut, &LTam, LIn + KNonceGcm, static_cast<int>(LTamTexto)) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(LCtx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(KTagGcm),
                          LTag.data()) != 1 ||
      EVP_CipherFinal_ex(LCtx.get(), LOut + LTam, &LFinal) != 1) {
    // The thrown text does not use the error queue, so the queue is cleared here to keep these
    // entries out of a later OpenSSLError message.
    ERR_clear_error();
    throw EEncrypt("valor adulterado ou gravado com outro arquivo de chaves");
  }
  LTexto.resize(static_cast<size_t>(LTam) + static_cast<size_t>(LFinal));
  return LTexto;
}

// Each full 3-byte group becomes four characters; a 1- or 2-byte tail is then padded with '='.
std::string Base64Encode(std::string_view ABytes, size_t ALinha, std::string_view ASeparador,
                         bool AUltima) {
  static constexpr char LAlfabeto[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string LTexto;
  LTexto.reserve((ABytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < ABytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(ABytes[i]) << 16) |
                 (static_cast<unsigned char>(ABytes[i + 1]) << 8) |
                 static_cast<unsigned char>(ABytes[i + 2]);
    LTexto += LAlfabeto[(v >> 18) & 63];
    LTexto += LAlfabeto[(v >> 12) & 63];
    LTexto += LAlfabeto[(v >> 6) & 63];
    LTexto += LAlfabeto[v & 63];
  }
  // A tail of one byte gives two characters and "==", a tail of two bytes gives three and "=";
  // "AB" encodes as "QUI=".
  if (i < ABytes.size()) {
    unsigned v = static_cast<unsigned char>(ABytes[i]) << 16;
    if (i + 1 < ABytes.size()) v |= static_cast<unsigned char>(ABytes[i + 1]) << 8;
    LTexto += LAlfabeto[(v >> 18) & 63];
    LTexto += LAlfabeto[(v >> 12) & 63];
    LTexto += (i + 1 < ABytes.size()) ? LAlfabeto[(v >> 6) & 63] : '=';
    LTexto += '=';
  }
  // Wrapping 100 characters with ALinha 64 gives a line of 64, the separator, then 36 more,
  // followed by the separator only when AUltima is set.
  if (ALinha == 0) return LTexto;
  std::string LLinhas;
  for (size_t p = 0; p < LTexto.size(); p += ALinha) {
    LLinhas.append(LTexto, p, ALinha);
    if (p + ALinha < LTexto.size() || AUltima) LLinhas += ASeparador;
  }
  return LLinhas;
}

// Packs 6 bits per character into LAcumulado and emits a byte each time 8 are ready; older bits
// shift out of the unsigned value and are masked off. In the final check, "QUI=" leaves 2 bits
// with one '=' and "QQ==" leaves 4 bits with two; input with no '=' is accepted with 2 or 4 bits
// left.
std::string Base64Decode(std::string_view ATexto) {
  std::string LBytes;
  unsigned LAcumulado = 0;
  int LBits = 0, LPadding = 0;
  for (char c : ATexto) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=') {
      ++LPadding;
      continue;
    } else if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
      continue;
    else
      throw EEncrypt("Invalid Base64 text");
    // Padding may only end the text: a data character after any '=' is rejected.
    if (LPadding > 0) throw EEncrypt("Invalid Base64 text");
    LAcumulado = (LAcumulado << 6) | static_cast<unsigned>(v);
    LBits += 6;
    if (LBits >= 8) {
      LBits -= 8;
      LBytes += static_cast<char>((LAcumulado >> LBits) & 0xFF);
    }
  }
  // What is left must be the zero bits of a short last group, matched by its padding.
  if (LBits >= 6 || LPadding > 2 || (LPadding > 0 && (LBits / 2) != LPadding))
    throw EEncrypt("Invalid Base64 text");
  return LBytes;
}

} // namespace vc
