#pragma once
// How deep a JSON text nests, found without parsing it: a text from the network that nests
// deeper than any sane answer is refused before a parser (and later the recursive writers
// of the parsed value) walk it.

#include <cstddef>
#include <string_view>

namespace vc {

// The nesting depth of JSON answers read from the network ([ and { count one each).
constexpr std::size_t KProfundidadeMaximaJson = 256;

// True when ATexto opens more than ALimite arrays and objects inside one another (brackets
// inside strings do not count). Stops reading at the first level over the limit.
bool JsonExcedeProfundidade(std::string_view ATexto,
                            std::size_t ALimite = KProfundidadeMaximaJson) noexcept;

} // namespace vc
