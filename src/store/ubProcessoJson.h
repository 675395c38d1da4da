#pragma once
// A process as a JSON file of ours ("formato": "varentim-connect/processo", "versao": 1):
// the process's fields and each action's kind and fields by name, connections and e-mail
// accounts by their names, secrets left out. Keys keep a fixed order and the text is
// indented, so that a file diffs well. docs/processo-json.md describes the format.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/uException.h"

namespace vc {

class TProcesso;
class TSession;

class EProcessoJson : public Exception {
public:
  using Exception::Exception;
};

// The names and identities of the configuration a file is written from or read into.
struct TNomesConfiguracao {
  // Name of the connection / e-mail account with that identity; nullopt when none.
  std::function<std::optional<std::string>(std::int64_t)> NomeConexao, NomeEmail;
  // Identity of the connection / e-mail account with that name; nullopt when none.
  std::function<std::optional<std::int64_t>(const std::string&)> IdConexao, IdEmail;
  // Whether a process of that name exists already.
  std::function<bool(const std::string&)> ProcessoExiste;
};

// The file's text (UTF-8).
std::string ExportarProcessoJson(const TProcesso& AProcesso, const TNomesConfiguracao& ANomes);
// Reads and checks the whole text, resolves the names and gives the process a free name
// (" (2)", " (3)", ... after a taken one). Raises EProcessoJson naming the field and the
// action's position at the first fault. Saves nothing.
std::unique_ptr<TProcesso> LerProcessoJson(std::string_view ATexto,
                                           const TNomesConfiguracao& ANomes);

// The session's names and identities.
TNomesConfiguracao NomesDaSessao(const TSession& ASessao);
std::string ExportarProcesso(const TSession& ASessao, const TProcesso& AProcesso);
// Reads the text and saves the process with its actions in one transaction; returns the
// new process's identity. Nothing is saved when the text is refused.
std::int64_t ImportarProcesso(TSession& ASessao, std::string_view ATexto);

} // namespace vc
