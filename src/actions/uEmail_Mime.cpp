// The MIME side of the mail module: address lists, body preparation (HTML detection and
// embedded PNG images), encodings and the whole message text.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "actions/uEmail.h"

namespace vc {

namespace {

// The Base64 alphabet in value order: a character's position is its 6-bit value, which is what
// DecodeBase64 recovers with strchr.
const char* const KBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Trims every byte that isspace accepts at both ends, CR and LF included; an all-blank or empty
// input gives an empty string.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
    ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
    --b;
  return std::string(s.substr(a, b - a));
}

bool IsAscii(std::string_view s) {
  // Only the bytes 32 to 126 count, so a tab, CR or LF also makes the text non-ASCII and sends it
  // to encoded words.
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 32 && c < 127; });
}

// Encodes three input bytes as four characters, padding the last group with "=". With
// AQuebrarLinhas a CR LF follows every 76 characters (57 input bytes), but never after the final
// group.
std::string Base64(std::string_view ABytes, bool AQuebrarLinhas) {
  std::string r;
  // Room for the 4/3 growth plus about one CR LF per 57 input bytes, so the appends do not
  // reallocate.
  r.reserve(ABytes.size() * 4 / 3 + ABytes.size() / 38 + 8);
  size_t naLinha = 0;
  for (size_t i = 0; i < ABytes.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(ABytes[i]);
    // Bytes past the end read as zero; the "=" checks below mark the characters they would have
    // fed.
    const unsigned b1 = i + 1 < ABytes.size() ? static_cast<unsigned char>(ABytes[i + 1]) : 0;
    const unsigned b2 = i + 2 < ABytes.size() ? static_cast<unsigned char>(ABytes[i + 2]) : 0;
    r += KBase64[b0 >> 2];
    r += KBase64[((b0 & 3) << 4) | (b1 >> 4)];
    r += i + 1 < ABytes.size() ? KBase64[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    r += i + 2 < ABytes.size() ? KBase64[b2 & 63] : '=';
    naLinha += 4;
    // Exactly 57 input bytes give 76 characters and no trailing CR LF, because no group follows.
    if (AQuebrarLinhas && naLinha == 76 && i + 3 < ABytes.size()) {
      r += "\r\n";
      naLinha = 0;
    }
  }
  return r;
}

// Decodes Base64, passing over anything outside the alphabet (blanks, line ends) and
// stopping at the padding.
std::string DecodeBase64(std::string_view ATexto) {
  std::string r;
  unsigned acumulado = 0;
  int bits = 0;
  for (unsigned char c : ATexto) {
    if (c == '=') break;
    // strchr also finds the terminating NUL of the alphabet, so a NUL byte must be skipped here
    // rather than looked up.
    const char* p = c ? std::strchr(KBase64, c) : nullptr;
    if (!p) continue;
    // Unsigned shifting may wrap on long input, but only the low bits still pending are read
    // below, so the wrap does no harm.
    acumulado = (acumulado << 6) | static_cast<unsigned>(p - KBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // A byte goes out each time eight bits are pending; bits left over after the last group are
      // dropped.
      r += static_cast<char>((acumulado >> bits) & 0xFF);
    }
  }
  return r;
}

// UTF-8 to ISO-8859-1; code points above U+00FF and broken sequences become '?'.
std::string Utf8ToLatin1(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // n is the count of continuation bytes the lead byte announces (0 to 3); -1 marks a stray
    // continuation byte or a lead byte this code does not accept.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // For n > 0 this is true when fewer than n bytes follow; for n == 0 the added 1 makes the test
    // always false.
    if (n < 0 || i + static_cast<size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) {
      r += '?';
      // Only the bad lead byte is replaced; the scan resumes at the next byte, so each following
      // continuation byte also turns into '?'.
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n = 1, 2 or 3. For C3 A9, 3
    // << 6 | 0x29 gives 0xE9 ("é").
    unsigned cp = n == 0 ? c : c & (0x3F >> n);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      r += '?';
      ++i;
      continue;
    }
    r += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += static_cast<size_t>(n) + 1;
  }
  return r;
}

