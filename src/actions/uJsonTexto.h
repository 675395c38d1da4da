#pragma once
// JSON helpers of the HTTP actions: the answer read as text and as JSON (with the limits
// an answer from the network gets), path lookup ("data.items[0].token") and the dequoting
// of JSON texts into variable values.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vc {

// The body of APeer's answer as program text: UTF-8, whatever charset the server declared;
// invalid bytes become U+FFFD and a warning naming the server goes to the log.
std::string TextoRespostaUtf8(std::string ABody, const std::string& APeer);

// The answer parsed as JSON without raising on malformed input (the value is then
// discarded). An answer nesting deeper than KProfundidadeMaximaJson raises an error naming
// APeer instead.
nlohmann::ordered_json ParseJsonResposta(std::string_view ATexto, const std::string& APeer);

// The value at APath: member names separated by ".", array elements as "[index]"
// ("access_token", "data.token", "itens[0].id", "[1]"). nullptr when the path does not
// lead anywhere or is malformed.
const nlohmann::ordered_json* JsonPathLookup(const nlohmann::ordered_json& ARaiz,
                                             std::string_view APath);

// A text of at least two characters that begins and ends with a double quote loses
// them; inside, each double quote is dropped and the character after it copied as it is
// (a doubled quote becomes one). Any other text is returned unchanged.
std::string DequotedText(std::string_view ATexto);

} // namespace vc
