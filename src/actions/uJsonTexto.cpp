#include "actions/uJsonTexto.h"

#include <charconv>

#include "base/uJsonProfundidade.h"
#include "base/uUtf8.h"
#include "base/ubIntegrador.h"

namespace vc {

std::string TextoRespostaUtf8(std::string ABody, const std::string& APeer) {
  if (Utf8Valido(ABody)) return ABody;
  size_t invalidos = 0;
  std::string texto = Utf8Substituido(ABody, invalidos);
  LogWarn(Format("Resposta de %s não é UTF-8 válido: %zu bytes trocados por U+FFFD.", APeer.c_str(),
                 invalidos));
  return texto;
}

nlohmann::ordered_json ParseJsonResposta(std::string_view ATexto, const std::string& APeer) {
  if (JsonExcedeProfundidade(ATexto))
    throw Exception(Format("Resposta de %s recusada: JSON aninhado em mais de %zu níveis.",
                           APeer.c_str(), KProfundidadeMaximaJson));
  return nlohmann::ordered_json::parse(ATexto, nullptr, false);
}

const nlohmann::ordered_json* JsonPathLookup(const nlohmann::ordered_json& ARaiz,
                                             std::string_view APath) {
  const nlohmann::ordered_json* atual = &ARaiz;
  size_t i = 0;
  bool inicio = true;
  while (i < APath.size()) {
    if (APath[i] == '[') {
      const size_t fim = APath.find(']', i);
      if (fim == std::string_view::npos || !atual->is_array()) return nullptr;
      size_t indice = 0;
      const char* a = APath.data() + i + 1;
      const char* b = APath.data() + fim;
      auto [resto, erro] = std::from_chars(a, b, indice);
      if (a == b || erro != std::errc() || resto != b || indice >= atual->size()) return nullptr;
      atual = &(*atual)[indice];
      i = fim + 1;
    } else {
      if (!inicio) {
        if (APath[i] != '.' || i + 1 == APath.size()) return nullptr;
        ++i;
      }
      const size_t fim = APath.find_first_of(".[", i);
      const std::string nome(
          APath.substr(i, fim == std::string_view::npos ? std::string_view::npos : fim - i));
      if (nome.empty() || !atual->is_object()) return nullptr;
      auto it = atual->find(nome);
      if (it == atual->end()) return nullptr;
      atual = &*it;
      i = fim == std::string_view::npos ? APath.size() : fim;
    }
    inicio = false;
  }
  return APath.empty() ? nullptr : atual;
}

std::string DequotedText(std::string_view ATexto) {
  if (ATexto.size() < 2 || ATexto.front() != '"' || ATexto.back() != '"')
    return std::string(ATexto);
  const std::string_view dentro = ATexto.substr(1, ATexto.size() - 2);
  std::string r;
  r.reserve(dentro.size());
  for (size_t i = 0; i < dentro.size(); ++i) {
    if (dentro[i] == '"') {
      if (++i < dentro.size()) r += dentro[i];
      continue;
    }
    r += dentro[i];
  }
  return r;
}

} // namespace vc
