/*
 * Implements what every PostgreSQL result shares. LerColunas fills the column list and, for each
 * column, the type tag in FBinaryType. The typed readers, Text and Blob all work from that tag,
 * and the bytes themselves come from each derived class's Raw.
 */
#include "db/postgres/uDbPgResultado.h"

#include "db/postgres/uDbPgBinary.h"
#include "db/postgres/uDbPgDecode.h"

namespace vc {

namespace {

// Any other character counts as 0, so malformed hex never raises.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

} // namespace

void TPgResultadoBase::LerColunas(const PGresult* AResult, bool ABinario) {
  const int n = PQnfields(AResult);
  FColumns.reserve(static_cast<size_t>(n));
  FBinaryType.reserve(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    TDbColumnInfo info;
    info.Name = PQfname(AResult, c);
    const Oid tipo = PQftype(AResult, c);
    info.Kind = PgKindOfType(tipo, PQfmod(AResult, c), info.Precision, info.Scale);
    FColumns.push_back(std::move(info));
    const bool binario = ABinario || PQfformat(AResult, c) == 1;
    // Types whose binary form is text get 0 as well, and are then read as text.
    FBinaryType.push_back(binario && !PgBinaryIsText(tipo) ? tipo : 0);
  }
}

TDbValue::TTextoBruto TPgResultadoBase::RawTextConverter() const { return &PgBinaryToText; }

bool TPgResultadoBase::DecodificarInteiro(size_t ACol, std::string_view ARaw,
                                          std::int64_t& AValor) const {
  return PgBinarioInteiro(FBinaryType[ACol], ARaw, AValor);
}

bool TPgResultadoBase::DecodificarDouble(size_t ACol, std::string_view ARaw, double& AValor) const {
  return PgBinarioDouble(FBinaryType[ACol], ARaw, AValor);
}

bool TPgResultadoBase::DecodificarDecimal(size_t ACol, std::string_view ARaw,
                                          std::string& ATexto) const {
  return PgBinarioNumeric(FBinaryType[ACol], ARaw, ATexto);
}

bool TPgResultadoBase::DecodificarCarimbo(size_t ACol, std::string_view ARaw,
                                          TCarimbo& AValor) const {
  return PgBinarioCarimbo(FBinaryType[ACol], ARaw, AValor);
}

std::string_view TPgResultadoBase::Text(size_t ARow, size_t ACol) const {
  if (FBinaryType[ACol] == 0) return Raw(ARow, ACol);
  // FScratch is reused, so the view returned stays valid only until the next Text call on this
  // result.
  FScratch.clear();
  PgBinaryToText(FBinaryType[ACol], Raw(ARow, ACol), FScratch);
  return FScratch;
}

std::string TPgResultadoBase::Blob(size_t ARow, size_t ACol) const {
  std::string_view t = Raw(ARow, ACol);
  // Binary bytea and other kinds come back as their raw bytes. Only text bytea that starts with
  // "\x" is decoded, two hex digits per byte: "\x4a6b" gives two bytes, and an odd last digit is
  // dropped.
  if (FColumns[ACol].Kind != TFieldKind::fkBlob || FBinaryType[ACol] != 0) return std::string(t);
  if (t.size() < 2 || t[0] != '\\' || t[1] != 'x') return std::string(t);
  std::string r;
  r.reserve((t.size() - 2) / 2);
  for (size_t i = 2; i + 1 < t.size(); i += 2)
    r += static_cast<char>(HexValue(t[i]) * 16 + HexValue(t[i + 1]));
  return r;
}

} // namespace vc
