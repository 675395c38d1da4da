#pragma once
// Reader of the process file that older versions kept ("KVRIntegradorBI.prc"): a JSON
// document in the object-marshalling form, where every object is {"type", "id", "fields"}
// and {"ref": id} stands for an object already written. The reader is a pure function of
// the text: it touches no file and no database.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uException.h"
#include "engine/ubProcesso.h"

namespace vc {

// A document that is JSON but not a list of processes, or holds a value of the wrong form.
class EArquivoProcessosLegado : public Exception {
public:
  using Exception::Exception;
};

using TProcessoLegadoList = std::vector<std::unique_ptr<TProcesso>>;

// The processes of the document, in file order; a null entry of the file (a list slot without
// an object) is a nullptr here, and so is a null action. std::nullopt: the text is not JSON.
// Accepted forms:
// - the list: the marshaller's list object (items in "FItems", "Items" or "FListHelper") or a
//   plain JSON array; the same for a process's FAcoes;
// - an object: {"type", "id", "fields": {...}}, {"ref": id}, or a plain object of fields;
//   field names with or without the leading F, without regard to case;
// - enumerations: the enumerator's name (without regard to case) or its ordinal;
// - Booleans: true/false (also 0/1 and "True"/"False");
// - integers: JSON numbers or decimal text.
// Text that is not valid UTF-8 is read with U+FFFD in place of each bad byte.
std::optional<TProcessoLegadoList> LerArquivoProcessosLegado(std::string_view ATexto);

// Drops the empty entries of the list and the empty actions of every process, and numbers
// the remaining actions' Order 0, 1, 2, ... in list order.
void LimparListaProcessos(TProcessoLegadoList& ALista);

} // namespace vc