// Quoted-printable of ISO-8859-1 text; line ends (CR LF, LF or CR) become CR LF.
std::string QuotedPrintable(std::string_view ATexto) {
  static const char* hex = "0123456789ABCDEF";
  std::string r, linha;
  auto fecharLinha = [&](bool AFim) {
    // A blank or tab at the end of a line is encoded so that no transport strips it.
    if (!linha.empty() && (linha.back() == ' ' || linha.back() == '\t')) {
      const unsigned char c = static_cast<unsigned char>(linha.back());
      linha.pop_back();
      linha += '=';
      linha += hex[c >> 4];
      linha += hex[c & 15];
    }
    r += linha;
    // The last line gets no CR LF, so the text does not end in a line break unless the input did.
    if (!AFim) r += "\r\n";
    linha.clear();
  };
  for (size_t i = 0; i < ATexto.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ATexto[i]);
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line end; a lone CR or LF each close a line too.
      if (c == '\r' && i + 1 < ATexto.size() && ATexto[i + 1] == '\n') ++i;
      fecharLinha(false);
      continue;
    }
    std::string token;
    // Printable ASCII except "=", plus blank and tab, stay literal; everything else becomes "=XX"
    // in upper-case hex.
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
      token = static_cast<char>(c);
    } else {
      token = {'=', hex[c >> 4], hex[c & 15]};
    }
    // Soft break: lines stay at most 76 characters, the "=" included.
    if (linha.size() + token.size() > 75) {
      r += linha;
      r += "=\r\n";
      linha.clear();
    }
    linha += token;
  }
  fecharLinha(true);
  return r;
}

// RFC 2047 encoded words (UTF-8, Base64) for header text outside printable ASCII: each
// word holds at most 45 bytes (75 characters encoded), never splitting a character, and
// the words go on folded lines.
std::string HeaderText(std::string_view ATexto) {
  // Pure printable ASCII is returned unencoded and unfolded.
  if (IsAscii(ATexto)) return std::string(ATexto);
  std::string r;
  size_t ini = 0;
  while (ini < ATexto.size()) {
    size_t fim = std::min(ATexto.size(), ini + 45);
    // Steps back over UTF-8 continuation bytes, so a chunk ends before a character's lead byte.
    // The fim > ini + 1 guard keeps each chunk at least one byte long, so the loop always
    // advances.
    while (fim < ATexto.size() && fim > ini + 1 &&
           (static_cast<unsigned char>(ATexto[fim]) & 0xC0) == 0x80)
      --fim;
    // Encoded words after the first go on a folded continuation line, CR LF then a blank.
    if (!r.empty()) r += "\r\n ";
    r += "=?UTF-8?B?" + Base64(ATexto.substr(ini, fim - ini), false) + "?=";
    ini = fim;
  }
  return r;
}

