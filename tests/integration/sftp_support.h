#pragma once
// What the SFTP tests share: the test sshd's settings, a folder to work in, the server's log.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace vc::test {

inline std::string Ssh(const std::string& AKey) { return ServiceValue("SSH_" + AKey); }
inline int SshPort(const std::string& AKey = "PORT") { return std::stoi(Ssh(AKey)); }

// A remote file name no other test uses, and its path on the server's disk.
inline std::string NomeRemoto(const std::string& APrefixo) {
  static std::mt19937_64 gerador{std::random_device{}()};
  return APrefixo + "-" + std::to_string(::getpid()) + "-" + std::to_string(gerador() % 1000000000);
}
inline std::string NoServidor(const std::string& ANome) { return Ssh("HOME") + "/" + ANome; }

// Bytes a deterministic generator makes (no repeating pattern a wrong offset could hide).
inline std::string BytesDeTeste(size_t ATamanho, std::uint32_t ASemente = 7) {
  std::string r(ATamanho, '\0');
  std::uint32_t x = ASemente;
  for (auto& c : r) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return r;
}

// The current folder moved to a fresh temporary one for the life of the object.
class TPastaAtual {
public:
  TPastaAtual() : FAnterior(std::filesystem::current_path()) {
    std::filesystem::current_path(FDir.Path());
  }
  ~TPastaAtual() { std::filesystem::current_path(FAnterior); }
  std::string operator/(const std::string& ANome) const { return FDir / ANome; }

private:
  TTempDir FDir;
  std::filesystem::path FAnterior;
};

// What the sshd writes to its log from now on.
class TSshdLog {
public:
  TSshdLog() : FInicio(Tamanho()) {}
  std::string Novo() const {
    std::ifstream in(Ssh("LOG"), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(FInicio));
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Novo() once it holds ATexto (the server writes some lines after the client is gone),
  // or after a few seconds without it.
  std::string EsperarPor(const std::string& ATexto) const {
    return EsperarAte([&](const std::string& ATextoNovo) {
      return ATextoNovo.find(ATexto) != std::string::npos;
    });
  }
  // Novo() once ACondicao holds for it (other tests log to the same file meanwhile), or
  // after about ten seconds without it.
  template <typename TCondicao> std::string EsperarAte(TCondicao ACondicao) const {
    std::string texto = Novo();
    for (int i = 0; i < 200 && !ACondicao(texto); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      texto = Novo();
    }
    return texto;
  }

private:
  static std::uintmax_t Tamanho() {
    std::error_code ec;
    auto n = std::filesystem::file_size(Ssh("LOG"), ec);
    return ec ? 0 : n;
  }
  std::uintmax_t FInicio;
};

} // namespace vc::test
