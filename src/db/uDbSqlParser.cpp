/*
 * Scans SQL text one character at a time and skips quoted texts, quoted identifiers, dollar-quoted
 * bodies and comments through SkipLiteral, which every scanner here shares. ParseSql uses that
 * walk to record each ":name" with its position and a case-insensitive index into the distinct
 * names. FindInsertValuesRow and HasSeveralStatements walk the text the same way to classify a
 * statement. RenderSql then splices each back end's placeholders in at the recorded positions.
 */
#include "db/uDbSqlParser.h"

#include <charconv>

namespace vc {

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 encoded name is taken whole, byte by
// byte.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position after a quoted run starting at APos (the opening quote); backslash escapes
// when ABackslash. Doubled quotes stand for one. An unterminated run ends the text.
size_t SkipQuoted(const std::string& S, size_t APos, char AQuote, bool ABackslash) {
  // A backslash jumps over the next character, even a quote, so with escapes "'a\'b'" ends after
  // the last quote; the jump may pass the end, which ends the loop and returns the text's length.
  size_t i = APos + 1;
  while (i < S.size()) {
    char c = S[i];
    if (ABackslash && c == '\\') {
      i += 2;
      continue;
    }
    if (c == AQuote) {
      if (i + 1 < S.size() && S[i + 1] == AQuote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return S.size();
}

// A dollar-quote tag "$tag$" or "$$" at APos; its length, 0 when there is none.
size_t DollarTag(const std::string& S, size_t APos) {
  // "$$" gives 2 and "$abc$" gives 5; "$1" gives 0 because a digit cannot start a name, so
  // numbered placeholders are never read as a tag.
  size_t i = APos + 1;
  if (i < S.size() && S[i] == '$') return 2;
  if (i >= S.size() || !IsNameStart(static_cast<unsigned char>(S[i]))) return 0;
  while (i < S.size() && IsNameChar(static_cast<unsigned char>(S[i])))
    ++i;
  if (i < S.size() && S[i] == '$') return i + 1 - APos;
  return 0;
}

size_t SkipBlockComment(const std::string& S, size_t APos) {
  int depth = 0;
  size_t i = APos;
  while (i + 1 < S.size()) {
    if (S[i] == '/' && S[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (S[i] == '*' && S[i + 1] == '/') {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return S.size();
}

} // namespace

// Only ASCII letters are folded; bytes from 0x80 up must match exactly.
bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Lower(A[i]) != Lower(B[i])) return false;
  return true;
}

namespace {

// End of a quoted text, quoted identifier, dollar-quoted text or comment starting at APos;
// APos itself when none starts there.
size_t SkipLiteral(const std::string& s, size_t i) {
  if (i >= s.size()) return i;
  char c = s[i];
  // A "$" right after a name character belongs to that identifier ("a$b"), so it does not open a
  // dollar quote.
  bool prevName = i > 0 && IsNameChar(static_cast<unsigned char>(s[i - 1]));
  if (c == '\'') {
    // E'...' takes backslash escapes only when the E stands alone: in "E'x'" it does, in "NAME'x'"
    // the E ends a word and the text is plain.
    bool escape = i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') &&
                  !(i > 1 && IsNameChar(static_cast<unsigned char>(s[i - 2])));
    return SkipQuoted(s, i, '\'', escape);
  }
  if (c == '"') return SkipQuoted(s, i, '"', false);
  if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
    // A line comment ends after its newline; without one it runs to the end of the text.
    size_t fim = s.find('\n', i);
    return fim == std::string::npos ? s.size() : fim + 1;
  }
  if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') return SkipBlockComment(s, i);
  if (c == '$' && !prevName) {
    size_t n = DollarTag(s, i);
    if (n == 0) return i;
    // The closing tag must be the same text as the opening one, searched for after the opening
    // tag; an unterminated body swallows the rest of the text.
    size_t fim = s.find(std::string_view(s).substr(i, n), i + n);
    return fim == std::string::npos ? s.size() : fim + n;
  }
  return i;
}

// Position of the next character that is code (not blank, not a comment).
size_t SkipBlanks(const std::string& s, size_t i) {
  // Every byte up to ' ' counts as blank. The loop repeats because a comment may be followed by
  // more blanks or another comment.
  for (;;) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
      ++i;
    if (i + 1 < s.size() && ((s[i] == '-' && s[i + 1] == '-') || (s[i] == '/' && s[i + 1] == '*')))
      i = SkipLiteral(s, i);
    else
      return i;
  }
}

// A whole-word match without regard to case: the characters on both sides must not be name
// characters, so "VALUESX" or "XVALUES" do not match "VALUES".
bool WordAt(const std::string& s, size_t i, std::string_view AWord) {
  if (i + AWord.size() > s.size()) return false;
  if (i > 0 && IsNameChar(static_cast<unsigned char>(s[i - 1]))) return false;
  if (!SameName(std::string_view(s).substr(i, AWord.size()), AWord)) return false;
  return i + AWord.size() == s.size() ||
         !IsNameChar(static_cast<unsigned char>(s[i + AWord.size()]));
}

} // namespace

TDbParsedSql ParseSql(std::string ASql) {
  TDbParsedSql r;
  r.Sql = std::move(ASql);
  const std::string& s = r.Sql;
  size_t i = 0;
  while (i < s.size()) {
    size_t fim = SkipLiteral(s, i);
    if (fim != i) {
      i = fim;
      continue;
    }
    if (s[i] != ':') {
      ++i;
      continue;
    }
    // A run of colons is skipped whole, so in "x::int" or ":::a" nothing becomes a parameter.
    if (i + 1 < s.size() && s[i + 1] == ':') {
      while (i < s.size() && s[i] == ':')
        ++i;
      continue;
    }
    size_t j = i + 1;
    // A colon not followed by a name start (":1", ": a") stays plain text.
    if (j >= s.size() || !IsNameStart(static_cast<unsigned char>(s[j]))) {
      ++i;
      continue;
    }
    while (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j])))
      ++j;
    std::string_view nome(s.data() + i + 1, j - i - 1);
    size_t indice = r.Names.size();
    // Later occurrences reuse the index of the first one: ":id = :ID" gives Names ["id"] and two
    // Refs, both with index 0, each spanning from the colon to the end of the name.
    for (size_t k = 0; k < r.Names.size(); ++k)
      if (SameName(r.Names[k], nome)) {
        indice = k;
        break;
      }
    if (indice == r.Names.size()) r.Names.emplace_back(nome);
    r.Refs.push_back({i, j, indice});
    i = j;
  }
  return r;
}

