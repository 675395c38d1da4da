/*
 * Reads an HTTP answer's body as JSON without raising, then takes either the top-level members as
 * dequoted name/value texts or one scalar at a dotted path. Malformed or overly nested text
 * becomes a discarded value from LerJsonResposta, which gives no variables and an empty token. Two
 * more helpers work on the raw text: one repairs invalid UTF-8 and logs a warning, the other
 * refuses deep nesting with an error naming the server.
 */
#include "actions/uJsonTexto.h"

#include <charconv>

#include "base/uException.h"
#include "base/uJsonProfundidade.h"
#include "base/uMascara.h"
#include "base/uUtf8.h"
#include "base/ubIntegrador.h"

namespace vc {

// Walks the path one segment at a time. The first name needs no dot, each later name must follow a
// '.', and a bracket must hold only decimal digits below the array's size. For "itens[0].id",
// "itens" ends at '[', "[0]" takes element 0, and ".id" skips the dot before looking up "id". The
// paths "a..b", "a.", ".a", "[x]", "[]" and "" all give nullptr.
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
      // The quote is skipped and the next character copied even when it is a quote, so the inner
      // text a""b becomes a"b; a quote ending the inner text is dropped.
      if (++i < dentro.size()) r += dentro[i];
      continue;
    }
    r += dentro[i];
  }
  return r;
}

namespace {
struct TProfundaDemais {};
} // namespace

nlohmann::ordered_json LerJsonResposta(std::string_view ABody) {
  try {
    return nlohmann::ordered_json::parse(
        ABody,
        [](int AProfundidade, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
          // Throwing from the callback aborts the parse; the catch below turns it into the same
          // discarded value as a syntax error.
          if (AProfundidade > KProfundidadeJsonResposta) throw TProfundaDemais{};
          return true;
        });
  } catch (const nlohmann::ordered_json::exception&) {
  } catch (const TProfundaDemais&) {
  }
  return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
}

std::vector<std::pair<std::string, std::string>> VariaveisDaResposta(std::string_view ABody) {
  std::vector<std::pair<std::string, std::string>> r;
  const auto json = LerJsonResposta(ABody);
  if (json.is_discarded() || !json.is_object()) return r;
  for (const auto& [nome, valor] : json.items())
    r.emplace_back(DequotedText(nlohmann::ordered_json(nome).dump()), DequotedText(valor.dump()));
  return r;
}

std::string TokenDaResposta(std::string_view ABody, const std::string& APath) {
  const auto json = LerJsonResposta(ABody);
  if (json.is_discarded()) return {};
  const nlohmann::ordered_json* valor = JsonPathLookup(json, APath);
  // Only a scalar is a token: a string gives its content, 42 gives "42", true gives "true".
  if (valor && !valor->is_object() && !valor->is_array() && !valor->is_null())
    return valor->is_string() ? valor->get<std::string>() : valor->dump();
  std::string resumo;
  if (json.is_object()) {
    resumo = "com as chaves [";
    bool primeira = true;
    for (const auto& [nome, v] : json.items()) {
      if (!primeira) resumo += ", ";
      resumo += nome;
      primeira = false;
      // Stops once past KTamanhoTextoResposta, so a huge object cannot build a huge message; only
      // names, never values, go in.
      if (resumo.size() > KTamanhoTextoResposta) break;
    }
    resumo = TextoSeguroResposta(resumo) + "]";
  } else {
    resumo = json.is_array() ? "(uma lista)" : "(um valor simples)";
  }
  throw Exception(
      Format("Variavel não encontrada %s no json de retorno %s.", APath.c_str(), resumo.c_str()));
}

std::string TextoRespostaUtf8(std::string ABody, const std::string& APeer) {
  if (Utf8Valido(ABody)) return ABody;
  size_t invalidos = 0;
  std::string texto = Utf8Substituido(ABody, invalidos);
  LogWarn(Format("Resposta de %s não é UTF-8 válido: %zu bytes trocados por U+FFFD.", APeer.c_str(),
                 invalidos));
  return texto;
}

void RecusarJsonFundo(std::string_view ATexto, const std::string& APeer) {
  if (JsonExcedeProfundidade(ATexto))
    throw Exception(Format("Resposta de %s recusada: JSON aninhado em mais de %zu níveis.",
                           APeer.c_str(), KProfundidadeMaximaJson));
}

} // namespace vc
