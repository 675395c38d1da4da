#pragma once
// The texts a select makes of its result: the CSV text that files, transmissions and
// e-mails receive, and the JSON text kept from one cell.

#include <memory>
#include <string>
#include <string_view>

namespace vc {

class TDbField;
class TDbQuery;

struct TCsvOpcoes {
  std::string Separador = ";"; // written unchanged, may be longer than one character
  bool SempreAspas = false;    // quote every text value, not only those holding a '"'
  bool Cabecalho = false;      // a first line with the column names
};

// Appends one CR LF terminated line per row, from the query's current row to its last
// (after the header line when asked). The cursor ends after the last row.
void AppendCsv(std::string& AOut, TDbQuery& AQuery, const TCsvOpcoes& AOpcoes);
std::string CsvTexto(TDbQuery& AQuery, const TCsvOpcoes& AOpcoes);

// The CSV of a query read in blocks (TDbQuery::OpenStream), a row at a time, into a text
// the caller takes and empties as it goes.
class TCsvLinhas {
public:
  TCsvLinhas(TDbQuery& AQuery, TCsvOpcoes AOpcoes);
  ~TCsvLinhas();
  TCsvLinhas(const TCsvLinhas&) = delete;
  TCsvLinhas& operator=(const TCsvLinhas&) = delete;
  void Cabecalho();               // the header line, when the options ask for one
  void Linha();                   // the query's current row
  std::string_view Texto() const; // what was written since the last Esvaziar
  void Esvaziar();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The text a JSON select keeps from a cell, by the column's kind.
std::string JsonTextoCampo(const TDbField& AField);

// Shortest general form with up to 15 significant digits, "." as decimal separator, no
// thousands separator, "E" notation where the general form needs it ("1.5", "1E20",
// "1E-5"); "NAN", "INF", "-INF".
void AppendFloatCsv(std::string& AOut, double AValor);
// A decimal text ("-0012.3400") in that same form, when it can be written without
// rounding; false when it has to go through a double.
bool AppendDecimalCsv(std::string& AOut, std::string_view ATexto);

} // namespace vc
