/*
 * Sends real mail through the SMTP test server, then checks what arrived in each TLS mode and how
 * each kind of failed send is reported. A test builds sending parameters or an account and sends
 * to a recipient made unique by Marca. Recebido then finds the server's JSON note that names that
 * recipient, along with the .eml file beside it. Analise runs the Python MIME summary over the
 * .eml to get a JSON view of its headers and parts. Failure cases expect ECurlError carrying the
 * curl code of the step that failed. Since the tests share only the server's mail folder, the
 * random mark keeps one message from matching another.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "TestSupport.h"
#include "actions/uEmail.h"

using namespace vc;
using namespace vc::test;
using nlohmann::json;

namespace {

// The generator is seeded once per process. The mark makes each recipient unique, so Recebido
// finds this run's message and not one left in the shared mail folder by an earlier run.
std::string Marca() {
  static std::mt19937 gerador{std::random_device{}()};
  return "m" + std::to_string(gerador());
}

// Builds active parameters for the server port named by APortaChave, with the login credentials
// and the CA bundle from NET_TLS_CA. TLS is used for every type except tetNaoSuportado, and the
// protocol is pinned to TLS 1.2. Callers clear the user, the password or the CA bundle to reach
// the plain and failing cases.
TParametroConfiguracaoEmail Parametros(const char* APortaChave, TEmailTipo ATipo) {
  TParametroConfiguracaoEmail p;
  p.SetIsAtivo(TNaoSim::tSim);
  p.SetServidorSMTP(ServiceValue("SMTP_HOST"));
  p.SetPorta(std::stoi(ServiceValue(APortaChave)));
  p.SetConta("envio@exemplo.test");
  p.SetUsuario(ServiceValue("SMTP_USER"));
  p.SetSenha(ServiceValue("SMTP_PASSWORD"));
  p.SetConexaoSegura(true);
  p.SetUsaTLS(ATipo != TEmailTipo::tetNaoSuportado);
  p.SetTipoTLS(ATipo);
  p.SetProtocoloSeguranca(TProtocoloSeguranca::psTLSv1_2);
  p.SetCaBundle(ServiceValue("NET_TLS_CA"));
  return p;
}

// The received message whose envelope names the recipient: raw bytes and the server's
// notes (port, tls, login, sender, recipients).
struct TRecebido {
  std::string Bytes;
  // The JSON note the server writes beside each message: port, tls, login, sender and envelope
  // recipients.
  json Notas;
  // The path of the .eml file, handed to Analise.
  std::string Arquivo;
};

// Scans each .json note in the mail folder, in directory order, and returns the first whose
// rcpt_tos lists ARecipiente, reading the .eml with the same stem. If none matches it throws, so a
// message that never arrived fails here and does not surface later as empty fields.
TRecebido Recebido(const std::string& ARecipiente) {
  for (const auto& e : std::filesystem::directory_iterator(ServiceValue("SMTP_MAILDIR"))) {
    if (e.path().extension() != ".json") continue;
    json notas = json::parse(ReadFileBytes(e.path().string()));
    for (const auto& r : notas["rcpt_tos"])
      if (r == ARecipiente) {
        auto eml = e.path();
        eml.replace_extension(".eml");
        return {ReadFileBytes(eml.string()), notas, eml.string()};
      }
  }
  throw std::runtime_error("no message for " + ARecipiente);
}

// How Python's e-mail parser reads the message.
json Analise(const std::string& AArquivo) {
  // The .eml path is wrapped in single quotes for the shell. The script's standard output is its
  // whole JSON answer, read in 4096-byte chunks until fread returns 0.
  const std::string cmd =
      "/usr/bin/python3 " VC_FIXTURES_DIR "/net/mime_summary.py '" + AArquivo + "'";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) throw std::runtime_error("popen");
  std::string saida;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    saida.append(buf, n);
  ::pclose(f);
  // json::parse throws on empty or non-JSON output, so a script that printed nothing fails the
  // test at this point.
  return json::parse(saida);
}

std::string Base64(const std::string& ABytes) {
  // Allocates four output characters per started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes after them: 10 bytes give 4*4+1 = 17.
  std::string r(4 * ((ABytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                reinterpret_cast<const unsigned char*>(ABytes.data()),
                                static_cast<int>(ABytes.size()));
  // EVP_EncodeBlock returns the encoded length without the NUL, so this resize drops the
  // terminator.
  r.resize(static_cast<size_t>(n));
  return r;
}

// Writes lower-case hex, two digits per byte, high nibble first, so byte 0xff gives "ff". The
// result is compared with the summary's hex field to check parts byte for byte.
std::string Hex(const std::string& ABytes) {
  static const char* h = "0123456789abcdef";
  std::string r;
  for (unsigned char c : ABytes) {
    r += h[c >> 4];
    r += h[c & 15];
  }
  return r;
}

} // namespace

// Each case sends one message to three recipients, then checks the server's notes (whether TLS was
// used and the login name) and the parsed message.
TEST(SmtpEnvio, TlsModesWithLogin) {
  VC_REQUIRE_SERVICE("SMTP_STARTTLS_PORT");
  struct Caso {
    const char* nome;
    const char* porta;
    TEmailTipo tipo;
    bool tls;
    const char* login;
  };
  const Caso casos[] = {
      {"STARTTLS required", "SMTP_STARTTLS_PORT", TEmailTipo::tetRequerido, true, "vcmail"},
      {"STARTTLS when offered", "SMTP_STARTTLS_PORT", TEmailTipo::tetExplicito, true, "vcmail"},
      {"implicit TLS", "SMTP_IMPLICIT_PORT", TEmailTipo::tetImplicito, true, "vcmail"},
      // Without a user name nothing secret goes over the line: sent in the clear.
      {"STARTTLS not offered, no log-in", "SMTP_PLAIN_PORT", TEmailTipo::tetExplicito, false,
       nullptr},
  };
  for (const auto& c : casos) {
    const std::string marca = Marca();
    const std::string para = "para-" + marca + "@exemplo.test";
    TParametroConfiguracaoEmail p = Parametros(c.porta, c.tipo);
    // Turning off the secure connection and clearing the user leaves no credentials. This lets the
    // explicit mode go on in the clear on the plain port, where FailuresRaise shows it must refuse
    // when a user name is present.
    if (!c.login) {
      p.SetConexaoSegura(false); // no authentication at all
      p.SetUsuario("");
    }
    // Para has a leading space and a display-name form, and the subject has outer spaces. The
    // checks below expect bare envelope addresses and a trimmed subject.
    TVEmail::New(&p)
        ->Para(" " + para + ", Cópia <copia-" + marca + "@exemplo.test>")
        .CCO("oculto-" + marca + "@exemplo.test")
        .Assunto("  Teste " + std::string(c.nome) + "  ")
        .Corpo("Linha 1\nLinha 2")
        .Enviar();
    TRecebido r = Recebido(para);
    EXPECT_EQ(r.Notas["tls"], c.tls) << c.nome;
    if (c.login)
      EXPECT_EQ(r.Notas["login"], c.login) << c.nome;
    else
      EXPECT_EQ(r.Notas["login"], nullptr) << c.nome;
    EXPECT_EQ(r.Notas["mail_from"], "envio@exemplo.test") << c.nome;
    // The envelope lists the To, Cc and Bcc addresses in that order. The bcc header check and the
    // byte search below show the Bcc address is kept out of the message itself.
    EXPECT_EQ(r.Notas["rcpt_tos"], json::array({para, "copia-" + marca + "@exemplo.test",
                                                "oculto-" + marca + "@exemplo.test"}))
        << c.nome;
    json a = Analise(r.Arquivo);
    EXPECT_EQ(a["subject"], "Teste " + std::string(c.nome));
    EXPECT_EQ(a["bcc"], nullptr);
    EXPECT_EQ(r.Bytes.find("oculto-"), std::string::npos) << c.nome;
    // bare_lf being false, together with the \r\n in the part text, shows that the \n in Corpo was
    // sent as CRLF.
    EXPECT_FALSE(a["bare_lf"].get<bool>());
    ASSERT_EQ(a["parts"].size(), 1u);
    EXPECT_EQ(a["parts"][0]["content_type"], "text/plain");
    EXPECT_EQ(a["parts"][0]["text"], "Linha 1\r\nLinha 2");
  }
}

// Each case must throw ECurlError with the expected code; a send that succeeds records a failure
// and the loop goes on. For CURLE_USE_SSL_FAILED the message must also hold the program's text
// naming the missing STARTTLS.
TEST(SmtpEnvio, FailuresRaise) {
  VC_REQUIRE_SERVICE("SMTP_STARTTLS_PORT");
  struct Caso {
    const char* nome;
    const char* porta;
    TEmailTipo tipo;
    const char* senha;
    bool comCa;
    CURLcode codigo;
  };
  const Caso casos[] = {
      {"STARTTLS required but not offered", "SMTP_PLAIN_PORT", TEmailTipo::tetRequerido, nullptr,
       true, CURLE_USE_SSL_FAILED},
      // With a user name the explicit mode never sends the password in the clear.
      {"explicit with log-in, STARTTLS not offered", "SMTP_PLAIN_PORT", TEmailTipo::tetExplicito,
       nullptr, true, CURLE_USE_SSL_FAILED},
      {"wrong password", "SMTP_STARTTLS_PORT", TEmailTipo::tetRequerido, "errada", true,
       CURLE_LOGIN_DENIED},
      {"wrong password, implicit", "SMTP_IMPLICIT_PORT", TEmailTipo::tetImplicito, "errada", true,
       CURLE_LOGIN_DENIED},
      {"certificate not trusted", "SMTP_IMPLICIT_PORT", TEmailTipo::tetImplicito, nullptr, false,
       CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const auto& c : casos) {
    TParametroConfiguracaoEmail p = Parametros(c.porta, c.tipo);
    if (c.senha) p.SetSenha(c.senha);
    // Without the CA bundle from NET_TLS_CA, the test server's certificate is not verified, and
    // the implicit connection fails with CURLE_PEER_FAILED_VERIFICATION.
    if (!c.comCa) p.SetCaBundle("");
    try {
      TVEmail::New(&p)->Para("x@exemplo.test").Assunto("falha").Corpo("x").Enviar();
      ADD_FAILURE() << c.nome << ": no error";
    } catch (const ECurlError& e) {
      EXPECT_EQ(e.CurlCode(), c.codigo) << c.nome << ": " << e.Message();
      if (c.codigo == CURLE_USE_SSL_FAILED) {
        EXPECT_NE(e.Message().find("servidor SMTP não ofereceu STARTTLS"), std::string::npos)
            << e.Message();
      }
    }
  }
  // Without login the server that requires it refuses the message.
  TParametroConfiguracaoEmail p = Parametros("SMTP_IMPLICIT_PORT", TEmailTipo::tetImplicito);
  p.SetConexaoSegura(false);
  EXPECT_THROW(TVEmail::New(&p)->Para("x@exemplo.test").Corpo("x").Enviar(), ECurlError);
}

// A stored-account send with UsaTLS false: the user and password are set, yet the notes must show
// no login and no TLS. The account address becomes both From and Reply-To, and a Date header is
// added.
TEST(SmtpEnvio, AccountWithoutTlsNeverLogsIn) {
  VC_REQUIRE_SERVICE("SMTP_PLAIN_PORT");
  const std::string para = "plano-" + Marca() + "@exemplo.test";
  TEmail conta;
  conta.SetHost(ServiceValue("SMTP_HOST"));
  conta.SetPorta(std::stoi(ServiceValue("SMTP_PLAIN_PORT")));
  conta.SetConta("conta@exemplo.test");
  conta.SetUsuario(ServiceValue("SMTP_USER"));
  conta.SetSenha(ServiceValue("SMTP_PASSWORD"));
  conta.SetDestinatario(para);
  conta.SetUsaTLS(false);
  TEmailUtils::Send(conta, "Sucesso durante geração do processo X", "X.");
  TRecebido r = Recebido(para);
  EXPECT_EQ(r.Notas["login"], nullptr);
  EXPECT_EQ(r.Notas["tls"], false);
  json a = Analise(r.Arquivo);
  EXPECT_EQ(a["subject"], "Sucesso durante geração do processo X");
  EXPECT_EQ(a["from"], "conta@exemplo.test");
  EXPECT_EQ(a["reply_to"], "conta@exemplo.test");
  EXPECT_NE(a["date"], nullptr);
}

// The HTML body embeds two images as base64 data URIs. Send must lift each one into an inline part
// named imagemN.jpg with a matching Content-ID, rewrite its src to cid:, and add the CSV text as
// an attachment.
TEST(SmtpEnvio, HtmlWithTwoPngImagesAndAnAttachment) {
  VC_REQUIRE_SERVICE("SMTP_STARTTLS_PORT");
  static const char kPng1[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR-um";
  static const char kPng2[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR-dois\xff";
  // Using sizeof minus one drops the literal's terminating NUL but keeps the NUL bytes inside it,
  // which a const char* constructor would stop at.
  const std::string png1(kPng1, sizeof kPng1 - 1), png2(kPng2, sizeof kPng2 - 1);
  const std::string para = "html-" + Marca() + "@exemplo.test";
  TEmail conta;
  conta.SetHost(ServiceValue("SMTP_HOST"));
  conta.SetPorta(std::stoi(ServiceValue("SMTP_STARTTLS_PORT")));
  conta.SetConta("conta@exemplo.test");
  conta.SetUsuario(ServiceValue("SMTP_USER"));
  conta.SetSenha(ServiceValue("SMTP_PASSWORD"));
  conta.SetDestinatario(para);
  conta.SetUsaTLS(true);
  conta.SetTipoTLS(TEmailTipo::tetRequerido);
  conta.SetVersaoTLS(TProtocoloSeguranca::psAutomatico);
  const std::string corpo = "<html><body><p>Relatório de vendas</p>\n"
                            "<img src=\"data:image/png;base64," +
                            Base64(png1) +
                            "\">\n"
                            "<p><img alt=\"2\" src=\"data:image/png;base64," +
                            Base64(png2) +
                            "\"></p>\n"
                            "</body></html>";
  const std::string anexo = "cliente;total\r\nJoão;10,5\r\n";
  // The fixed send time must come back in the Date header with a +0000 offset. The attachment
  // bytes come from anexo, while the path only gives the part its name vendas.csv. The last
  // argument is the CA bundle for the required STARTTLS.
  TEmailUtils::Send(conta, "Relatório", corpo, EncodeDateTime(2026, 12, 13, 8, 0, 0, 0),
                    "/tmp/saida/vendas.csv", &anexo, ServiceValue("NET_TLS_CA"));

  TRecebido r = Recebido(para);
  json a = Analise(r.Arquivo);
  EXPECT_EQ(a["content_type"], "multipart/mixed");
  EXPECT_TRUE(a["defects"].empty()) << a["defects"];
  EXPECT_FALSE(a["bare_lf"].get<bool>());
  EXPECT_EQ(a["date"], "Sun, 13 Dec 2026 08:00:00 +0000");
  const json& partes = a["parts"];
  // The expected part order is the two images, then the HTML, then the attachment. dump(1) prints
  // the whole summary when the count differs.
  ASSERT_EQ(partes.size(), 4u) << a.dump(1);
  for (int i = 0; i < 2; ++i) {
    const std::string nome = "imagem" + std::to_string(i) + ".jpg";
    EXPECT_EQ(partes[i]["content_type"], "image/jpeg");
    EXPECT_EQ(partes[i]["disposition"], "inline");
    EXPECT_EQ(partes[i]["filename"], nome);
    EXPECT_EQ(partes[i]["content_id"], "<" + nome + ">");
    EXPECT_EQ(partes[i]["hex"], Hex(i == 0 ? png1 : png2));
  }
  EXPECT_EQ(partes[2]["content_type"], "text/html");
  // The HTML goes out as ISO-8859-1, yet the summary decodes it back to the same accented text,
  // with each \n turned into \r\n and each data URI replaced by its cid reference.
  EXPECT_EQ(partes[2]["charset"], "iso-8859-1");
  EXPECT_EQ(partes[2]["text"], "<html><body><p>Relatório de vendas</p>\r\n"
                               "<img src=\"cid:imagem0.jpg\">\r\n"
                               "<p><img alt=\"2\" src=\"cid:imagem1.jpg\"></p>\r\n"
                               "</body></html>");
  EXPECT_EQ(partes[3]["disposition"], "attachment");
  EXPECT_EQ(partes[3]["filename"], "vendas.csv");
  EXPECT_EQ(partes[3]["content_type"], "text/csv");
  EXPECT_EQ(partes[3]["hex"], Hex(anexo));
}
