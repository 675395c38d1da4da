/*
 * Holds INI text as an ordered list of sections of key/value pairs, and reads and writes the
 * connection-definition file around it. ReadContent strips a byte-order mark and turns the
 * three-letter prefix into a version. The factory maps that version to a reader, which decodes the
 * rest. The encrypted reader decrypts, checks that the result is readable text, then parses; the
 * plain reader parses directly. WriteContent always produces version 1 behind a random prefix.
 * Files are read whole and written through WriteFileAtomic.
 */
#include "base/uIniFileReader.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "base/uAtomicFile.h"
#include "base/uEncryptUtils.h"
#include "base/uSecretKeys.h"

namespace vc {

namespace {
constexpr std::string_view KBom = "\xEF\xBB\xBF";
const char* const KFormatoDesconhecido = "O formato do arquivo é desconhecido.";

// AExiste is false when the file cannot be opened, and the caller decides what that means:
// LoadIniFile reads it as empty, while TVIniFile::ReadFile raises.
std::string ReadWholeFile(const std::string& ACaminho, bool& AExiste) {
  std::ifstream LArquivo(ACaminho, std::ios::binary);
  AExiste = static_cast<bool>(LArquivo);
  if (!AExiste) return {};
  std::ostringstream LConteudo;
  LConteudo << LArquivo.rdbuf();
  return LConteudo.str();
}

void WriteWholeFile(const std::string& ACaminho, const std::string& ABytes) {
  WriteFileAtomic(ACaminho, ABytes);
}
} // namespace

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimView(std::string_view ATexto) {
  // Any byte at or below space counts as blank, so the CR left by CR LF line ends and other
  // control characters are trimmed too.
  auto LBranco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!ATexto.empty() && LBranco(ATexto.front()))
    ATexto.remove_prefix(1);
  while (!ATexto.empty() && LBranco(ATexto.back()))
    ATexto.remove_suffix(1);
  return ATexto;
}

TIniFile TIniFile::Parse(std::string_view AText) {
  TIniFile LIni;
  TSection* LAtual = nullptr;
  while (!AText.empty()) {
    const size_t LFim = AText.find('\n');
    std::string_view LLinha = TrimView(AText.substr(0, LFim));
    // A last line without LF has LFim at npos and consumes the rest of the text.
    AText.remove_prefix(LFim == std::string_view::npos ? AText.size() : LFim + 1);
    if (LLinha.empty() || LLinha.front() == ';') continue;
    if (LLinha.front() == '[' && LLinha.back() == ']') {
      // A repeated section name reopens the existing section through AddSection, so the keys of
      // both blocks end up in one section.
      LAtual = &LIni.AddSection(TrimView(LLinha.substr(1, LLinha.size() - 2)));
      continue;
    }
    const size_t LIgual = LLinha.find('=');
    if (LAtual == nullptr || LIgual == std::string_view::npos) continue;
    // Keys are appended without checking for duplicates, so a repeated key keeps both pairs and
    // ReadString returns the first. The split is at the first "=", so "a=b=c" gives key "a" and
    // value "b=c".
    LAtual->Values.emplace_back(std::string(TrimView(LLinha.substr(0, LIgual))),
                                std::string(TrimView(LLinha.substr(LIgual + 1))));
  }
  return LIni;
}

