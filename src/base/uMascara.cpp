/*
 * Masks secret values in text bound for logs: header lines, URLs, and free-form answer bodies
 * (JSON, tag markup, name=value fields). NomeSecreto decides secrecy by finding a word inside the
 * lower-cased name. Each masker replaces only the value with KMascara and keeps names, separators
 * and structure. TextoSeguroResposta scans once and also caps its output at KTamanhoTextoResposta,
 * adding "..." when it cuts.
 */
#include "base/uMascara.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace vc {

namespace {

std::string Minusculas(std::string_view ATexto) {
  std::string r(ATexto);
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

std::string_view SemBrancos(std::string_view s) {
  // The front loses only spaces and tabs; the back also loses CR and LF, so a header line passed
  // with its line end still trims.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool CaractereEsquema(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where an address written inside a free text ends.
bool FimDeEndereco(char c) {
  return static_cast<unsigned char>(c) <= ' ' || std::strchr("\"'<>[]{}|\\^`)", c) != nullptr;
}

bool CaractereNome(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// The position after the closing quote of the JSON string that opens at AInicio (or the
// end of the text when it is never closed).
size_t FimString(std::string_view s, size_t AInicio) {
  size_t j = AInicio + 1;
  while (j < s.size()) {
    // A backslash skips the next character, so an escaped quote does not close the string; j may
    // step past the end, which stops the loop.
    if (s[j] == '\\')
      j += 2;
    else if (s[j] == '"')
      return j + 1;
    else
      ++j;
  }
  return s.size();
}

// "name=value&..." items: every value of a non-empty item with "=" masked.
void MascararConsulta(std::string_view AConsulta, std::string& ASaida) {
  size_t pos = 0;
  while (true) {
    const size_t fim = std::min(AConsulta.find('&', pos), AConsulta.size());
    const std::string_view item = AConsulta.substr(pos, fim - pos);
    const size_t igual = item.find('=');
    // Every value is masked whatever its name, but an empty value stays as it is. Example:
    // "user=bob&pin=" gives "user=" + KMascara + "&pin=".
    if (igual != std::string_view::npos && igual + 1 < item.size()) {
      ASaida.append(item.substr(0, igual + 1));
      ASaida += KMascara;
    } else {
      ASaida.append(item);
    }
    if (fim >= AConsulta.size()) break;
    ASaida += '&';
    pos = fim + 1;
  }
}

} // namespace

bool NomeSecreto(std::string_view ANome) {
  static constexpr std::array<const char*, 14> KPalavras = {
      "authorization", "token", "key",     "secret", "password",   "passwd",    "pwd",
      "senha",         "chave", "segredo", "cookie", "credential", "signature", "session"};
  // The match is a substring search, so names such as "X-Api-Key" or "access_token" count as
  // secret.
  const std::string n = Minusculas(ANome);
  return std::any_of(KPalavras.begin(), KPalavras.end(),
                     [&](const char* p) { return n.find(p) != std::string::npos; });
}

std::string MascararCabecalho(std::string_view ALinha) {
  const size_t doisPontos = ALinha.find(':');
  if (doisPontos == std::string_view::npos) return std::string(ALinha);
  const std::string_view nome = ALinha.substr(0, doisPontos);
  if (!NomeSecreto(nome)) return std::string(ALinha);
  const std::string_view valor = SemBrancos(ALinha.substr(doisPontos + 1));
  std::string r(nome);
  r += ": ";
  // Authorization headers keep their scheme word: "Authorization: Bearer abc" gives
  // "Authorization: Bearer " followed by the mask. A value without a space is masked whole.
  if (Minusculas(nome).find("authorization") != std::string::npos) {
    const size_t espaco = valor.find(' ');
    if (espaco != std::string_view::npos) r.append(valor.substr(0, espaco + 1));
  }
  return r + KMascara;
}

std::string MascararUrl(std::string_view AUrl) {
  std::string r;
  r.reserve(AUrl.size());
  size_t pos = 0;
  const size_t esquema = AUrl.find("://");
  // The text counts as having a scheme only when "://" comes before any '/', '?' or '#' and every
  // character before it is a scheme character. Otherwise masking starts at position 0 and covers
  // only the query.
  if (esquema != std::string_view::npos && esquema > 0 && AUrl.find_first_of("/?#") > esquema &&
      std::all_of(AUrl.begin(), AUrl.begin() + static_cast<std::ptrdiff_t>(esquema),
                  CaractereEsquema)) {
    const size_t inicio = esquema + 3;
    const size_t fim = std::min(AUrl.find_first_of("/?#", inicio), AUrl.size());
    const std::string_view autoridade = AUrl.substr(inicio, fim - inicio);
    // The last '@' splits user information from host. "user:pw@host" keeps "user:" and masks the
    // rest of the user part, while "user@host" is copied unchanged.
    const size_t arroba = autoridade.rfind('@');
    r.append(AUrl.substr(0, inicio));
    if (arroba != std::string_view::npos) {
      const std::string_view usuario = autoridade.substr(0, arroba);
      const size_t doisPontos = usuario.find(':');
      if (doisPontos != std::string_view::npos) {
        r.append(usuario.substr(0, doisPontos + 1));
        r += KMascara;
      } else {
        r.append(usuario);
      }
      r.append(autoridade.substr(arroba));
    } else {
      r.append(autoridade);
    }
    pos = fim;
  }
  // Only the query is masked; the path before it and the fragment after it are copied as they are.
  const size_t interrogacao = AUrl.find('?', pos);
  if (interrogacao == std::string_view::npos) {
    r.append(AUrl.substr(pos));
    return r;
  }
  r.append(AUrl.substr(pos, interrogacao + 1 - pos));
  const size_t fragmento = std::min(AUrl.find('#', interrogacao), AUrl.size());
  MascararConsulta(AUrl.substr(interrogacao + 1, fragmento - interrogacao - 1), r);
  r.append(AUrl.substr(fragmento));
  return r;
}

std::string MascararUrlsNoTexto(std::string_view ATexto) {
  size_t marca = ATexto.find("://");
  if (marca == std::string_view::npos) return std::string(ATexto);
  std::string r;
  r.reserve(ATexto.size());
  size_t copiado = 0;
  while (marca != std::string_view::npos) {
    size_t inicio = marca;
    // Walks back over scheme characters, but never into text already copied.
    while (inicio > copiado && CaractereEsquema(ATexto[inicio - 1]))
      --inicio;
    size_t fim = marca + 3;
    while (fim < ATexto.size() && !FimDeEndereco(ATexto[fim]))
      ++fim;
    // A "://" with no scheme characters before it is copied unchanged up to where the address
    // would end.
    if (inicio < marca) {
      r.append(ATexto.substr(copiado, inicio - copiado));
      r += MascararUrl(ATexto.substr(inicio, fim - inicio));
    } else {
      r.append(ATexto.substr(copiado, fim - copiado));
    }
    copiado = fim;
    marca = ATexto.find("://", fim);
  }
  r.append(ATexto.substr(copiado));
  return r;
}

std::string TextoSeguroResposta(std::string_view s) {
  std::string r;
  r.reserve(std::min(s.size(), KTamanhoTextoResposta) + 16);
  const size_t n = s.size();
  size_t i = 0;
  // The masked text is never longer than what it masks by more than the mask itself, so
  // a little past the cut is enough.
  while (i < n && r.size() <= KTamanhoTextoResposta) {
    const char c = s[i];
    if (c == '"') {
      // A JSON member name when a colon follows; a secret one loses its value.
      const size_t fim = FimString(s, i);
      r.append(s.substr(i, fim - i));
      size_t j = fim;
      while (j < n && std::isspace(static_cast<unsigned char>(s[j])))
        ++j;
      // The name excludes both quotes; for a string never closed, fim is the end of the text.
      const std::string_view nome = s.substr(i + 1, fim > i + 1 ? fim - i - 2 : 0);
      i = fim;
      // A string not followed by a colon, or a name that is not secret, has already been copied
      // whole.
      if (j >= n || s[j] != ':' || !NomeSecreto(nome)) continue;
      ++j;
      while (j < n && std::isspace(static_cast<unsigned char>(s[j])))
        ++j;
      r.append(s.substr(fim, j - fim));
      i = j;
      // A string value is replaced by a quoted mask. An object or array value is left to the
      // normal scan, so secret names nested inside it are still masked.
      if (j < n && s[j] == '"') {
        r += '"';
        r += KMascara;
        r += '"';
        i = FimString(s, j);
      } else if (j < n && s[j] != '{' && s[j] != '[') {
        // A number or literal value runs up to the next delimiter; an empty run adds no mask.
        while (i < n && std::strchr(",}] \t\r\n", s[i]) == nullptr)
          ++i;
        if (i > j) r += KMascara;
      }
      continue;
    }
    if (c == '<') {
      // <Name ...>value< : an element with a secret-looking name loses its text.
      const size_t fimTag = s.find('>', i);
      const size_t fimNome = std::min(s.find_first_of(" \t\r\n/>", i + 1), n);
      // Closing and self-closing tags are skipped. The text of a secret element, up to the next
      // '<', is masked: "<Password>abc</Password>" keeps both tags and masks "abc".
      if (fimTag != std::string_view::npos && fimNome > i + 1 && s[i + 1] != '/' &&
          s[fimTag - 1] != '/' && NomeSecreto(s.substr(i + 1, fimNome - i - 1))) {
        r.append(s.substr(i, fimTag + 1 - i));
        const size_t proximo = std::min(s.find('<', fimTag + 1), n);
        if (proximo > fimTag + 1) r += KMascara;
        i = proximo;
        continue;
      }
      r += c;
      ++i;
      continue;
    }
    // A name starts only at the beginning of the text or after one of these delimiters. Its whole
    // run of name characters is copied at once, so a later character of the same word never starts
    // a name.
    if (CaractereNome(c) && (i == 0 || std::strchr("&?;, \t\r\n{(", s[i - 1]) != nullptr)) {
      // name=value fields (form bodies, query strings, plain-text answers).
      size_t f = i;
      while (f < n && CaractereNome(s[f]))
        ++f;
      if (f < n && s[f] == '=' && NomeSecreto(s.substr(i, f - i))) {
        r.append(s.substr(i, f + 1 - i));
        size_t v = f + 1;
        // The value ends at a delimiter: "password=abc&x=1" gives "password=" + KMascara + "&x=1".
        while (v < n && std::strchr("&; \t\r\n\"<,", s[v]) == nullptr)
          ++v;
        if (v > f + 1) r += KMascara;
        i = v;
      } else {
        r.append(s.substr(i, f - i));
        i = f;
      }
      continue;
    }
    r += c;
    ++i;
  }
  // The text is cut when the output passed the cap or the scan stopped before the end of the
  // input.
  if (r.size() > KTamanhoTextoResposta || i < n) {
    size_t corte = std::min(r.size(), KTamanhoTextoResposta);
    // Never in the middle of a UTF-8 sequence.
    while (corte > 0 && corte < r.size() && (static_cast<unsigned char>(r[corte]) & 0xC0) == 0x80)
      --corte;
    r.resize(corte);
    r += "...";
  }
  return r;
}

} // namespace vc
