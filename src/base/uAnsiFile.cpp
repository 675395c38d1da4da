#include "base/uAnsiFile.h"

#include <cstdint>
#include <cstring>

#include "base/uAnsi.h"
#include "base/uAtomicFile.h"
#include "base/uEscritaAntecipada.h"

namespace vc {

namespace {

// End of the run of ASCII bytes starting at AInicio.
size_t FimAscii(const unsigned char* p, size_t AInicio, size_t n) {
  size_t i = AInicio;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80)
    ++i;
  return i;
}

} // namespace

constexpr size_t Limite = 1 << 20;

TAnsiFileWriter::TAnsiFileWriter(std::string AFileName)
    : FArquivo(std::make_unique<TAtomicFile>(std::move(AFileName))),
      FAntecipada(std::make_unique<TEscritaAntecipada>(FArquivo->Descritor())) {
  FBuffer.reserve(Limite + 4096);
}

void TAnsiFileWriter::Gravar(const char* ADados, size_t ATamanho) {
  FArquivo->Write(ADados, ATamanho);
  FAntecipada->Escrito(ATamanho);
}

TAnsiFileWriter::~TAnsiFileWriter() = default;

void TAnsiFileWriter::Write(std::string_view AUtf8) {
  // ASCII runs go out as they are; only the runs of other bytes (whole UTF-8 sequences,
  // since no sequence holds an ASCII byte) are converted, through the buffer.
  const auto* p = reinterpret_cast<const unsigned char*>(AUtf8.data());
  const size_t n = AUtf8.size();
  size_t i = 0;
  while (i < n) {
    const size_t fimAscii = FimAscii(p, i, n);
    if (fimAscii - i >= Limite / 4) {
      Gravar(FBuffer.data(), FBuffer.size());
      FBuffer.clear();
      Gravar(AUtf8.data() + i, fimAscii - i);
    } else {
      FBuffer.append(AUtf8.data() + i, fimAscii - i);
    }
    i = fimAscii;
    size_t fimOutros = i;
    while (fimOutros < n && p[fimOutros] >= 0x80)
      ++fimOutros;
    if (fimOutros > i) FBuffer += Utf8ToAnsi(AUtf8.substr(i, fimOutros - i));
    i = fimOutros;
    if (FBuffer.size() >= Limite) {
      Gravar(FBuffer.data(), FBuffer.size());
      FBuffer.clear();
    }
  }
}

void TAnsiFileWriter::Commit() {
  Gravar(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
  FArquivo->Commit();
}

void SaveAnsiFile(const std::string& AFileName, std::string_view AUtf8) {
  TAnsiFileWriter arquivo(AFileName);
  arquivo.Write(AUtf8);
  arquivo.Commit();
}

} // namespace vc
