/*
 * Carries a one-row INSERT whose values are bare parameters as one COPY of many parameter slots.
 * PgCopyAlvo parses the statement with the scanners here, asks the server whether the target may
 * take COPY and builds both COPY commands; PgCopyIniciar picks binary or text form for the whole
 * batch, starts the COPY and streams the rows in chunks, and PgCopyConcluir collects the results.
 * TemBinario and PgCopyCampoBinario share one rule on which values have a binary field, so the
 * form chosen before sending matches what gets written.
 */
#include "db/postgres/uDbPgCopy.h"

#include "db/postgres/uDbPgBinary.h"
#include "db/uDbValues.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace vc {

namespace {

constexpr size_t PedacoCopy = size_t(256) << 10; // bytes handed to libpq at a time

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

size_t PularBrancos(const std::string& s, size_t i) {
  while (i < s.size() && Branco(s[i]))
    ++i;
  return i;
}

// Case-insensitive match (bit 0x20 folds ASCII letters); the word must end at the text's end, a
// blank, an opening parenthesis or a quote, so INTO does not match INTOX.
bool Palavra(const std::string& s, size_t& i, const char* APalavra) {
  const size_t n = std::strlen(APalavra);
  if (s.size() - i < n) return false;
  for (size_t k = 0; k < n; ++k)
    if ((s[i + k] | 0x20) != (APalavra[k] | 0x20)) return false;
  if (i + n < s.size() && !Branco(s[i + n]) && s[i + n] != '(' && s[i + n] != '"') return false;
  i += n;
  return true;
}

// Bytes from 0x80 up count as letters, so multibyte characters pass as plain identifier
// characters.
bool InicioNome(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool RestoNome(unsigned char c) { return InicioNome(c) || std::isdigit(c) || c == '$'; }

// One identifier, plain or in double quotes ("" inside a quoted one).
bool Identificador(const std::string& s, size_t& i) {
  if (i >= s.size()) return false;
  // A doubled quote belongs to the name and the first lone quote ends it; an unclosed quote fails.
  if (s[i] == '"') {
    for (size_t k = i + 1; k < s.size(); ++k) {
      if (s[k] != '"') continue;
      if (k + 1 < s.size() && s[k + 1] == '"') {
        ++k;
        continue;
      }
      if (k == i + 1) return false; // "" is no name
      i = k + 1;
      return true;
    }
    return false;
  }
  if (!InicioNome(static_cast<unsigned char>(s[i]))) return false;
  while (i < s.size() && RestoNome(static_cast<unsigned char>(s[i])))
    ++i;
  return true;
}

// "t" or "schema.t", each part plain or quoted.
bool NomeTabela(const std::string& s, size_t& i) {
  if (!Identificador(s, i)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!Identificador(s, i)) return false;
  }
  // Anything else after the name, such as a second dot, rejects it.
  return i >= s.size() || Branco(s[i]) || s[i] == '(';
}

// "(a, "B", c)": the column names; false for anything else.
bool ListaColunas(const std::string& s, size_t& i, size_t& AColunas) {
  if (i >= s.size() || s[i] != '(') return false;
  AColunas = 0;
  i = PularBrancos(s, i + 1);
  for (;;) {
    if (!Identificador(s, i)) return false;
    ++AColunas;
    i = PularBrancos(s, i);
    if (i < s.size() && s[i] == ')') {
      ++i;
      return true;
    }
    if (i >= s.size() || s[i] != ',') return false;
    i = PularBrancos(s, i + 1);
  }
}

// Appends the low ABytes bytes of AValor, most significant first, the byte order of binary COPY.
void Grande(std::string& AOut, std::uint64_t AValor, int ABytes) {
  for (int k = ABytes - 1; k >= 0; --k)
    AOut += static_cast<char>((AValor >> (8 * k)) & 0xff);
}

void Campo(std::string& AOut, const char* ADados, size_t ATamanho) {
  Grande(AOut, static_cast<std::uint32_t>(ATamanho), 4);
  AOut.append(ADados, ATamanho);
}

// A string containing NUL is left to the text form, which cuts it at the NUL.
bool TextoSemNul(const TDbValue& v) {
  return (v.RawType == 0 || PgBinaryIsText(v.RawType)) && v.Text.find('\0') == std::string::npos;
}

// Whether PgCopyCampoBinario has a form for the value (without building it).
bool TemBinario(const TDbValue& v, Oid AType) {
  switch (v.Kind) {
  case TDbValueKind::vkNull: return true;
  case TDbValueKind::vkString:
    // A string read in binary from PostgreSQL goes as it is only into a column of its own type;
    // other strings only into text, varchar or bpchar columns.
    if (v.RawType != 0 && !PgBinaryIsText(v.RawType)) return v.RawType == AType;
    return (AType == pgoid::Text || AType == pgoid::Varchar || AType == pgoid::Bpchar) &&
           TextoSemNul(v);
  case TDbValueKind::vkInteger:
    if (AType == pgoid::Int8) return true;
    // The value must fit the column: 70000 passes for int4 but not for int2.
    if (AType == pgoid::Int4)
      return v.Int >= std::numeric_limits<std::int32_t>::min() &&
             v.Int <= std::numeric_limits<std::int32_t>::max();
    if (AType == pgoid::Int2)
      return v.Int >= std::numeric_limits<std::int16_t>::min() &&
             v.Int <= std::numeric_limits<std::int16_t>::max();
    return false;
  case TDbValueKind::vkFloat: return AType == pgoid::Float8;
  case TDbValueKind::vkBoolean: return AType == pgoid::Bool;
  case TDbValueKind::vkBlob: return AType == pgoid::Bytea;
  case TDbValueKind::vkDateTime: return false;
  }
  return false;
}

// Escapes the backslash and the characters COPY's text form treats as separators, so a value's tab
// or newline stays inside its field.
void Escapar(std::string_view ATexto, std::string& AOut) {
  for (char c : ATexto) {
    switch (c) {
    case '\\': AOut += "\\\\"; break;
    case '\n': AOut += "\\n"; break;
    case '\r': AOut += "\\r"; break;
    case '\t': AOut += "\\t"; break;
    default: AOut += c;
    }
  }
}

// The server's messages are untranslated (their context reads "COPY t, line N").
bool MensagensEmIngles(std::string_view ALocale) {
  return ALocale.empty() || ALocale == "C" || ALocale == "POSIX" || ALocale.rfind("C.", 0) == 0 ||
         ALocale.rfind("en_", 0) == 0 || ALocale == "en";
}

// "... line 3, column x: ..." of a COPY's error context: the row, counted from 0.
std::optional<size_t> LinhaDoContexto(const char* AContexto) {
  if (!AContexto) return std::nullopt;
  const char* p = std::strstr(AContexto, ", line ");
  if (!p) return std::nullopt;
  p += 7;
  size_t n = 0;
  bool algum = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<size_t>(*p - '0');
    algum = true;
  }
  if (!algum || n == 0) return std::nullopt;
  return n - 1;
}

