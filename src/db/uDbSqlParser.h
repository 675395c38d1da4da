#pragma once
// Named parameters (":NAME") in SQL text: found once, then rendered in each back end's
// placeholder form.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vc {

// One occurrence of a parameter: the text [Begin, End) holds ":NAME".
struct TDbParamRef {
  size_t Begin = 0;
  size_t End = 0;
  size_t Index = 0; // into TDbParsedSql::Names
};

struct TDbParsedSql {
  std::string Sql;
  std::vector<std::string> Names; // distinct names, in order of first appearance
  std::vector<TDbParamRef> Refs;  // every occurrence, in text order
};

// Finds the parameters of ASql. Not parameters: text in '...', E'...' (backslash
// escapes), "...", $tag$...$tag$, -- and /* */ comments (nested), and "::" casts.
// A name starts with a letter, "_" or a non-ASCII byte and goes on with those and digits.
// Names that differ only in letter case are one parameter.
TDbParsedSql ParseSql(std::string ASql);

// The SQL with every occurrence replaced by APlaceholder(parameter index, occurrence
// number counted from 0 over the whole text).
std::string
RenderSql(const TDbParsedSql& AParsed,
          const std::function<std::string(size_t AIndice, size_t AOcorrencia)>& APlaceholder);

// For a plain one-row "INSERT ... VALUES (...)" (nothing after the row, such as ON
// CONFLICT or RETURNING, and every parameter inside the row): the text range
// [ABegin, AEnd) of the row's parentheses. False for anything else.
bool FindInsertValuesRow(const TDbParsedSql& AParsed, size_t& ABegin, size_t& AEnd);

// True when a ";" outside quotes and comments is followed by another statement.
bool HasSeveralStatements(const TDbParsedSql& AParsed);

// APrefix followed by the number ("$3", "?3").
std::string NumberedPlaceholder(char APrefix, size_t ANumero);

// Names compared without regard to ASCII letter case.
bool SameName(std::string_view A, std::string_view B);

// ANome as one quoted identifier, by the rule PostgreSQL and SQLite share: in double quotes,
// a double quote inside written twice. The name is taken as it is (no case folding), so a
// name read from a catalogue finds its object whatever it holds.
std::string IdentificadorSql(std::string_view ANome);

} // namespace vc
