#pragma once
// Text that should be UTF-8 but comes from outside (an HTTP answer): invalid sequences
// become U+FFFD, as a UTF-8 decoder does, so the program's own text stays valid.

#include <cstddef>
#include <string>
#include <string_view>

namespace vc {

// Length of the valid UTF-8 sequence at the start of ATexto (1 to 4), 0 when it is not one.
std::size_t SequenciaUtf8(std::string_view ATexto) noexcept;
bool Utf8Valido(std::string_view ATexto) noexcept;
// ATexto with every invalid byte (each byte of a broken sequence) replaced by U+FFFD;
// AInvalidos receives how many were replaced.
std::string Utf8Substituido(std::string_view ATexto, std::size_t& AInvalidos);

} // namespace vc
