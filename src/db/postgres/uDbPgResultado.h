#pragma once
// What the PostgreSQL layer's results share: columns taken from a result or from a
// statement's description, values in binary read through the typed readers, bytea in hex.
// Each result says where a row's value lies (Raw).

#include "db/postgres/uDbPostgres.h"

namespace vc {

class TPgResultadoBase : public TDbResult {
public:
  std::uint32_t RawType(size_t ACol) const override { return FBinaryType[ACol]; }
  TDbValue::TTextoBruto RawTextConverter() const override;
  bool DecodificarInteiro(size_t ACol, std::string_view ARaw, std::int64_t& AValor) const override;
  bool DecodificarDouble(size_t ACol, std::string_view ARaw, double& AValor) const override;
  bool DecodificarDecimal(size_t ACol, std::string_view ARaw, std::string& ATexto) const override;
  bool DecodificarCarimbo(size_t ACol, std::string_view ARaw, TCarimbo& AValor) const override;
  // Binary values are turned into PostgreSQL's text form on reading.
  std::string_view Text(size_t ARow, size_t ACol) const override;
  // bytea: the bytes themselves in binary, "\x" and two hex digits per byte in text.
  std::string Blob(size_t ARow, size_t ACol) const override;

protected:
  // The columns of AResult (rows or a description); ABinario: every value comes in binary
  // (a description does not say), else each column's format is the result's.
  void LerColunas(const PGresult* AResult, bool ABinario);

  std::vector<Oid> FBinaryType; // per column: its type when read in binary, else 0
  mutable std::string FScratch;
};

} // namespace vc
