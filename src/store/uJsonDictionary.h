#pragma once
// Name/value dictionaries stored as a JSON array of {"Key": name, "Value": value} objects.

#include <map>
#include <string>
#include <string_view>

#include "base/uException.h"

namespace vc {

class EJsonDictionary : public Exception {
public:
  using Exception::Exception;
};

using TJsonDictionary = std::map<std::string, std::string>;

std::string DictionaryToJson(const TJsonDictionary& ADicionario);
// Raises EJsonDictionary when the text is not such an array.
TJsonDictionary DictionaryFromJson(std::string_view AJson);

} // namespace vc