// INSERT must be the first word after blanks and comments. VALUES is looked for only at
// parenthesis depth 0, so a column list or a subquery in parentheses is passed over. For "INSERT
// INTO t (a) VALUES (:a, :b);", ABegin is at the "(" after VALUES and AEnd is just past its
// matching ")".
bool FindInsertValuesRow(const TDbParsedSql& AParsed, size_t& ABegin, size_t& AEnd) {
  const std::string& s = AParsed.Sql;
  size_t i = SkipBlanks(s, 0);
  if (!WordAt(s, i, "INSERT")) return false;
  int depth = 0;
  size_t values = std::string::npos;
  while (i < s.size()) {
    size_t fim = SkipLiteral(s, i);
    if (fim != i) {
      i = fim;
      continue;
    }
    if (s[i] == '(')
      ++depth;
    else if (s[i] == ')')
      --depth;
    else if (depth == 0 && WordAt(s, i, "VALUES")) {
      // 6 is the length of "VALUES"; the scan resumes just after the word.
      values = i + 6;
      break;
    }
    ++i;
  }
  if (values == std::string::npos) return false;
  i = SkipBlanks(s, values);
  if (i >= s.size() || s[i] != '(') return false;
  ABegin = i;
  depth = 0;
  while (i < s.size()) {
    size_t fim = SkipLiteral(s, i);
    if (fim != i) {
      i = fim;
      continue;
    }
    if (s[i] == '(')
      ++depth;
    else if (s[i] == ')' && --depth == 0)
      break;
    ++i;
  }
  // An unclosed row parenthesis means no row.
  if (i >= s.size()) return false;
  AEnd = i + 1;
  // After the row only semicolons, blanks and comments may follow: "VALUES (:a), (:b)" fails on
  // the comma, and so does a trailing RETURNING.
  for (i = SkipBlanks(s, AEnd); i < s.size(); i = SkipBlanks(s, i + 1))
    if (s[i] != ';') return false;
  // A parameter outside the row (in a column list or a table expression) makes the statement
  // unsuitable.
  for (const TDbParamRef& ref : AParsed.Refs)
    if (ref.Begin < ABegin || ref.End > AEnd) return false;
  return true;
}

bool HasSeveralStatements(const TDbParsedSql& AParsed) {
  const std::string& s = AParsed.Sql;
  size_t i = 0;
  while (i < s.size()) {
    size_t fim = SkipLiteral(s, i);
    if (fim != i) {
      i = fim;
      continue;
    }
    // Trailing semicolons, blanks and comments do not count as a statement: "SELECT 1;; -- x"
    // gives false, "SELECT 1; SELECT 2" gives true.
    if (s[i] == ';') {
      size_t j = SkipBlanks(s, i + 1);
      while (j < s.size() && s[j] == ';')
        j = SkipBlanks(s, j + 1);
      if (j < s.size()) return true;
    }
    ++i;
  }
  return false;
}

std::string NumberedPlaceholder(char APrefix, size_t ANumero) {
  // 24 bytes hold the prefix plus the up to 20 digits of a 64-bit size_t.
  char b[24];
  b[0] = APrefix;
  auto [fim, ec] = std::to_chars(b + 1, b + sizeof b, ANumero);
  return std::string(b, fim);
}

std::string RenderSql(const TDbParsedSql& AParsed,
                      const std::function<std::string(size_t, size_t)>& APlaceholder) {
  // Refs must be in text order and must not overlap, as ParseSql builds them; the text between
  // them is copied unchanged. The occurrence number k lets a back end number placeholders per
  // occurrence ("?") rather than per parameter ("$1").
  std::string out;
  out.reserve(AParsed.Sql.size() + AParsed.Refs.size() * 4);
  size_t pos = 0;
  for (size_t k = 0; k < AParsed.Refs.size(); ++k) {
    const TDbParamRef& ref = AParsed.Refs[k];
    out.append(AParsed.Sql, pos, ref.Begin - pos);
    out += APlaceholder(ref.Index, k);
    pos = ref.End;
  }
  out.append(AParsed.Sql, pos, std::string::npos);
  return out;
}

// For example a"b becomes "a""b", quotes included.
std::string IdentificadorSql(std::string_view ANome) {
  std::string texto;
  texto.reserve(ANome.size() + 2);
  texto += '"';
  for (const char c : ANome) {
    texto += c;
    if (c == '"') texto += '"';
  }
  texto += '"';
  return texto;
}

} // namespace vc