std::string QuotedParam(std::string_view ATexto) {
  // Non-ASCII names become encoded words inside the quotes, with no backslash escaping.
  if (!IsAscii(ATexto)) return std::string("\"").append(HeaderText(ATexto)).append("\"");
  std::string r = "\"";
  for (char c : ATexto) {
    // In a quoted string a double quote or a backslash must be escaped with a backslash.
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

// "Nome <a@b>" keeps its address and encodes a non-ASCII display name.
std::string HeaderAddress(const std::string& AItem) {
  const auto lt = AItem.rfind('<');
  // Without "<", with "<" as the first byte (no display name) or with all-ASCII text, the item
  // passes unchanged.
  if (lt == std::string::npos || lt == 0 || IsAscii(AItem)) return AItem;
  // Only the display name before the last "<" is encoded; the "<...>" part is kept byte for byte.
  return HeaderText(Trim(std::string_view(AItem).substr(0, lt))) + " " + AItem.substr(lt);
}

std::string JoinAddresses(const std::vector<std::string>& ALista) {
  std::string r;
  for (const auto& a : ALista) {
    // Addresses are separated by a comma and a fold, so long lists stay on short header lines.
    if (!r.empty()) r += ",\r\n ";
    r += HeaderAddress(a);
  }
  return r;
}

std::string ContentTypeDoArquivo(const std::string& ANome) {
  static const std::pair<const char*, const char*> tabela[] = {
      {"csv", "text/csv"},        {"txt", "text/plain"}, {"json", "application/json"},
      {"xml", "text/xml"},        {"html", "text/html"}, {"htm", "text/html"},
      {"pdf", "application/pdf"}, {"png", "image/png"},  {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"gif", "image/gif"},  {"zip", "application/zip"},
  };
  // The extension is whatever follows the last "."; "Nota.PDF" lowercases to "pdf" and gives
  // application/pdf.
  const auto ponto = ANome.rfind('.');
  if (ponto != std::string::npos) {
    std::string ext = ANome.substr(ponto + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, t] : tabela)
      if (ext == e) return t;
  }
  // Reached with no "." or an extension missing from the table.
  return "application/octet-stream";
}

size_t FindNoCase(std::string_view AOnde, std::string_view AO, size_t ADesde) {
  // A needle longer than the haystack can never match; this also keeps the loop bound from being
  // misread.
  if (AO.size() > AOnde.size()) return std::string_view::npos;
  // Returns the first position at or after ADesde where all of AO matches, comparing
  // case-insensitively byte by byte.
  for (size_t i = ADesde; i + AO.size() <= AOnde.size(); ++i) {
    size_t k = 0;
    while (k < AO.size() && std::tolower(static_cast<unsigned char>(AOnde[i + k])) ==
                                std::tolower(static_cast<unsigned char>(AO[k])))
      ++k;
    if (k == AO.size()) return i;
  }
  return std::string_view::npos;
}

bool QuebraDeLinha(char c) { return c == '\n' || c == '\r'; }

// One match of <img.+?src=".+?,(.+?)" (case-insensitive, "." not crossing a line end)
// starting at or after ADesde: the captured text and the end of the match.
bool ProximaImagem(std::string_view ACorpo, size_t ADesde, std::string& ADados, size_t& AFim) {
  for (size_t ini = FindNoCase(ACorpo, "<img", ADesde); ini != std::string_view::npos;
       ini = FindNoCase(ACorpo, "<img", ini + 1)) {
    // The end of the line: no part of the match crosses it.
    size_t eol = ini + 4;
    while (eol < ACorpo.size() && !QuebraDeLinha(ACorpo[eol]))
      ++eol;
    // A prefix of the body rather than a slice, so positions found in it are still positions in
    // ACorpo.
    const std::string_view linha = ACorpo.substr(0, eol);
    // Starting at ini + 5 requires at least one character between "<img" and "src=", as ".+?"
    // needs.
    for (size_t src = FindNoCase(linha, "src=\"", ini + 5); src != std::string_view::npos;
         src = FindNoCase(linha, "src=\"", src + 1)) {
      // The comma search starts one character past the opening quote, since ".+?" before the comma
      // needs at least one character.
      for (size_t virgula = linha.find(',', src + 6); virgula != std::string_view::npos;
           virgula = linha.find(',', virgula + 1)) {
        // Starting two past the comma guarantees the captured text is at least one character long.
        const size_t aspas = linha.find('"', virgula + 2);
        // No closing quote before the line end means no later comma can succeed with this src
        // either, so the next src is tried.
        if (aspas == std::string_view::npos) break;
        ADados = std::string(linha.substr(virgula + 1, aspas - virgula - 1));
        // AFim lies just past the closing quote, where the caller resumes the search.
        AFim = aspas + 1;
        return true;
      }
    }
  }
  return false;
}

} // namespace

std::vector<std::string> ParseAddressList(std::string_view ALista) {
  std::vector<std::string> r;
  const std::string lista = Trim(ALista);
  size_t ini = 0;
  // "<=" lets the text after the last comma, or an empty list, still be taken as one item.
  while (ini <= lista.size()) {
    size_t fim = lista.find(',', ini);
    if (fim == std::string::npos) fim = lista.size();
    std::string item = Trim(std::string_view(lista).substr(ini, fim - ini));
    // An item holding CR, LF or NUL is refused, since it would end a header line early.
    if (item.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw EEnvioEmailException(Format("Endereço de e-mail inválido: \"%s\".", item.c_str()));
    // Empty items are dropped, so "a@b,,c@d" and a trailing comma still give two addresses.
    if (!item.empty()) r.push_back(std::move(item));
    ini = fim + 1;
  }
  return r;
}

std::string EnderecoEnvelope(std::string_view AItem) {
  const auto lt = AItem.rfind('<');
  const auto gt = AItem.rfind('>');
  // "Nome <a@b>" gives "a@b"; text without a "<" before a ">" is returned trimmed as a whole.
  if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt)
    return Trim(AItem.substr(lt + 1, gt - lt - 1));
  return Trim(AItem);
}

TCorpoPreparado PrepararCorpo(const std::string& ACorpo) {
  TCorpoPreparado r;
  r.Corpo = ACorpo;
  // Any "<" together with any ">" anywhere marks the body as HTML; no tag is parsed.
  const bool html = ACorpo.find('<') != std::string::npos && ACorpo.find('>') != std::string::npos;
  r.ContentType = html ? "text/html" : "text/plain";
  if (!html) return r;
  std::string dados;
  size_t fim = 0;
  // Matches are searched in the original ACorpo, so replacements already made in r.Corpo do not
  // shift them; desde = fim resumes after the previous match.
  for (size_t desde = 0, i = 0; ProximaImagem(ACorpo, desde, dados, fim); desde = fim, ++i) {
    const std::string url = "data:image/png;base64," + dados;
    // Only a PNG data URL with exactly this prefix is replaced, and only its first occurrence.
    // Imagens still receives every captured payload, so the index i in "cid:imagemN" matches the
    // position in Imagens.
    const auto p = r.Corpo.find(url);
    if (p != std::string::npos)
      r.Corpo.replace(p, url.size(), "cid:imagem" + std::to_string(i) + ".jpg");
    r.Imagens.push_back(DecodeBase64(dados));
  }
  return r;
}

