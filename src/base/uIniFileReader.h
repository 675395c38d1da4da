#pragma once
// INI text in memory, the plain settings file, and the two forms of the connection-definition
// file (plain, and encrypted behind a three-letter version prefix).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/uException.h"

namespace vc {

class EIniFileFormat : public Exception {
public:
  using Exception::Exception;
};

// Sections and keys keep their order and spelling; they are matched without regard to case.
// Values are kept verbatim.
class TIniFile {
public:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };

  // Lines split at LF and trimmed; empty lines and lines starting with ";" are skipped;
  // "[name]" opens a section; "key = value" goes to the current section, blanks around "="
  // removed. Lines before the first section and lines without "=" are ignored.
  static TIniFile Parse(std::string_view AText);
  // Every section as "[name]", its "key=value" lines and a blank line, each ended by CR LF.
  std::string Text() const;

  const std::vector<TSection>& Sections() const { return FSections; }
  const TSection* FindSection(std::string_view ASection) const;
  bool SectionExists(std::string_view ASection) const { return FindSection(ASection) != nullptr; }
  bool ValueExists(std::string_view ASection, std::string_view AKey) const;

  std::string ReadString(std::string_view ASection, std::string_view AKey,
                         std::string_view ADefault = {}) const;
  // Decimal integers; an absent or unreadable value gives the default.
  std::int64_t ReadInteger(std::string_view ASection, std::string_view AKey,
                           std::int64_t ADefault) const;
  // Any non-zero number is true.
  bool ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const;

  void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  void WriteInteger(std::string_view ASection, std::string_view AKey, std::int64_t AValue);
  void WriteBool(std::string_view ASection, std::string_view AKey, bool AValue);
  void DeleteKey(std::string_view ASection, std::string_view AKey);
  void EraseSection(std::string_view ASection);
  // Appends a section (or returns the existing one of that name).
  TSection& AddSection(std::string_view ASection);

private:
  TSection* FindSectionMut(std::string_view ASection);
  std::vector<TSection> FSections;
};

bool SameText(std::string_view A, std::string_view B);
std::string_view TrimView(std::string_view ATexto);

// The plain settings file: a missing file reads as empty.
TIniFile LoadIniFile(const std::string& ACaminho);
void SaveIniFile(const std::string& ACaminho, const TIniFile& AIni);

// Connection-definition file forms.
class TVIniFileReader {
public:
  virtual ~TVIniFileReader() = default;
  int Version() const { return FVersion; }
  // AContent: the file's text without its byte-order mark, version prefix included.
  virtual TIniFile ReadFile(std::string_view AContent) const = 0;
  // The INI text in this form, without the version prefix.
  virtual std::string WriteFile(const TIniFile& AIniFile) const = 0;

protected:
  explicit TVIniFileReader(int AVersion) : FVersion(AVersion) {}
  int FVersion;
};

class TVIniFileReaderPlain : public TVIniFileReader {
public:
  TVIniFileReaderPlain() : TVIniFileReader(0) {}
  TIniFile ReadFile(std::string_view AContent) const override;
  std::string WriteFile(const TIniFile& AIniFile) const override;
};

class TVIniFileReaderEncBaseTEncrypt : public TVIniFileReader {
public:
  TIniFile ReadFile(std::string_view AContent) const override;
  std::string WriteFile(const TIniFile& AIniFile) const override;

protected:
  using TVIniFileReader::TVIniFileReader;
  virtual std::string Encrypt(std::string_view ATexto) const = 0;
  virtual std::string Decrypt(std::string_view ADados) const = 0;
};

// Version 1: AES-256-ECB with the connection-file passphrase, Base64 text.
class TVIniFileReaderEncVA : public TVIniFileReaderEncBaseTEncrypt {
public:
  // Without a passphrase the key file's one is used.
  explicit TVIniFileReaderEncVA(std::optional<std::string> APassphrase = std::nullopt)
      : TVIniFileReaderEncBaseTEncrypt(1), FPassphrase(std::move(APassphrase)) {}

protected:
  std::string Encrypt(std::string_view ATexto) const override;
  std::string Decrypt(std::string_view ADados) const override;

private:
  std::optional<std::string> FPassphrase;
};

class TVIniFileReaderFactory {
public:
  // (third character - 96) when the first two are lower-case letters a-z, else 0.
  static int GetVersion(std::string_view APrepend);
  // nullptr for a version without a reader.
  static std::unique_ptr<TVIniFileReader>
  GetIniFileReader(int AVersion, std::optional<std::string> APassphrase = std::nullopt);
};

class TVIniFile {
public:
  static TIniFile ReadFile(const std::string& AIniFile);
  static void WriteFile(const TIniFile& AIniFile, const std::string& AFile);
  // The same on bytes: skips a UTF-8 byte-order mark, reads the version, decodes.
  static TIniFile ReadContent(std::string_view ABytes,
                              std::optional<std::string> APassphrase = std::nullopt);
  // Byte-order mark + two random letters a-y + "a" + the encrypted text.
  static std::string WriteContent(const TIniFile& AIniFile,
                                  std::optional<std::string> APassphrase = std::nullopt);
};

} // namespace vc
