/*
 * Writes a string map as a JSON array of Key/Value objects and reads it back. Reading first tries
 * TLeituraDireta, a hand-written scanner for exactly the simple form the writer produces. Only
 * when that scanner refuses does the text go through nlohmann::json. That parser also accepts
 * escapes, non-ASCII and non-string values, or raises EJsonDictionary.
 */
#include "store/uJsonDictionary.h"

#include <nlohmann/json.hpp>

namespace vc {

std::string DictionaryToJson(const TJsonDictionary& ADicionario) {
  // ordered_json keeps "Key" ahead of "Value" in each object, and std::map iteration sorts entries
  // by key. For example, entries b=2 and a=1 become
  // [{"Key":"a","Value":"1"},{"Key":"b","Value":"2"}].
  nlohmann::ordered_json LArray = nlohmann::ordered_json::array();
  for (const auto& [k, v] : ADicionario) {
    nlohmann::ordered_json LItem;
    LItem["Key"] = k;
    LItem["Value"] = v;
    LArray.push_back(std::move(LItem));
  }
  // Compact output (indent -1). The replace handler substitutes invalid UTF-8 instead of throwing.
  return LArray.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The form DictionaryToJson writes, read without building a JSON tree: an array of objects
// whose members are "Key" and "Value" (each at most once, "Key" present) with strings of
// printable ASCII without escapes. Anything else is left to the general reading, which
// gives the same dictionary or the error.
class TLeituraDireta {
public:
  explicit TLeituraDireta(std::string_view AJson)
      : FAtual(AJson.data()), FFim(AJson.data() + AJson.size()) {}

  // Accepts either "[]" or items separated by commas. A trailing comma, or anything but whitespace
  // after "]", fails and sends the text to the general reader.
  bool Ler(TJsonDictionary& ADicionario) {
    if (!Sinal('[')) return false;
    if (!Sinal(']')) {
      do {
        if (!Item(ADicionario)) return false;
      } while (Sinal(','));
      if (!Sinal(']')) return false;
    }
    Espacos();
    return FAtual == FFim;
  }

private:
  void Espacos() {
    while (FAtual < FFim &&
           (*FAtual == ' ' || *FAtual == '\t' || *FAtual == '\n' || *FAtual == '\r'))
      ++FAtual;
  }
  bool Sinal(char ASinal) {
    Espacos();
    if (FAtual == FFim || *FAtual != ASinal) return false;
    ++FAtual;
    return true;
  }
  bool Texto(std::string_view& ATexto) {
    if (!Sinal('"')) return false;
    const char* LInicio = FAtual;
    for (; FAtual < FFim && *FAtual != '"'; ++FAtual) {
      const auto c = static_cast<unsigned char>(*FAtual);
      // Control characters, bytes at or above 0x80 and any backslash refuse the fast path, so
      // every escaped or multibyte string is decoded by nlohmann instead.
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    // Reaching the end before the closing quote means an unterminated string.
    if (FAtual == FFim) return false;
    ATexto = std::string_view(LInicio, static_cast<size_t>(FAtual - LInicio));
    ++FAtual;
    return true;
  }
  bool Item(TJsonDictionary& ADicionario) {
    if (!Sinal('{')) return false;
    std::string_view LChave, LValor;
    bool LTemChave = false, LTemValor = false;
    do {
      std::string_view LNome, LTexto;
      if (!Texto(LNome) || !Sinal(':') || !Texto(LTexto)) return false;
      if (LNome == "Key" && !LTemChave) {
        LChave = LTexto;
        LTemChave = true;
      } else if (LNome == "Value" && !LTemValor) {
        LValor = LTexto;
        LTemValor = true;
      } else {
        return false;
      }
    } while (Sinal(','));
    if (!Sinal('}') || !LTemChave) return false;
    // A missing "Value" leaves an empty view, so the key maps to "". A key repeated in a later
    // item overwrites the earlier value.
    ADicionario[std::string(LChave)] = std::string(LValor);
    return true;
  }

  const char* FAtual;
  const char* FFim;
};

} // namespace

TJsonDictionary DictionaryFromJson(std::string_view AJson) {
  // The partial result of a refused fast read is discarded along with LDireto.
  if (TJsonDictionary LDireto; TLeituraDireta(AJson).Ler(LDireto)) return LDireto;
  nlohmann::json LJson;
  try {
    LJson = nlohmann::json::parse(AJson);
  } catch (const nlohmann::json::exception& e) {
    throw EJsonDictionary(e.what());
  }
  if (!LJson.is_array()) throw EJsonDictionary("The input value is not a valid Array");
  TJsonDictionary LDicionario;
  for (const auto& LItem : LJson) {
    if (!LItem.is_object() || !LItem.contains("Key") || !LItem["Key"].is_string())
      throw EJsonDictionary("The input value is not a valid Object");
    // Values are converted as follows: a string stays as it is, null or absent gives "", and
    // anything else gives its JSON text, so 5 becomes "5" and true becomes "true".
    const auto& LValor = LItem.contains("Value") ? LItem["Value"] : nlohmann::json();
    LDicionario[LItem["Key"].get<std::string>()] =
        LValor.is_string() ? LValor.get<std::string>() : (LValor.is_null() ? "" : LValor.dump());
  }
  return LDicionario;
}

} // namespace vc
