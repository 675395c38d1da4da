#pragma once
// The process's own fields as data, in the order of its JSON file. The process DAO (the
// PROCESS columns), the JSON form, the legacy process-file reader, the import of that file
// and the copy of a process (TProcesso::CopiarCampos) loop over this table; nothing else
// lists them.
//
// Adding a field to the process: give TProcesso its accessor pair and F field, add one line
// to CamposProcesso() in ubProcessoCampos.cpp and, when it is stored, its column in a new
// migration step (store).

#include <cstdint>
#include <vector>

#include "engine/ubCampos.h"

namespace vc {

class TProcesso;

struct TCampoProcesso : TCampo<TProcesso> {
  bool Chave;      // the row's identity: read with the row, handed out by the database
  bool NuloSeZero; // kept as NULL when 0; a new row keeps only a positive value
  // The first version of the JSON file that carries the field; 0 for one it never carries
  // (identities, which differ from store to store, and what is not stored).
  std::int64_t VersaoArquivo;
};

const std::vector<TCampoProcesso>& CamposProcesso();

} // namespace vc