std::string FormatarDataEmail(TDateTime AData) {
  static const char* dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateParts d = DecodeDateTime(AData);
  std::tm t{};
  t.tm_year = d.Ano - 1900;
  t.tm_mon = d.Mes - 1;
  t.tm_mday = d.Dia;
  t.tm_hour = d.Hora;
  t.tm_min = d.Min;
  t.tm_sec = d.Seg;
  // -1 lets mktime decide whether daylight saving time applies at that moment.
  t.tm_isdst = -1;
  std::mktime(&t); // fills in the local offset of that moment
  // tm_gmtoff holds seconds east of UTC; -10800 gives -180 minutes and is printed as "-0300".
  const long offset = t.tm_gmtoff / 60;
  const long absoluto = offset < 0 ? -offset : offset;
  // Indexing with DayOfWeek() - 1 makes a value of 1 select "Sun".
  return Format("%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", dias[DayOfWeek(AData) - 1], d.Dia,
                meses[d.Mes - 1], d.Ano, d.Hora, d.Min, d.Seg, offset < 0 ? '-' : '+',
                absoluto / 60, absoluto % 60);
}

std::string MontarMensagemMime(const TMensagemEmail& AMensagem, const std::string& ABoundary) {
  std::string m;
  if (!AMensagem.De.empty()) {
    m += "From: " + HeaderAddress(AMensagem.De) + "\r\n";
    // Reply-To always repeats the sender.
    m += "Reply-To: " + HeaderAddress(AMensagem.De) + "\r\n";
  }
  if (!AMensagem.Para.empty()) m += "To: " + JoinAddresses(AMensagem.Para) + "\r\n";
  if (!AMensagem.CC.empty()) m += "Cc: " + JoinAddresses(AMensagem.CC) + "\r\n";
  m += "Subject: " + HeaderText(AMensagem.Assunto) + "\r\n";
  // A zero date omits the Date header.
  if (AMensagem.Data != 0) m += "Date: " + FormatarDataEmail(AMensagem.Data) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + ABoundary + "\"\r\n";
  // The preamble is only for readers without MIME support; parsers skip everything before the
  // first boundary.
  m += "\r\nThis is a multi-part message in MIME format.\r\n";
  for (const TParteEmail& p : AMensagem.Partes) {
    // ABoundary must not occur in any part's encoded text, or readers would split the part there.
    m += "\r\n--" + ABoundary + "\r\n";
    if (p.Texto) {
      m += "Content-Type: " + p.ContentType + "; charset=\"ISO-8859-1\"\r\n";
      m += "Content-Transfer-Encoding: quoted-printable\r\n";
      m += "Content-Description: " + p.ContentType + "\r\n\r\n";
      // Text parts are converted from UTF-8 to Latin-1 before quoted-printable encoding, matching
      // the charset the header declares.
      m += QuotedPrintable(Utf8ToLatin1(p.Conteudo));
      continue;
    }
    // An explicit content type wins; otherwise it is guessed from the file name's extension.
    const std::string tipo =
        p.ContentType.empty() ? ContentTypeDoArquivo(p.FileName) : p.ContentType;
    m += "Content-Type: " + tipo;
    if (!p.FileName.empty()) m += "; name=" + QuotedParam(p.FileName);
    m += "\r\nContent-Transfer-Encoding: base64\r\n";
    m += std::string("Content-Disposition: ") + (p.Inline ? "inline" : "attachment");
    if (!p.FileName.empty()) m += "; filename=" + QuotedParam(p.FileName);
    m += "\r\n";
    // An inline part's Content-ID is its file name, unencoded, which is what a "cid:" reference in
    // the HTML body must name.
    if (p.Inline) m += "Content-ID: <" + p.FileName + ">\r\n";
    m += "\r\n" + Base64(p.Conteudo, true);
  }
  // The closing delimiter is the boundary with a trailing "--".
  m += "\r\n--" + ABoundary + "--\r\n";
  return m;
}

} // namespace vc