// An empty buffer sends nothing; a failed send raises with the connection's error.
void Enviar(PGconn* AConn, std::string& ABuffer) {
  if (ABuffer.empty()) return;
  if (PQputCopyData(AConn, ABuffer.data(), static_cast<int>(ABuffer.size())) != 1)
    RaisePg(AConn, nullptr);
  ABuffer.clear();
}

} // namespace

bool PgCopyCampoBinario(const TDbValue& AValor, Oid AType, std::string& AOut) {
  if (!TemBinario(AValor, AType)) return false;
  switch (AValor.Kind) {
  // Length -1 marks NULL, with no bytes after it.
  case TDbValueKind::vkNull: Grande(AOut, 0xffffffffu, 4); break;
  case TDbValueKind::vkString: // the column's binary form, or a text for a text column
  case TDbValueKind::vkBlob: Campo(AOut, AValor.Text.data(), AValor.Text.size()); break;
  case TDbValueKind::vkInteger: {
    // TemBinario already limited the column to int8, int4 or int2 and checked the range, so the
    // low bytes hold the value in two's complement: -1 for int2 writes FF FF.
    const int bytes = AType == pgoid::Int8 ? 8 : AType == pgoid::Int4 ? 4 : 2;
    Grande(AOut, static_cast<std::uint32_t>(bytes), 4);
    Grande(AOut, static_cast<std::uint64_t>(AValor.Int), bytes);
    break;
  }
  case TDbValueKind::vkFloat: {
    std::uint64_t bits;
    std::memcpy(&bits, &AValor.Float, 8);
    Grande(AOut, 8, 4);
    Grande(AOut, bits, 8);
    break;
  }
  case TDbValueKind::vkBoolean:
    Grande(AOut, 1, 4);
    AOut += AValor.Int ? '\1' : '\0';
    break;
  case TDbValueKind::vkDateTime: return false;
  }
  return true;
}