std::string TIniFile::Text() const {
  std::string LTexto;
  for (const auto& LSecao : FSections) {
    // Lines end in CR LF, which Parse reads back because TrimView drops the CR.
    LTexto += "[" + LSecao.Name + "]\r\n";
    for (const auto& [k, v] : LSecao.Values)
      LTexto += k + "=" + v + "\r\n";
    LTexto += "\r\n";
  }
  return LTexto;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view ASection) const {
  for (const auto& s : FSections)
    if (SameText(s.Name, ASection)) return &s;
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSectionMut(std::string_view ASection) {
  // Reuses the const search; this object is non-const here, so writing through the result is
  // allowed.
  return const_cast<TSection*>(FindSection(ASection));
}

TIniFile::TSection& TIniFile::AddSection(std::string_view ASection) {
  // An existing section keeps the spelling it was first added with.
  if (TSection* s = FindSectionMut(ASection)) return *s;
  FSections.push_back({std::string(ASection), {}});
  // The returned reference stays valid only until another section is appended or erased, since
  // FSections may reallocate. Parse takes a fresh reference on every section header.
  return FSections.back();
}

bool TIniFile::ValueExists(std::string_view ASection, std::string_view AKey) const {
  const TSection* s = FindSection(ASection);
  if (s == nullptr) return false;
  return std::any_of(s->Values.begin(), s->Values.end(),
                     [&](const auto& kv) { return SameText(kv.first, AKey); });
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AKey,
                                 std::string_view ADefault) const {
  if (const TSection* s = FindSection(ASection))
    for (const auto& [k, v] : s->Values)
      if (SameText(k, AKey)) return v;
  return std::string(ADefault);
}

std::int64_t TIniFile::ReadInteger(std::string_view ASection, std::string_view AKey,
                                   std::int64_t ADefault) const {
  const std::string LTexto(TrimView(ReadString(ASection, AKey)));
  std::int64_t LValor = 0;
  // std::from_chars does not accept a leading '+', so it is skipped by hand. Examples: "+12" reads
  // 12; "", "12x" or a value beyond int64 gives ADefault.
  const char* LInicio = LTexto.data() + (!LTexto.empty() && LTexto[0] == '+' ? 1 : 0);
  auto [p, ec] = std::from_chars(LInicio, LTexto.data() + LTexto.size(), LValor);
  // Requiring p at the end rejects trailing text that from_chars would otherwise stop before.
  if (LTexto.empty() || ec != std::errc() || p != LTexto.data() + LTexto.size()) return ADefault;
  return LValor;
}

bool TIniFile::ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const {
  // The default goes in as 1 or 0. A value of "2" is true, and an unreadable value such as "yes"
  // falls back to ADefault.
  return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AKey,
                           std::string_view AValue) {
  TSection& s = AddSection(ASection);
  for (auto& [k, v] : s.Values)
    if (SameText(k, AKey)) {
      // Overwrites the first case-insensitive match and keeps that key's original spelling.
      v = AValue;
      return;
    }
  s.Values.emplace_back(std::string(AKey), std::string(AValue));
}

void TIniFile::WriteInteger(std::string_view ASection, std::string_view AKey, std::int64_t AValue) {
  WriteString(ASection, AKey, std::to_string(AValue));
}

void TIniFile::WriteBool(std::string_view ASection, std::string_view AKey, bool AValue) {
  WriteString(ASection, AKey, AValue ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view ASection, std::string_view AKey) {
  if (TSection* s = FindSectionMut(ASection))
    std::erase_if(s->Values, [&](const auto& kv) { return SameText(kv.first, AKey); });
}

void TIniFile::EraseSection(std::string_view ASection) {
  // Removes every section whose name matches, not only the first.
  std::erase_if(FSections, [&](const TSection& s) { return SameText(s.Name, ASection); });
}

TIniFile LoadIniFile(const std::string& ACaminho) {
  bool LExiste;
  std::string LTexto = ReadWholeFile(ACaminho, LExiste);
  // The byte-order mark is dropped here for the plain settings file; connection files drop it in
  // ReadContent instead.
  if (std::string_view(LTexto).substr(0, KBom.size()) == KBom) LTexto.erase(0, KBom.size());
  return TIniFile::Parse(LTexto);
}

void SaveIniFile(const std::string& ACaminho, const TIniFile& AIni) {
  WriteWholeFile(ACaminho, AIni.Text());
}

TIniFile TVIniFileReaderPlain::ReadFile(std::string_view AContent) const {
  return TIniFile::Parse(AContent);
}

std::string TVIniFileReaderPlain::WriteFile(const TIniFile& AIniFile) const {
  return AIniFile.Text();
}

namespace {
// Decrypted INI text is UTF-8 without control characters other than TAB, CR and LF. The
// cipher carries no checksum: a changed or cut block decrypts to bytes that fail this test.
bool TextoLegivel(std::string_view ATexto) {
  for (size_t i = 0; i < ATexto.size();) {
    const auto c = static_cast<unsigned char>(ATexto[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return false;
      ++i;
      continue;
    }
    // The lead byte gives the sequence length: C2–DF gives 2, E0–EF gives 3, F0–F4 gives 4. C0,
    // C1, F5–FF and a bare continuation byte give 0 and fail.
    const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || i + n > ATexto.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(ATexto[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}
} // namespace

TIniFile TVIniFileReaderEncBaseTEncrypt::ReadFile(std::string_view AContent) const {
  std::string LTexto;
  try {
    // Skips the three-letter version prefix; std::min keeps substr in range for content shorter
    // than three bytes.
    LTexto = Decrypt(AContent.substr(std::min<size_t>(3, AContent.size())));
  } catch (const EEncrypt& e) {
    // A decryption failure becomes EIniFileFormat, so callers see one error type for every damaged
    // connection file.
    throw EIniFileFormat("O arquivo de conexões está danificado ou foi gravado com outra chave (" +
                         e.Message() + ").");
  }
  if (!TextoLegivel(LTexto))
    throw EIniFileFormat(
        "O arquivo de conexões está danificado: o conteúdo decifrado não é texto.");
  return TIniFile::Parse(LTexto);
}

std::string TVIniFileReaderEncBaseTEncrypt::WriteFile(const TIniFile& AIniFile) const {
  return Encrypt(AIniFile.Text());
}

std::string TVIniFileReaderEncVA::Encrypt(std::string_view ATexto) const {
  // An explicit passphrase takes precedence. Otherwise Encrypt and Decrypt ask
  // ConnectionFilePassphrase with true and false respectively.
  return TEncrypt(TEncryptCipher::ecAES256_ECB,
                  FPassphrase ? *FPassphrase : TSecretKeys::ConnectionFilePassphrase(true), true)
      .Encrypt(ATexto);
}

std::string TVIniFileReaderEncVA::Decrypt(std::string_view ADados) const {
  return TEncrypt(TEncryptCipher::ecAES256_ECB,
                  FPassphrase ? *FPassphrase : TSecretKeys::ConnectionFilePassphrase(false), true)
      .Decrypt(ADados);
}

int TVIniFileReaderFactory::GetVersion(std::string_view APrepend) {
  auto LMinuscula = [](char c) { return c >= 'a' && c <= 'z'; };
  // Example: prefix "kqa" has 'a' at 97, so 97 - 96 = 1 and the encrypted reader is used. A prefix
  // such as "[Se" is not two lower-case letters, so it gives 0 and is read as plain. A prefix
  // shorter than three characters also gives 0.
  if (APrepend.size() > 2 && LMinuscula(APrepend[0]) && LMinuscula(APrepend[1]))
    return static_cast<unsigned char>(APrepend[2]) - 96;
  return 0;
}

std::unique_ptr<TVIniFileReader>
TVIniFileReaderFactory::GetIniFileReader(int AVersion, std::optional<std::string> APassphrase) {
  // Only versions 0 and 1 have readers; ReadContent turns nullptr into an "unknown format" error.
  if (AVersion == 0) return std::make_unique<TVIniFileReaderPlain>();
  if (AVersion == 1) return std::make_unique<TVIniFileReaderEncVA>(std::move(APassphrase));
  return nullptr;
}

TIniFile TVIniFile::ReadContent(std::string_view ABytes, std::optional<std::string> APassphrase) {
  if (ABytes.substr(0, KBom.size()) == KBom) ABytes.remove_prefix(KBom.size());
  // Plain text is recognised only when its first two characters are not both a-z. For example,
  // text starting "key=" reads as version 121 - 96 = 25 and is refused.
  const int LVersao = TVIniFileReaderFactory::GetVersion(ABytes.substr(0, 3));
  auto LReader = TVIniFileReaderFactory::GetIniFileReader(LVersao, std::move(APassphrase));
  if (!LReader) throw EIniFileFormat(KFormatoDesconhecido);
  return LReader->ReadFile(ABytes);
}

std::string TVIniFile::WriteContent(const TIniFile& AIniFile,
                                    std::optional<std::string> APassphrase) {
  TVIniFileReaderEncVA LReader(std::move(APassphrase));
  unsigned char LSorteio[2];
  if (RAND_bytes(LSorteio, 2) != 1)
    throw EIniFileFormat("Não foi possível sortear o prefixo do arquivo.");
  std::string LConteudo(KBom);
  // Each letter uniformly from "a" to "y": reject the bytes above the largest multiple of 25.
  for (unsigned char c : LSorteio) {
    // 250 = 10 × 25, so bytes 0–249 give each of the 25 letters exactly ten times; larger bytes
    // are drawn again. Example: 137 % 25 = 12 gives 'm', while 252 is redrawn.
    while (c >= 250)
      if (RAND_bytes(&c, 1) != 1)
        throw EIniFileFormat("Não foi possível sortear o prefixo do arquivo.");
    LConteudo += static_cast<char>('a' + c % 25);
  }
  // 96 + 1 = 97 is 'a', the character GetVersion reads back as version 1. The two letters before
  // it are a-y, so they pass GetVersion's lower-case test.
  LConteudo += static_cast<char>(96 + LReader.Version());
  LConteudo += LReader.WriteFile(AIniFile);
  return LConteudo;
}

TIniFile TVIniFile::ReadFile(const std::string& AIniFile) {
  bool LExiste;
  const std::string LBytes = ReadWholeFile(AIniFile, LExiste);
  // Unlike LoadIniFile, a missing or unreadable connection file raises instead of reading as
  // empty.
  if (!LExiste) throw Exception(Format("Não foi possível ler o arquivo \"%s\".", AIniFile.c_str()));
  return ReadContent(LBytes);
}

void TVIniFile::WriteFile(const TIniFile& AIniFile, const std::string& AFile) {
  WriteWholeFile(AFile, WriteContent(AIniFile));
}

} // namespace vc
