#include "store/uJsonDictionary.h"

#include <nlohmann/json.hpp>

namespace vc {

std::string DictionaryToJson(const TJsonDictionary& ADicionario) {
  nlohmann::ordered_json LArray = nlohmann::ordered_json::array();
  for (const auto& [k, v] : ADicionario) {
    nlohmann::ordered_json LItem;
    LItem["Key"] = k;
    LItem["Value"] = v;
    LArray.push_back(std::move(LItem));
  }
  return LArray.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TJsonDictionary DictionaryFromJson(std::string_view AJson) {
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
    const auto& LValor = LItem.contains("Value") ? LItem["Value"] : nlohmann::json();
    LDicionario[LItem["Key"].get<std::string>()] =
        LValor.is_string() ? LValor.get<std::string>() : (LValor.is_null() ? "" : LValor.dump());
  }
  return LDicionario;
}

} // namespace vc
