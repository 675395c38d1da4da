#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>

#include "actions/uEmail.h"

using namespace vc;

namespace {

TParametroConfiguracaoEmail Valido() {
  TParametroConfiguracaoEmail p;
  p.SetIsAtivo(TNaoSim::tSim);
  p.SetServidorSMTP("smtp.exemplo.com");
  p.SetConexaoSegura(true);
  p.SetUsuario("u");
  p.SetSenha("s");
  return p;
}

} // namespace

TEST(ParametroConfiguracaoEmail, DefaultsAndValidationInOrder) {
  TParametroConfiguracaoEmail padrao;
  EXPECT_EQ(padrao.Porta(), 25);
  EXPECT_EQ(padrao.TipoTLS(), TEmailTipo::tetNaoSuportado);
  EXPECT_EQ(padrao.ProtocoloSeguranca(), TProtocoloSeguranca::psSSLv2);
  EXPECT_EQ(padrao.IsAtivo(), TNaoSim::tNao);
  EXPECT_FALSE(padrao.ConexaoSegura());

  struct Caso {
    std::function<void(TParametroConfiguracaoEmail&)> mudar;
    const char* mensagem;
  };
  const Caso casos[] = {
      {[](auto& p) {
         p.SetIsAtivo(TNaoSim::tNao);
         p.SetServidorSMTP("");
       },
       "A configuração de e-mail não está habilitada"},
      {[](auto& p) {
         p.SetServidorSMTP("");
         p.SetPorta(0);
       },
       "Servidor SMTP para envio de e-mail não definido."},
      {[](auto& p) {
         p.SetUsuario("");
         p.SetSenha("");
       },
       "Usuário do e-mail não definido."},
      {[](auto& p) {
         p.SetSenha("");
         p.SetPorta(-1);
       },
       "Senha do e-mail não definida."},
      {[](auto& p) { p.SetPorta(0); }, "Porta não definida"},
      {[](auto& p) {
         p.SetConexaoSegura(false);
         p.SetUsuario("");
         p.SetSenha("");
       },
       nullptr},
  };
  for (const auto& c : casos) {
    TParametroConfiguracaoEmail p = Valido();
    c.mudar(p);
    if (!c.mensagem) {
      EXPECT_NO_THROW(TVEmail::New(&p));
      continue;
    }
    try {
      TVEmail::New(&p);
      ADD_FAILURE() << c.mensagem;
    } catch (const EEnvioEmailException& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
  }
  try {
    TVEmail::New(nullptr);
    ADD_FAILURE();
  } catch (const EEnvioEmailException& e) {
    EXPECT_EQ(e.Message(), "Parâmetro de configuração de envio de e-mail não definido.");
  }
}

TEST(ParametroConfiguracaoEmail, TlsVersionIsAMinimumAndOldSslIsNeverAsked) {
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psSSLv2), CURL_SSLVERSION_DEFAULT);
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psSSLv23), CURL_SSLVERSION_DEFAULT);
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psSSLv3), CURL_SSLVERSION_DEFAULT);
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psTLSv1), CURL_SSLVERSION_TLSv1_0);
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psTLSv1_1), CURL_SSLVERSION_TLSv1_1);
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psTLSv1_2), CURL_SSLVERSION_TLSv1_2);
  EXPECT_EQ(VersaoTLSMinima(TProtocoloSeguranca::psAutomatico), CURL_SSLVERSION_DEFAULT);
  try {
    VersaoTLSMinima(static_cast<TProtocoloSeguranca>(9));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Protocolo de segurança não encontrado em: TIdSSLVersion");
  }
}

TEST(EmailAddresses, ListAndEnvelope) {
  EXPECT_EQ(ParseAddressList("  a@x.com, Nome <b@y.com> ,,c@z.com  "),
            (std::vector<std::string>{"a@x.com", "Nome <b@y.com>", "c@z.com"}));
  EXPECT_TRUE(ParseAddressList("   ").empty());
  EXPECT_THROW(ParseAddressList("a@x.com\r\nBcc: z@z.com"), EEnvioEmailException);
  EXPECT_EQ(EnderecoEnvelope("Nome <b@y.com>"), "b@y.com");
  EXPECT_EQ(EnderecoEnvelope(" a@x.com "), "a@x.com");
}

TEST(EmailCorpo, PlainHtmlAndEmbeddedPngImages) {
  EXPECT_EQ(PrepararCorpo("Sem marcação").ContentType, "text/plain");
  EXPECT_EQ(PrepararCorpo("só > aqui").ContentType, "text/plain");
  // An error text with both characters is sent as HTML too.
  TCorpoPreparado erro = PrepararCorpo("Erro: valor < 0 e > 10");
  EXPECT_EQ(erro.ContentType, "text/html");
  EXPECT_TRUE(erro.Imagens.empty());

  const std::string corpo = "<p>Oi</p><IMG alt=\"a\" SRC=\"data:image/png;base64,iVBORw0=\">\r\n"
                            "<img src=\"data:image/png;base64,AAEC/w==\" width=1>"
                            "<img src=\"data:image/gif;base64,R0lG\">";
  TCorpoPreparado p = PrepararCorpo(corpo);
  EXPECT_EQ(p.ContentType, "text/html");
  EXPECT_EQ(p.Corpo, "<p>Oi</p><IMG alt=\"a\" SRC=\"cid:imagem0.jpg\">\r\n"
                     "<img src=\"cid:imagem1.jpg\" width=1>"
                     "<img src=\"data:image/gif;base64,R0lG\">");
  ASSERT_EQ(p.Imagens.size(), 3u);
  EXPECT_EQ(p.Imagens[0], std::string("\x89PNG\r", 5));
  EXPECT_EQ(p.Imagens[1], std::string("\x00\x01\x02\xff", 4));
  EXPECT_EQ(p.Imagens[2], "GIF"); // attached, but its data URL stays in the body

  // A tag whose src has no comma before the line ends is no image.
  EXPECT_TRUE(PrepararCorpo("<img src=\"x.png\">\n<b>,\"</b>").Imagens.empty());
}

