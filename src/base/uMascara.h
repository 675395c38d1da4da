#pragma once
// Secrets kept out of what people read: request logs, log lines, the run history and the
// errors built from a peer's answer. Every masked value becomes "***".

#include <cstddef>
#include <string>
#include <string_view>

namespace vc {

inline constexpr const char* KMascara = "***";
// How much of an answer's body an error message quotes.
inline constexpr std::size_t KTamanhoTextoResposta = 2048;

// True for a header, member or field name that looks like a secret's: it contains
// (case-insensitively) authorization, token, key, secret, password, passwd, pwd, senha,
// chave, segredo, cookie, credential, signature or session.
bool NomeSecreto(std::string_view ANome);

// "Name: value" with a secret-looking name keeps the name and loses the value; an
// Authorization or Proxy-Authorization value keeps its scheme word ("Bearer ***").
// Other lines are returned unchanged.
std::string MascararCabecalho(std::string_view ALinha);

// One address or request target ("https://u:p@h/x?a=1", "/x?a=1"): the password of its
// user information and the value of every "name=value" item of its query are masked.
std::string MascararUrl(std::string_view AUrl);

// Every address written as scheme://... inside a free text masked as MascararUrl does.
std::string MascararUrlsNoTexto(std::string_view ATexto);

// The text of an answer's body as an error may quote it: values under secret-looking names
// masked (JSON members, name=value fields, XML elements), then cut to
// KTamanhoTextoResposta bytes (at a character boundary) followed by "...".
std::string TextoSeguroResposta(std::string_view ACorpo);

} // namespace vc