void PgCopyCampoTexto(const TDbValue& AValor, std::string& AOut) {
  static const char KHex[] = "0123456789abcdef";
  switch (AValor.Kind) {
  case TDbValueKind::vkNull: AOut += "\\N"; return;
  case TDbValueKind::vkBlob:
    // The same "\x" hex text an INSERT's parameter carries, its backslash escaped.
    AOut += "\\\\x";
    for (unsigned char c : AValor.Text) {
      AOut += KHex[c >> 4];
      AOut += KHex[c & 15];
    }
    return;
  case TDbValueKind::vkString:
    if (AValor.RawType == 0 || PgBinaryIsText(AValor.RawType)) {
      Escapar(AValor.Text.c_str(), AOut); // as a parameter's C string would end
      return;
    }
    break;
  default: break;
  }
  // Other kinds, and strings read in a non-text binary type, take ValueText's text, escaped the
  // same way.
  std::string texto;
  Escapar(ValueText(AValor, texto), AOut);
}

bool PgCopyAlvo(PGconn* AConn, const TDbParsedSql& ASql, size_t ARowBegin, size_t ARowEnd,
                TPgCopyAlvo& AAlvo) {
  const std::string& s = ASql.Sql;
  size_t i = PularBrancos(s, 0);
  if (!Palavra(s, i, "INSERT")) return false;
  i = PularBrancos(s, i);
  if (!Palavra(s, i, "INTO")) return false;
  i = PularBrancos(s, i);
  const size_t inicioNome = i;
  if (!NomeTabela(s, i)) return false;
  const std::string nome = s.substr(inicioNome, i - inicioNome);
  i = PularBrancos(s, i);
  std::string colunas;
  size_t nColunas = 0;
  if (i < s.size() && s[i] == '(') {
    const size_t inicio = i;
    if (!ListaColunas(s, i, nColunas)) return false;
    colunas = s.substr(inicio, i - inicio);
    i = PularBrancos(s, i);
  }
  // The row's opening parenthesis at ARowBegin must be the first thing after VALUES and blanks.
  if (!Palavra(s, i, "VALUES") || PularBrancos(s, i) != ARowBegin) return false;

  // The row: bare parameters separated by commas, nothing else.
  AAlvo.Params.clear();
  // Each ref must start exactly where the previous one and its comma end, so any cast, constant or
  // expression around a parameter rejects the statement. A parameter repeated in the row fills
  // each of its columns.
  size_t pos = ARowBegin + 1;
  for (const TDbParamRef& ref : ASql.Refs) {
    pos = PularBrancos(s, pos);
    if (!AAlvo.Params.empty()) {
      if (pos >= s.size() || s[pos] != ',') return false;
      pos = PularBrancos(s, pos + 1);
    }
    if (pos != ref.Begin) return false;
    AAlvo.Params.push_back(ref.Index);
    pos = ref.End;
  }
  // Only blanks may precede the closing parenthesis at ARowEnd - 1, and a column list must name
  // one column per parameter.
  if (AAlvo.Params.empty() || PularBrancos(s, pos) != ARowEnd - 1) return false;
  if (!colunas.empty() && nColunas != AAlvo.Params.size()) return false;

  // The target: an ordinary or partitioned table without rules or row-level security (a
  // view, a foreign table or a rule may make an INSERT mean more than COPY does). Without a
  // column list, the first columns of the table, as the INSERT fills them.
  const std::string n = std::to_string(AAlvo.Params.size());
  // $2 caps the listed columns at the parameter count: INSERT INTO t VALUES (:a, :b) on columns x,
  // y, z yields COPY t (x, y) FROM STDIN.
  const char* valores[2] = {nome.c_str(), n.c_str()};
  TPgResultPtr r(PQexecParams(
      AConn,
      "SELECT c.relkind IN ('r', 'p') AND NOT c.relrowsecurity AND NOT EXISTS (SELECT 1 FROM "
      "pg_catalog.pg_rules u WHERE u.schemaname = ns.nspname AND u.tablename = c.relname), "
      "(SELECT pg_catalog.string_agg(q.nome, ', ') FROM (SELECT pg_catalog.quote_ident(a.attname) "
      "AS nome FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT "
      "a.attisdropped ORDER BY a.attnum LIMIT $2::int) q), (SELECT pg_catalog.count(*) FROM "
      "pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT "
      "a.attisdropped), c.relkind = 'r' AND NOT c.relhastriggers, "
      "pg_catalog.current_setting('lc_messages') FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace ns ON ns.oid = "
      "c.relnamespace WHERE c.oid = pg_catalog.to_regclass($1)",
      2, nullptr, valores, nullptr, nullptr, 0));
  CheckPg(AConn, r.get());
  // No row means the name resolved to no relation; that or a false first field keeps the INSERT.
  if (PQntuples(r.get()) != 1 || std::strcmp(PQgetvalue(r.get(), 0, 0), "t") != 0) return false;
  AAlvo.ErroNomeiaLinha = std::strcmp(PQgetvalue(r.get(), 0, 3), "t") == 0 &&
                          MensagensEmIngles(PQgetvalue(r.get(), 0, 4));
  if (colunas.empty()) {
    // A table with fewer live columns than parameters cannot take the values by position.
    if (std::stoul(PQgetvalue(r.get(), 0, 2)) < AAlvo.Params.size()) return false;
    colunas = std::string("(") + PQgetvalue(r.get(), 0, 1) + ")";
  }
  const std::string base = "COPY " + nome + " " + colunas + " FROM STDIN";
  AAlvo.Binario = base + " (FORMAT binary)";
  AAlvo.Texto = base;
  return true;
}

