// The S3 error answer. Arbitrary bytes: bounded fields. Then a document built from the input
// (code and message escaped as XML text) reads back the same code and message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/uS3Client.h"
#include "base/uMascara.h"

namespace {
std::string Escapado(std::string_view s) {
  std::string r;
  for (char c : s) {
    switch (c) {
    case '<': r += "&lt;"; break;
    case '>': r += "&gt;"; break;
    case '&': r += "&amp;"; break;
    case '"': r += "&#34;"; break;
    case '\'': r += "&#x27;"; break;
    default: r += c;
    }
  }
  return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ATamanho) {
  const std::string_view entrada(reinterpret_cast<const char*>(AData), ATamanho);
  const vc::TErroS3 bruto = vc::LerErroS3(entrada);
  if (bruto.Codigo.size() > 128 || bruto.Mensagem.size() > vc::KTamanhoTextoResposta + 3)
    __builtin_trap();

  const std::size_t zero = entrada.find('\0');
  if (zero == std::string_view::npos) return 0;
  const std::string_view codigo = entrada.substr(0, zero), mensagem = entrada.substr(zero + 1);
  const std::string c = Escapado(codigo), m = Escapado(mensagem);
  const vc::TErroS3 lido = vc::LerErroS3("<?xml version=\"1.0\"?>\n<Error><Code>" + c +
                                         "</Code><Message>" + m + "</Message></Error>");
  if (c.size() <= 128 && lido.Codigo != codigo) __builtin_trap();
  if (m.size() <= 2 * vc::KTamanhoTextoResposta &&
      lido.Mensagem != vc::TextoSeguroResposta(mensagem))
    __builtin_trap();
  return 0;
}
