#pragma once
// Conversions between the back ends' text forms of values (ISO dates, "." decimals) and
// the program's types, and the default texts of column kinds.

#include "db/uDatabase.h"

#include <string>
#include <string_view>

namespace vc {

// Reads "yyyy-mm-dd", "hh:nn:ss[.f]" or "yyyy-mm-dd[ T]hh:nn:ss[.f][Z|+hh[:mm]]"
// (a zone offset is read and dropped: the wall-clock value is kept). False when the text
// is not one of these.
bool TryParseIsoDateTime(std::string_view ATexto, TDateTime& AValor);
// "yyyy-mm-dd hh:nn:ss" (".zzz" added when there are milliseconds); a date alone for
// fkDate, a time alone for fkTime.
std::string IsoDateTimeText(TDateTime AValor, TFieldKind AKind = TFieldKind::fkDateTime);
// Appends the same text to AOut without building a temporary string.
void AppendIsoDateTime(std::string& AOut, TDateTime AValor,
                       TFieldKind AKind = TFieldKind::fkDateTime);

bool TryParseInt64(std::string_view ATexto, std::int64_t& AValor);
bool TryParseDouble(std::string_view ATexto, double& AValor);
// A boolean's text: t, true, y, yes, on, 1 (any case) are true; f, false, n, no, off, 0 false.
bool TryParseBoolean(std::string_view ATexto, bool& AValor);
// Shortest text that reads back as the same double.
std::string DoubleText(double AValor);
void AppendInt64(std::string& AOut, std::int64_t AValor);

// The value of a raw text read as the kind's type (raises EDatabase when it cannot be).
std::int64_t TextAsInteger(std::string_view ATexto, TFieldKind AKind);
double TextAsFloat(std::string_view ATexto, TFieldKind AKind);
TDateTime TextAsDateTime(std::string_view ATexto, TFieldKind AKind);
bool TextAsBoolean(std::string_view ATexto, TFieldKind AKind);
// The text a back end sends for a parameter value: the text itself, or a conversion
// appended to ABuffer (integers, shortest floats, ISO date-times, booleans as 1/0).
// Views into ABuffer stay valid only while ABuffer does not grow.
std::string_view ValueText(const TDbValue& AValor, std::string& ABuffer);

// A column value's default text in the format settings.
std::string TextDefault(std::string_view ATexto, TFieldKind AKind,
                        const TFormatSettings& ASettings);

} // namespace vc