bool PgCopyIniciar(PGconn* AConn, const TPgCopyAlvo& AAlvo, const std::vector<Oid>& ATypes,
                   const TDbParamList& AParams, size_t AFirst, size_t ACount, bool ASavepoint,
                   TPgCopyResultado& AResultado) {
  const size_t colunas = AAlvo.Params.size();
  bool binario = true;
  // One value without a binary field puts every slot in text form, as a COPY stream has one
  // format.
  for (size_t s = AFirst; s < AFirst + ACount && binario; ++s)
    for (size_t c = 0; c < colunas && binario; ++c) {
      const size_t p = AAlvo.Params[c];
      binario = TemBinario(AParams[p]->Value(s), ATypes[p]);
    }

  AResultado = TPgCopyResultado();
  std::string comando = binario ? AAlvo.Binario : AAlvo.Texto;
  // The server runs what follows the COPY in the same text once its data has ended.
  if (ASavepoint) comando = "SAVEPOINT vc_array; " + comando + "; RELEASE SAVEPOINT vc_array";
  TPgResultPtr r(PQexec(AConn, comando.c_str()));
  if (!r) RaisePg(AConn, nullptr);
  // Any other status means the server refused the command; its message is returned, not raised.
  if (PQresultStatus(r.get()) != PGRES_COPY_IN) {
    AResultado.Mensagem = PgErrorMessage(AConn, r.get());
    return false;
  }
  std::string buffer;
  buffer.reserve(PedacoCopy + 4096);
  if (binario) {
    // Binary header: the signature, zero flags and a zero-length header extension.
    buffer.append(KPgCopyAssinatura);
    Grande(buffer, 0, 4); // flags
    Grande(buffer, 0, 4); // header extension
  }
  for (size_t s = AFirst; s < AFirst + ACount; ++s) {
    if (binario) {
      // Each binary row starts with its 16-bit field count.
      Grande(buffer, colunas, 2);
      for (size_t c = 0; c < colunas; ++c) {
        const size_t p = AAlvo.Params[c];
        // The return value is unneeded: the pass above found a binary form for every field of
        // these slots.
        PgCopyCampoBinario(AParams[p]->Value(s), ATypes[p], buffer);
      }
    } else {
      for (size_t c = 0; c < colunas; ++c) {
        if (c) buffer += '\t';
        PgCopyCampoTexto(AParams[AAlvo.Params[c]]->Value(s), buffer);
      }
      buffer += '\n';
    }
    // Flushes at 262144 bytes, so memory stays bounded however many slots are sent.
    if (buffer.size() >= PedacoCopy) Enviar(AConn, buffer);
  }
  // A 16-bit -1 marks the end of the binary data.
  if (binario) Grande(buffer, 0xffff, 2);
  Enviar(AConn, buffer);
  // Only the end of data is sent here; the outcome is read by PgCopyConcluir.
  if (PQputCopyEnd(AConn, nullptr) != 1) RaisePg(AConn, nullptr);
  return true;
}

TPgCopyResultado PgCopyConcluir(PGconn* AConn) {
  TPgCopyResultado res;
  bool primeiro = true;
  // The first result is the COPY's; later ones come from the statements after it in the same text,
  // such as the savepoint release.
  while (PGresult* bruto = PQgetResult(AConn)) {
    TPgResultPtr fim(bruto);
    if (!primeiro) {
      // A later failure is recorded only when the COPY succeeded, and only the first one.
      if (res.Ok && PQresultStatus(bruto) != PGRES_COMMAND_OK) { // the savepoint's release
        res.Ok = false;
        res.Mensagem = PgErrorMessage(AConn, bruto);
      }
      continue;
    }
    primeiro = false;
    if (PQresultStatus(bruto) == PGRES_COMMAND_OK) {
      res.Ok = true;
      res.Linhas = PgRowsAffected(bruto);
    } else {
      res.Mensagem = PgErrorMessage(AConn, bruto);
      res.Linha = LinhaDoContexto(PQresultErrorField(bruto, PG_DIAG_CONTEXT));
    }
  }
  // No result at all means the connection itself failed.
  if (primeiro) RaisePg(AConn, nullptr);
  return res;
}

} // namespace vc
