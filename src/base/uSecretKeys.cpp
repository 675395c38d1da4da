#include "base/uSecretKeys.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/uAtomicFile.h"
#include "base/uFileLock.h"

namespace vc {
namespace {

std::mutex GKeyFileLock;

std::string RandomBytes(size_t ATamanho) {
  std::string LBytes(ATamanho, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(LBytes.data()), static_cast<int>(ATamanho)) != 1)
    throw ESecretKeys("Não foi possível gerar valores aleatórios para as chaves.");
  return LBytes;
}

std::string ToHex(std::string_view ABytes, bool AMaiusculas) {
  const char* LDigitos = AMaiusculas ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string LTexto;
  for (unsigned char c : ABytes) {
    LTexto += LDigitos[c >> 4];
    LTexto += LDigitos[c & 15];
  }
  return LTexto;
}

bool FromHex(std::string_view ATexto, std::string& ABytes) {
  if (ATexto.size() % 2 != 0) return false;
  auto LValor = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  ABytes.clear();
  for (size_t i = 0; i < ATexto.size(); i += 2) {
    int h = LValor(ATexto[i]), l = LValor(ATexto[i + 1]);
    if (h < 0 || l < 0) return false;
    ABytes += static_cast<char>(h * 16 + l);
  }
  return true;
}

std::string NewGuid() {
  std::string h = ToHex(RandomBytes(16), true);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20, 12);
}

struct TKeys {
  std::string Database;
  std::string ConnectionFile;
};

std::string KeyFileText(const TKeys& AKeys) {
  return "; Varentim Connect secret keys. Keep this file with VarentimConnect.db and\n"
         "; DBConexoes.dat: the stored passwords cannot be read without it.\n"
         "DB=" +
         ToHex(AKeys.Database, false) +
         "\n"
         "CONEXOES=" +
         AKeys.ConnectionFile + "\n";
}

TKeys ParseKeyFile(const std::string& ATexto, const std::string& ANome) {
  TKeys LKeys;
  bool LTemDb = false, LTemConexoes = false;
  std::istringstream LLinhas(ATexto);
  std::string LLinha;
  while (std::getline(LLinhas, LLinha)) {
    if (!LLinha.empty() && LLinha.back() == '\r') LLinha.pop_back();
    if (LLinha.rfind("DB=", 0) == 0)
      LTemDb = FromHex(LLinha.substr(3), LKeys.Database) && LKeys.Database.size() == 16;
    else if (LLinha.rfind("CONEXOES=", 0) == 0) {
      LKeys.ConnectionFile = LLinha.substr(9);
      LTemConexoes = LKeys.ConnectionFile.size() == 76;
    }
  }
  if (!LTemDb || !LTemConexoes)
    throw ESecretKeys(Format("O arquivo de chaves \"%s\" está danificado; os dados criptografados "
                             "não podem ser lidos.",
                             ANome.c_str()));
  return LKeys;
}

// Writes the new file under a temporary name with mode 0600, then links it into place, so
// that a file made at the same moment by another program wins and is read instead.
void CreateKeyFile(const std::string& ANome) {
  try {
    TAtomicFile LArquivo(ANome, 0600);
    LArquivo.Write(KeyFileText(
        {TSecretKeys::NewDatabasePassphrase(), TSecretKeys::NewConnectionFilePassphrase()}));
    LArquivo.Commit(false);
  } catch (const ESecretKeys&) {
    throw;
  } catch (const std::exception& e) {
    throw ESecretKeys(Format("Não foi possível criar o arquivo de chaves \"%s\": %s", ANome.c_str(),
                             ExceptionMessage(e).c_str()));
  }
}

TKeys LoadKeys(bool ACreate) {
  std::lock_guard<std::mutex> LGuard(GKeyFileLock);
  const std::string LNome = TSecretKeys::Arquivo();
  std::error_code LErro;
  if (!std::filesystem::exists(LNome, LErro)) {
    // A key file named by the environment is a secret shared by a fleet: never made here,
    // where a fresh one would differ from the other machines'.
    if (!ACreate || TSecretKeys::ArquivoDoAmbiente())
      throw ESecretKeys(Format("O arquivo de chaves \"%s\" não foi encontrado; os dados "
                               "criptografados não podem ser lidos.",
                               LNome.c_str()));
    // Programs started together make one key file: the first one under the lock makes it,
    // the others find it there.
    TFileLock LBloqueio(LNome + ".lock", 60);
    if (!std::filesystem::exists(LNome, LErro)) CreateKeyFile(LNome);
  }
  auto LLer = [&LNome] {
    std::ifstream LArquivo(LNome, std::ios::binary);
    if (!LArquivo)
      throw ESecretKeys(Format("O arquivo de chaves \"%s\" não pode ser lido; os dados "
                               "criptografados não podem ser lidos.",
                               LNome.c_str()));
    std::ostringstream LConteudo;
    LConteudo << LArquivo.rdbuf();
    return ParseKeyFile(LConteudo.str(), LNome);
  };
  try {
    return LLer();
  } catch (const ESecretKeys&) {
    // Where the file system has no hard links a new key file is filled in place, under the
    // lock: once the lock is ours the file is whole, or really damaged.
    std::unique_ptr<TFileLock> LBloqueio;
    try {
      LBloqueio = std::make_unique<TFileLock>(LNome + ".lock", 60);
    } catch (const std::exception&) {
    }
    if (!LBloqueio) throw;
    return LLer();
  }
}

} // namespace

bool TSecretKeys::ArquivoDoAmbiente() {
  const char* LValor = std::getenv(VariavelArquivo);
  return LValor != nullptr && *LValor != 0;
}

std::string TSecretKeys::Arquivo() {
  return ArquivoDoAmbiente() ? std::string(std::getenv(VariavelArquivo)) : std::string(FileName);
}

std::string TSecretKeys::DatabasePassphrase(bool ACreate) { return LoadKeys(ACreate).Database; }

std::string TSecretKeys::ConnectionFilePassphrase(bool ACreate) {
  return LoadKeys(ACreate).ConnectionFile;
}

std::string TSecretKeys::NewDatabasePassphrase() { return RandomBytes(16); }

std::string TSecretKeys::NewConnectionFilePassphrase() {
  static constexpr char LAlfabeto[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string LSeparador;
  for (unsigned char c : RandomBytes(4))
    LSeparador += LAlfabeto[c % 62];
  return NewGuid() + LSeparador + NewGuid();
}

} // namespace vc
