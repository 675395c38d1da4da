/*
 * Turns passwords into stored text and back, and hashes text. Encrypt always writes version 2:
 * TEncrypterV2 seals the text with AES-256-GCM under an HKDF key from the passphrase, and the
 * result is Base64 behind the "$Y" tag. Decrypt reads the tag's version character, then either
 * opens version 2 the same way or inflates the zlib payload of versions 0 and 1. It decrypts that
 * payload with TEncrypterV0 (no change) or TEncrypterV1 (AES-256-ECB) and converts the older text
 * from ANSI to UTF-8.
 */
#include "base/ubEncryptUtils.h"

#include <openssl/evp.h>
#include <zlib.h>

#include "base/uAnsi.h"
#include "base/uEncryptUtils.h"
#include "base/uSecretKeys.h"

namespace vc {

namespace {
constexpr std::string_view KInfoV2 = "VarentimConnect stored secret v2";

std::string TagDaVersao(TEncryptVersion AVersao) {
  // The version character is 20 plus the enum value: ev02 gives "$Y" followed by the character of
  // code 22.
  return std::string("$Y") + static_cast<char>(20 + static_cast<int>(AVersao));
}

std::string ChaveV2(const std::string& APassphrase) {
  return DerivarChaveHkdf(APassphrase, "VarentimConnect", KInfoV2, 32);
}
} // namespace

std::string TEncrypter::Passphrase(bool ACreate) const {
  // A given passphrase wins and the key file is not touched; otherwise ACreate decides whether a
  // missing file is made (encrypting) or raises (decrypting).
  return FPassphrase ? *FPassphrase : TSecretKeys::DatabasePassphrase(ACreate);
}

std::string TEncrypter::Encrypt(std::string_view AInput) const {
  return TEncrypt(TEncryptCipher::ecAES256_ECB, Passphrase(true), false).Encrypt(AInput);
}

std::string TEncrypter::Decrypt(std::string_view AInput) const {
  return TEncrypt(TEncryptCipher::ecAES256_ECB, Passphrase(false), false).Decrypt(AInput);
}

std::string TEncrypterV2::Encrypt(std::string_view AInput) const {
  return CifrarAesGcm(ChaveV2(Passphrase(true)), TagDaVersao(TEncryptVersion::ev02), AInput);
}

std::string TEncrypterV2::Decrypt(std::string_view AInput) const {
  // Nonce and tag at least; checked before the key file is read.
  if (AInput.size() < 28) throw EEncrypt("dados cifrados incompletos");
  // Both directions pass the same version tag as authenticated data, so text sealed under another
  // tag does not open.
  return DecifrarAesGcm(ChaveV2(Passphrase(false)), TagDaVersao(TEncryptVersion::ev02), AInput);
}

std::string ZlibCompress(std::string_view ABytes, int ALevel) {
  uLongf LTamanho = compressBound(static_cast<uLong>(ABytes.size()));
  std::string LSaida(LTamanho, '\0');
  if (compress2(reinterpret_cast<Bytef*>(LSaida.data()), &LTamanho,
                reinterpret_cast<const Bytef*>(ABytes.data()), static_cast<uLong>(ABytes.size()),
                ALevel) != Z_OK)
    throw EEncrypt("zlib compression failed");
  // compressBound is the worst case; the string shrinks to the length compress2 reported.
  LSaida.resize(LTamanho);
  return LSaida;
}

std::string ZlibDecompress(std::string_view ABytes, size_t ALimite) {
  z_stream LStream{};
  if (inflateInit(&LStream) != Z_OK) throw EEncrypt("zlib initialisation failed");
  LStream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(ABytes.data()));
  LStream.avail_in = static_cast<uInt>(ABytes.size());
  std::string LSaida;
  char LBuffer[4096];
  int LResultado;
  do {
    LStream.next_out = reinterpret_cast<Bytef*>(LBuffer);
    LStream.avail_out = sizeof(LBuffer);
    LResultado = inflate(&LStream, Z_NO_FLUSH);
    if (LResultado != Z_OK && LResultado != Z_STREAM_END) {
      inflateEnd(&LStream);
      throw EEncrypt("Invalid compressed data");
    }
    LSaida.append(LBuffer, sizeof(LBuffer) - LStream.avail_out);
    // Checked after every 4096-byte pass, so at most ALimite bytes are ever returned, and the
    // buffer passes that by at most one pass before raising.
    if (LSaida.size() > ALimite) {
      inflateEnd(&LStream);
      throw EEncrypt("Invalid compressed data: larger than expected");
    }
    // inflate still waiting for input with none left and output room unused is reported as a
    // stream that ends before its end marker.
    if (LResultado == Z_OK && LStream.avail_in == 0 && LStream.avail_out != 0) {
      inflateEnd(&LStream);
      throw EEncrypt("Invalid compressed data: truncated");
    }
  } while (LResultado != Z_STREAM_END);
  inflateEnd(&LStream);
  return LSaida;
}