TEST(EmailMime, WholeMessageText) {
  TMensagemEmail m;
  m.De = "envio@exemplo.com";
  m.Para = {"a@x.com", "Zé <b@y.com>"};
  m.CC = {"c@z.com"};
  m.CCO = {"oculto@z.com"};
  m.Assunto = "Relatório";
  m.Data = EncodeDateTime(2026, 12, 13, 9, 30, 5, 0);
  TParteEmail img;
  img.ContentType = "image/jpeg";
  img.Conteudo = "PNG";
  img.FileName = "imagem0.jpg";
  img.Inline = true;
  TParteEmail texto;
  texto.Texto = true;
  texto.ContentType = "text/html";
  texto.Conteudo = "Olá = ação\nlinha 2 \n" + std::string(80, 'x');
  TParteEmail anexo;
  anexo.Conteudo = "a;b\r\n";
  anexo.FileName = "dados.csv";
  m.Partes = {img, texto, anexo};

  EXPECT_EQ(MontarMensagemMime(m, "BND"),
            "From: envio@exemplo.com\r\n"
            "Reply-To: envio@exemplo.com\r\n"
            "To: a@x.com,\r\n =?UTF-8?B?WsOp?= <b@y.com>\r\n"
            "Cc: c@z.com\r\n"
            "Subject: =?UTF-8?B?UmVsYXTDs3Jpbw==?=\r\n"
            "Date: Sun, 13 Dec 2026 09:30:05 +0000\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"BND\"\r\n"
            "\r\nThis is a multi-part message in MIME format.\r\n"
            "\r\n--BND\r\n"
            "Content-Type: image/jpeg; name=\"imagem0.jpg\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: inline; filename=\"imagem0.jpg\"\r\n"
            "Content-ID: <imagem0.jpg>\r\n"
            "\r\nUE5H"
            "\r\n--BND\r\n"
            "Content-Type: text/html; charset=\"ISO-8859-1\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "Content-Description: text/html\r\n"
            "\r\n"
            "Ol=E1 =3D a=E7=E3o\r\n"
            "linha 2=20\r\n" +
                std::string(75, 'x') + "=\r\n" + std::string(5, 'x') +
                "\r\n--BND\r\n"
                "Content-Type: text/csv; name=\"dados.csv\"\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"dados.csv\"\r\n"
                "\r\nYTtiDQo="
                "\r\n--BND--\r\n");
}

TEST(EmailMime, LongSubjectIsFoldedIntoWholeCharacterWords) {
  TMensagemEmail m;
  m.Assunto = "Erro durante geração do processo Exportação diária de vendas e devoluções";
  const std::string texto = MontarMensagemMime(m, "B");
  const auto ini = texto.find("Subject: ");
  const std::string assunto = texto.substr(ini, texto.find("\r\nMIME-Version") - ini);
  EXPECT_EQ(assunto,
            "Subject: =?UTF-8?B?RXJybyBkdXJhbnRlIGdlcmHDp8OjbyBkbyBwcm9jZXNzbyBFeHBvcnRhw6c=?=\r\n"
            " =?UTF-8?B?w6NvIGRpw6FyaWEgZGUgdmVuZGFzIGUgZGV2b2x1w6fDtWVz?=");
}

TEST(EmailUtils, AccountParametersLogInOnlyWithTls) {
  TEmail conta;
  conta.SetHost("smtp.x");
  conta.SetPorta(587);
  conta.SetConta("c@x");
  conta.SetUsuario("u");
  conta.SetSenha("s");
  conta.SetTipoTLS(TEmailTipo::tetRequerido);
  conta.SetVersaoTLS(TProtocoloSeguranca::psTLSv1_2);
  TParametroConfiguracaoEmail p = TEmailUtils::Parametros(conta);
  EXPECT_EQ(p.ServidorSMTP(), "smtp.x");
  EXPECT_EQ(p.Porta(), 587);
  EXPECT_EQ(p.Conta(), "c@x");
  EXPECT_FALSE(p.ConexaoSegura());
  EXPECT_FALSE(p.UsaTLS());
  EXPECT_EQ(p.TipoTLS(), TEmailTipo::tetRequerido);
  EXPECT_EQ(p.ProtocoloSeguranca(), TProtocoloSeguranca::psTLSv1_2);
  EXPECT_EQ(p.IsAtivo(), TNaoSim::tSim);
  conta.SetUsaTLS(true);
  p = TEmailUtils::Parametros(conta);
  EXPECT_TRUE(p.ConexaoSegura());
  EXPECT_TRUE(p.UsaTLS());
}
