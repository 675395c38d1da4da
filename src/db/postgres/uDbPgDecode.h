#pragma once
// Values of a PostgreSQL result read in binary (the layer's raw form, tagged with the
// type's identifier), decoded to typed values without going through their text form: the
// PostgreSQL result's typed readers (TDbResult::Decodificar*). Each function answers false
// for a value it leaves to the general conversions (infinities, dates outside the years 1
// to 9999, NaN, other types).

#include <cstdint>
#include <string>
#include <string_view>

#include "db/uDbDriver.h"

namespace vc {

// The signed integer of ABytes bytes at p, in PostgreSQL's wire order (big-endian).
// Inline: the COPY reader calls it for every field.
inline std::int64_t PgGrandeComSinal(const char* p, int ABytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < ABytes; ++i)
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  if (ABytes < 8 && (v >> (ABytes * 8 - 1)) != 0) v |= ~std::uint64_t{0} << (ABytes * 8);
  return static_cast<std::int64_t>(v);
}

// int2, int4, int8.
bool PgBinarioInteiro(std::uint32_t ATipo, std::string_view ARaw, std::int64_t& AValor);
// float8.
bool PgBinarioDouble(std::uint32_t ATipo, std::string_view ARaw, double& AValor);
// numeric: its decimal text ("-12.3400"), as PostgreSQL writes it, into ATexto.
bool PgBinarioNumeric(std::uint32_t ATipo, std::string_view ARaw, std::string& ATexto);
// date (the time parts 0) and timestamp.
bool PgBinarioCarimbo(std::uint32_t ATipo, std::string_view ARaw, TCarimbo& AValor);

} // namespace vc
