#include "base/uAnsiFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/uAnsi.h"
#include "base/uException.h"

namespace vc {

namespace {

class TArquivo {
public:
  explicit TArquivo(const std::string& ANome) : FNome(ANome) {
    FDescritor = ::open(ANome.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FDescritor < 0) Falha("criar");
  }
  ~TArquivo() {
    if (FDescritor >= 0) ::close(FDescritor);
  }
  TArquivo(const TArquivo&) = delete;
  TArquivo& operator=(const TArquivo&) = delete;

  void Escrever(const char* ADados, size_t ATamanho) {
    while (ATamanho > 0) {
      const ssize_t n = ::write(FDescritor, ADados, ATamanho);
      if (n < 0) {
        if (errno == EINTR) continue;
        Falha("gravar");
      }
      ADados += n;
      ATamanho -= static_cast<size_t>(n);
    }
  }
  void Fechar() {
    const int d = FDescritor;
    FDescritor = -1;
    if (::close(d) != 0) Falha("gravar");
  }

private:
  [[noreturn]] void Falha(const char* AOperacao) {
    const int erro = errno;
    throw Exception(Format("Não foi possível %s o arquivo \"%s\": %s.", AOperacao, FNome.c_str(),
                           std::strerror(erro)));
  }
  std::string FNome;
  int FDescritor = -1;
};

// End of the run of ASCII bytes starting at AInicio.
size_t FimAscii(const unsigned char* p, size_t AInicio, size_t n) {
  size_t i = AInicio;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

} // namespace

void SaveAnsiFile(const std::string& AFileName, std::string_view AUtf8) {
  TArquivo arquivo(AFileName);
  // ASCII runs go out as they are; only the runs of other bytes (whole UTF-8 sequences,
  // since no sequence holds an ASCII byte) are converted, through a buffer.
  constexpr size_t Limite = 1 << 20;
  std::string buffer;
  buffer.reserve(Limite + 4096);
  const auto* p = reinterpret_cast<const unsigned char*>(AUtf8.data());
  const size_t n = AUtf8.size();
  size_t i = 0;
  while (i < n) {
    const size_t fimAscii = FimAscii(p, i, n);
    if (fimAscii - i >= Limite / 4) {
      arquivo.Escrever(buffer.data(), buffer.size());
      buffer.clear();
      arquivo.Escrever(AUtf8.data() + i, fimAscii - i);
    } else {
      buffer.append(AUtf8.data() + i, fimAscii - i);
    }
    i = fimAscii;
    size_t fimOutros = i;
    while (fimOutros < n && p[fimOutros] >= 0x80) ++fimOutros;
    if (fimOutros > i) buffer += Utf8ToAnsi(AUtf8.substr(i, fimOutros - i));
    i = fimOutros;
    if (buffer.size() >= Limite) {
      arquivo.Escrever(buffer.data(), buffer.size());
      buffer.clear();
    }
  }
  arquivo.Escrever(buffer.data(), buffer.size());
  arquivo.Fechar();
}

} // namespace vc
