#pragma once
// PostgreSQL's binary wire format for the types the layer reads in binary: the type
// identifiers, and the text each value has in PostgreSQL's own text form (DateStyle ISO).
// Pure functions; no libpq needed.

#include <cstdint>
#include <string>
#include <string_view>

namespace vc {

namespace pgoid {
constexpr std::uint32_t Bool = 16, Bytea = 17, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23,
                        Text = 25, Oid = 26, Json = 114, Float4 = 700, Float8 = 701, Bpchar = 1042,
                        Varchar = 1043, Date = 1082, Time = 1083, Timestamp = 1114, Numeric = 1700,
                        Uuid = 2950;
}

// Types whose binary form the layer decodes (results of other types come as text).
bool PgBinaryReadable(std::uint32_t AOid);
// Types whose binary form is their text (text, varchar, bpchar, name, json).
bool PgBinaryIsText(std::uint32_t AOid);
// Appends the text form of the binary value ARaw of type AOid to AOut.
void PgBinaryToText(std::uint32_t AOid, std::string_view ARaw, std::string& AOut);

} // namespace vc