std::string TEncryptUtils::Encrypt(std::string_view AContent,
                                   std::optional<std::string> ADatabasePassphrase) {
  const std::string LCifrado = TEncrypterV2(std::move(ADatabasePassphrase)).Encrypt(AContent);
  // Line-broken Base64 (76 characters, CRLF) follows the 3-byte tag, so Decrypt starts reading the
  // Base64 at offset 3.
  return TagDaVersao(TEncryptVersion::ev02) + Base64Encode(LCifrado, 76, "\r\n", false);
}

bool TEncryptUtils::Tagged(std::string_view AContent) {
  return AContent.size() >= 3 && AContent.substr(0, 2) == "$Y" && AContent[2] >= 20 &&
         AContent[2] <= 22;
}

std::string TEncryptUtils::Decrypt(std::string_view AContent,
                                   std::optional<std::string> ADatabasePassphrase) {
  int LVersao = 0;
  std::string_view LBase64 = AContent;
  // Text without the "$Y" prefix is version 0 in full: plain Base64 of zlib data.
  if (AContent.size() >= 3 && AContent.substr(0, 2) == "$Y") {
    // The third character may be any code point; its low byte carries the version.
    auto c = static_cast<unsigned char>(AContent[2]);
    unsigned LCodigo = c;
    size_t LTam = 1;
    if (c >= 0xC0 && c < 0xE0) {
      LCodigo = c & 0x1F;
      LTam = 2;
    } else if (c >= 0xE0 && c < 0xF0) {
      LCodigo = c & 0x0F;
      LTam = 3;
    } else if (c >= 0xF0 && c < 0xF8) {
      LCodigo = c & 0x07;
      LTam = 4;
    }
    for (size_t i = 1; i < LTam && 2 + i < AContent.size(); ++i)
      LCodigo = (LCodigo << 6) | (static_cast<unsigned char>(AContent[2 + i]) & 0x3F);
    // For example, bytes C4 96: 0x04 shifted six and joined with 0x16 gives 0x116, whose low byte
    // 0x16 is 22, so this is version 2 with the Base64 starting at offset 4.
    LVersao = static_cast<int>(LCodigo & 0xFF) - 20;
    LBase64 = AContent.substr(std::min(AContent.size(), 2 + LTam));
  }
  if (LVersao == 2)
    return TEncrypterV2(std::move(ADatabasePassphrase)).Decrypt(Base64Decode(LBase64));
  // Any other low byte, such as 5 giving -15, raises.
  if (LVersao != 0 && LVersao != 1) throw EEncrypt("Encrypter version not implemented.");
  const std::string LDados = ZlibDecompress(Base64Decode(LBase64));
  const std::string LTexto = LVersao == 0
                                 ? TEncrypterV0().Decrypt(LDados)
                                 : TEncrypterV1(std::move(ADatabasePassphrase)).Decrypt(LDados);
  return AnsiToUtf8(LTexto);
}

std::string THashUtils::SHA256(std::string_view AContent) {
  unsigned char LDigest[EVP_MAX_MD_SIZE];
  unsigned LTam = 0;
  if (EVP_Digest(AContent.data(), AContent.size(), LDigest, &LTam, EVP_sha256(), nullptr) != 1)
    throw EEncrypt("SHA-256 failed");
  static constexpr char LHex[] = "0123456789abcdef";
  std::string LTexto;
  // High nibble first: byte 0x3A becomes "3a".
  for (unsigned i = 0; i < LTam; ++i) {
    LTexto += LHex[LDigest[i] >> 4];
    LTexto += LHex[LDigest[i] & 15];
  }
  return LTexto;
}

} // namespace vc
