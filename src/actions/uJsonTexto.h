#pragma once
// JSON helpers of the HTTP actions: the answer read as JSON, path lookup
// ("data.items[0].token"), the dequoting of JSON texts into variable values, and what the
// two actions take from an answer.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vc {

// The value at APath: member names separated by ".", array elements as "[index]"
// ("access_token", "data.token", "itens[0].id", "[1]"). nullptr when the path does not
// lead anywhere or is malformed.
const nlohmann::ordered_json* JsonPathLookup(const nlohmann::ordered_json& ARaiz,
                                             std::string_view APath);

// A text of at least two characters that begins and ends with a double quote loses
// them; inside, each double quote is dropped and the character after it copied as it is
// (a doubled quote becomes one). Any other text is returned unchanged.
std::string DequotedText(std::string_view ATexto);

// Members nested deeper than this make an answer "not JSON" (a hostile peer's thousands of
// brackets must not exhaust the stack of the code that writes values back as text).
inline constexpr int KProfundidadeJsonResposta = 512;

// An answer's body parsed as JSON, never raising: malformed text, or text nested deeper
// than KProfundidadeJsonResposta, gives a discarded value (is_discarded()).
nlohmann::ordered_json LerJsonResposta(std::string_view ABody);

// The variables the HTTP request action sets from a JSON object answer, in document order:
// each member's name and value as JSON text, dequoted. Empty for anything else.
std::vector<std::pair<std::string, std::string>> VariaveisDaResposta(std::string_view ABody);

// The bearer action's token: the text at APath of a JSON answer (a string gives its
// content, a number or boolean its JSON text); empty when the answer is not JSON. A path
// that is missing or leads to an object, array or null raises "Variavel não encontrada %s no
// json de retorno %s." naming the path and only the answer's top-level keys, never its
// values (which hold the tokens).
std::string TokenDaResposta(std::string_view ABody, const std::string& APath);

// The body of APeer's answer as program text: UTF-8, whatever charset the server declared;
// invalid bytes become U+FFFD and a warning naming the server goes to the log.
std::string TextoRespostaUtf8(std::string ABody, const std::string& APeer);

// Raises an error naming APeer when the answer nests deeper than KProfundidadeMaximaJson
// (a hostile server's thousands of brackets get a clear error, not a silent "not JSON").
void RecusarJsonFundo(std::string_view ATexto, const std::string& APeer);

} // namespace vc
