/*
 * Tests the encryption layers, each from outside. TEncrypt is a passphrase cipher in the salted
 * format that the openssl command reads and writes, with raw or Base64 output. Base64, zlib and
 * SHA-256 helpers come next. TEncryptUtils tags stored text with "$Y" and a version byte and picks
 * the decoder from that byte, taking its passphrase from TSecretKeys unless one is given.
 * TSecretKeys manages the key file, which the first write creates. The tests that touch the key
 * file run inside a TStoreDir, so the file is made there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "StoreTestSupport.h"
#include "base/uAnsi.h"
#include "base/uEncryptUtils.h"
#include "base/uSecretKeys.h"
#include "base/ubEncryptUtils.h"

using namespace vc;
using vc::test::TStoreDir;

namespace {
// 8-4-4-4-12 upper-case hexadecimal digits with hyphens.
bool IsGuid(const std::string& s) {
  // Thirty-two hex digits plus hyphens at offsets 8, 13, 18 and 23 give 36 characters.
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool LHifen = i == 8 || i == 13 || i == 18 || i == 23;
    // isxdigit also accepts lower-case letters, so the islower test rejects them. Digits pass,
    // because islower is false for them.
    if (LHifen ? s[i] != '-'
               : !std::isxdigit(static_cast<unsigned char>(s[i])) || std::islower(s[i]))
      return false;
  }
  return true;
}
} // namespace

TEST(TEncrypt, SaltedFormatRoundTripsAndOpenSSLReadsIt) {
  TStoreDir LDir;
  const std::string LTexto =
      "[PG]\r\nDriverID=PG\r\nPassword=s3cr3t é\r\n\r\n" + std::string(200, 'x');
  // The last argument picks raw bytes (false) or Base64 text (true).
  TEncrypt LBin(TEncryptCipher::ecAES256_ECB, "pass-phrase", false);
  const std::string LCifra = LBin.Encrypt(LTexto);
  ASSERT_EQ(LCifra.substr(0, 8), "Salted__");
  // Past the 16 bytes of "Salted__" and the 8-byte salt, the rest is whole 16-byte blocks. With
  // padding, 220 bytes of text become 224 bytes of blocks.
  EXPECT_EQ((LCifra.size() - 16) % 16, 0u);
  EXPECT_EQ(LBin.Decrypt(LCifra), LTexto);

  TEncrypt LB64(TEncryptCipher::ecAES256_ECB, "pass-phrase", true);
  const std::string LTextoB64 = LB64.Encrypt(LTexto);
  ASSERT_EQ(LTextoB64.back(), '\n');
  size_t LInicio = 0, LFim;
  // Every line of Base64 output ends in a newline, and every line but the last holds exactly 64
  // characters.
  while ((LFim = LTextoB64.find('\n', LInicio)) != std::string::npos) {
    if (LFim + 1 < LTextoB64.size()) {
      EXPECT_EQ(LFim - LInicio, 64u);
    }
    LInicio = LFim + 1;
  }
  EXPECT_EQ(LB64.Decrypt(LTextoB64), LTexto);

  // The openssl command reads our output with the same passphrase.
  vc::test::WriteFileBytes(LDir / "c.b64", LTextoB64);
  // The file names are relative, so openssl finds them in the working directory that the store
  // directory provides. The option -md md5 selects the same passphrase-to-key derivation, and exit
  // status 0 means openssl decrypted without error.
  ASSERT_EQ(std::system("openssl enc -d -aes-256-ecb -md md5 -a -pass pass:pass-phrase "
                        "-in c.b64 -out c.txt 2>/dev/null"),
            0);
  EXPECT_EQ(vc::test::ReadFileBytes(LDir / "c.txt"), LTexto);
  // ...and we read what it writes, salted and unsalted.
  vc::test::WriteFileBytes(LDir / "p.txt", LTexto);
  ASSERT_EQ(std::system("openssl enc -e -aes-256-ecb -md md5 -pass pass:pass-phrase "
                        "-in p.txt -out s.bin 2>/dev/null && openssl enc -e -aes-256-ecb -md md5 "
                        "-nosalt -pass pass:pass-phrase -in p.txt -out n.bin 2>/dev/null"),
            0);
  EXPECT_EQ(LBin.Decrypt(vc::test::ReadFileBytes(LDir / "s.bin")), LTexto);
  // With -nosalt there is no "Salted__" header, and Decrypt still reads the result.
  EXPECT_EQ(LBin.Decrypt(vc::test::ReadFileBytes(LDir / "n.bin")), LTexto);
}

// A wrong key yields valid padding about once in 256 tries, so it either fails or gives
// other bytes; it never gives the text back.
static void ExpectNotReadable(const TEncrypt& AErrada, const std::string& ACifra,
                              const std::string& ATexto) {
  try {
    EXPECT_NE(AErrada.Decrypt(ACifra), ATexto);
  } catch (const EEncrypt&) {
  }
}

TEST(TEncrypt, WrongKeyDamagedDataAndEmptyPassphraseFail) {
  TEncrypt LCerta(TEncryptCipher::ecAES256_ECB, "certa", false);
  std::string LCifra = LCerta.Encrypt("conteudo secreto");
  // With a random salt, a wrong key can pass the padding check, so only a mismatch is required
  // here.
  ExpectNotReadable(TEncrypt(TEncryptCipher::ecAES256_ECB, "errada", false), LCifra,
                    "conteudo secreto");
  // Fixed salt (made with "openssl enc -S 0123456789abcdef"): this wrong key fails the padding
  // check.
  const std::string LFixa = "Salted__" + std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8) +
                            Base64Decode("vbA0pey1X9htcKdGRkvSW5KlvtQPliXnyy5Je4wsc9E=");
  // A fixed salt makes the outcome repeatable, so this wrong key is known to fail the padding
  // check.
  EXPECT_EQ(LCerta.Decrypt(LFixa), "conteudo secreto");
  EXPECT_THROW(TEncrypt(TEncryptCipher::ecAES256_ECB, "errada", false).Decrypt(LFixa), EEncrypt);
  EXPECT_THROW(TEncrypt(TEncryptCipher::ecAES256_ECB, "", false).Decrypt(LCifra), EEncrypt);
  // Dropping the last byte leaves a partial block, which must fail to decrypt.
  LCifra.pop_back();
  EXPECT_THROW(LCerta.Decrypt(LCifra), EEncrypt);
  EXPECT_THROW(TEncrypt(TEncryptCipher::ecAES256_ECB, "x", true).Decrypt("not*base64"), EEncrypt);
}

TEST(Base64, EncodesAndDecodesWithAndWithoutLineBreaks) {
  struct Caso {
    std::string bytes, texto;
  };
  // One leftover byte gives two '=' and two leftover bytes give one, as "f" and "fo" show. Three
  // bytes give none, and "foob" is one full group followed by "Yg==".
  const Caso LCasos[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"}};
  for (const auto& c : LCasos) {
    EXPECT_EQ(Base64Encode(c.bytes), c.texto);
    EXPECT_EQ(Base64Decode(c.texto), c.bytes);
  }
  // The second and third arguments insert CR LF after every 4 output characters, with none after
  // the last. Decoding skips the breaks.
  EXPECT_EQ(Base64Encode("foobar", 4, "\r\n"), "Zm9v\r\nYmFy");
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
  // The rejected texts are a single character, data after padding, too much padding, and '-',
  // which is outside the alphabet.
  for (const char* LRuim : {"Z", "Zg=a", "Zg===", "Z-9v"})
    EXPECT_THROW(Base64Decode(LRuim), EEncrypt) << LRuim;
}

TEST(TEncryptUtils, StoredTextIsTaggedSaltedAndReadBack) {
  TStoreDir LDir;
  const std::string LSenha = "Senha com acentuação";
  const std::string A = TEncryptUtils::Encrypt(LSenha), B = TEncryptUtils::Encrypt(LSenha);
  // Each call uses fresh random data, so two encryptions of one text differ and both decode.
  EXPECT_NE(A, B);
  for (const auto& s : {A, B}) {
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s.substr(0, 3), std::string("$Y") + char(22));
    EXPECT_EQ(TEncryptUtils::Decrypt(s), LSenha);
  }
  // A long text: CR LF after every 76 Base64 characters, none after the last; read with or
  // without them.
  const std::string LLonga = TEncryptUtils::Encrypt(std::string(400, 'a') + "\x01\x02 fim");
  const std::string LCorpo = LLonga.substr(3);
  ASSERT_NE(LCorpo.find("\r\n"), std::string::npos);
  // The first CR LF comes right after 76 Base64 characters, and the text does not end with one.
  EXPECT_EQ(LCorpo.find("\r\n"), 76u);
  EXPECT_NE(LCorpo.substr(LCorpo.size() - 2), "\r\n");
  std::string LSemQuebras = LLonga;
  std::erase(LSemQuebras, '\r');
  std::erase(LSemQuebras, '\n');
  EXPECT_EQ(TEncryptUtils::Decrypt(LSemQuebras), std::string(400, 'a') + "\x01\x02 fim");
  EXPECT_EQ(TEncryptUtils::Decrypt(LLonga), TEncryptUtils::Decrypt(LSemQuebras));
}

TEST(TEncryptUtils, VersionZeroAndUnknownVersions) {
  // Version 0: Base64 of zlib-compressed ANSI text, with or without the "$Y" tag.
  const std::string LV0 = Base64Encode(ZlibCompress(Utf8ToAnsi("antiga ção"), 9));
  EXPECT_EQ(TEncryptUtils::Decrypt(LV0), "antiga ção");
  EXPECT_EQ(TEncryptUtils::Decrypt(std::string("$Y") + char(20) + LV0), "antiga ção");
  try {
    TEncryptUtils::Decrypt(std::string("$Y") + char(23) + LV0);
    FAIL();
  } catch (const EEncrypt& e) {
    EXPECT_EQ(e.Message(), "Encrypter version not implemented.");
  }
  // The version-2 tag with an empty body fails.
  EXPECT_THROW(TEncryptUtils::Decrypt("$Y\x16"), EEncrypt);
  // With the passphrase given, the key file is not needed (and a wrong one fails).
  const std::string LV1 =
      std::string("$Y") + char(21) +
      Base64Encode(ZlibCompress(TEncrypterV1(std::string(16, 'k')).Encrypt("dado"), 9));
  // A version-1 value decodes with its passphrase given directly, without the key file.
  EXPECT_EQ(TEncryptUtils::Decrypt(LV1, std::string(16, 'k')), "dado");
  EXPECT_THROW(TEncryptUtils::Decrypt("bm90IHpsaWI="), EEncrypt); // Base64, not zlib
  EXPECT_THROW(TEncryptUtils::Decrypt("$Y\x15@@@"), EEncrypt);    // not Base64
}

TEST(TSecretKeys, KeyFileMadeOnFirstWriteWithPrivateModeAndFixedForms) {
  TStoreDir LDir;
  EXPECT_FALSE(std::filesystem::exists(LDir / TSecretKeys::FileName));
  const std::string LStored = TEncryptUtils::Encrypt("x");
  struct stat LInfo {};
  ASSERT_EQ(::stat((LDir / TSecretKeys::FileName).c_str(), &LInfo), 0);
  // The first Encrypt creates the key file with owner-only read and write.
  EXPECT_EQ(LInfo.st_mode & 0777, 0600u);
  EXPECT_EQ(TSecretKeys::DatabasePassphrase(false).size(), 16u);
  const std::string LConexoes = TSecretKeys::ConnectionFilePassphrase(false);
  // The connection-file passphrase is 76 characters: a GUID at 0 to 35, four other characters, and
  // a second GUID at 40 to 75.
  ASSERT_EQ(LConexoes.size(), 76u);
  EXPECT_TRUE(IsGuid(LConexoes.substr(0, 36)));
  EXPECT_TRUE(IsGuid(LConexoes.substr(40)));
  // The same file serves later calls; a second write does not replace it.
  const std::string LAntes = vc::test::ReadFileBytes(LDir / TSecretKeys::FileName);
  EXPECT_EQ(TEncryptUtils::Decrypt(TEncryptUtils::Encrypt("y")), "y");
  EXPECT_EQ(vc::test::ReadFileBytes(LDir / TSecretKeys::FileName), LAntes);
  // Each call to NewDatabasePassphrase makes a new random value.
  EXPECT_NE(TSecretKeys::NewDatabasePassphrase(), TSecretKeys::NewDatabasePassphrase());

  // Without the key file, or with a damaged one, reading fails clearly.
  std::filesystem::rename(LDir / TSecretKeys::FileName, LDir / "kept.key");
  try {
    TEncryptUtils::Decrypt(LStored);
    FAIL();
  } catch (const ESecretKeys& e) {
    // With the key file moved away, reading a stored value raises ESecretKeys naming the file, and
    // no new file is created.
    EXPECT_NE(e.Message().find("VarentimConnect.key"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(LDir / TSecretKeys::FileName));
  // A key file with bad content also raises ESecretKeys. Putting the original back restores
  // reading.
  vc::test::WriteFileBytes(LDir / TSecretKeys::FileName, "DB=zz\n");
  EXPECT_THROW(TEncryptUtils::Decrypt(LStored), ESecretKeys);
  std::filesystem::rename(LDir / "kept.key", LDir / TSecretKeys::FileName);
  EXPECT_EQ(TEncryptUtils::Decrypt(LStored), "x");
}

TEST(THashUtils, SHA256IsLowerCaseHex) {
  EXPECT_EQ(THashUtils::SHA256(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(THashUtils::SHA256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The hash is taken over the UTF-8 bytes, so the literal and its escaped bytes give the same
  // lower-case hex.
  EXPECT_EQ(THashUtils::SHA256("ção"), THashUtils::SHA256("\xc3\xa7\xc3\xa3o"));
}

TEST(ZlibDecompress, RefusesDataThatGrowsPastItsLimit) {
  // 2 << 20 is 2097152 zero bytes, which compress to under 8192 bytes. The default limit refuses
  // to expand them, while an explicit limit of exactly 2097152 bytes lets them through.
  const std::string zeros(2 << 20, '\0');
  const std::string bomba = ZlibCompress(zeros, 9);
  EXPECT_LT(bomba.size(), 8192u);
  EXPECT_THROW(ZlibDecompress(bomba), EEncrypt);
  EXPECT_EQ(ZlibDecompress(bomba, zeros.size()), zeros);
}
