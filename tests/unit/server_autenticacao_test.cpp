// The API's log-in rules as pure logic: the Basic header, the digest and validity checks,
// and the brake on guessing with its end.

#include <gtest/gtest.h>

#include "base/ubEncryptUtils.h"
#include "server/ubAutenticacaoApi.h"
#include "server/ubConfiguracaoServidor.h"

using namespace vc;
using namespace std::chrono_literals;

namespace {

TLimitadorFalhas::TRelogio::time_point T(int ASegundos) {
  return TLimitadorFalhas::TRelogio::time_point(std::chrono::seconds(1000 + ASegundos));
}

} // namespace

TEST(ServidorAutenticacao, ReadsBasicCredentialsSplittingAtTheFirstColon) {
  const auto c = LerAutorizacaoBasic("Basic YXBpOnNlbmhhOmNvbTpkb2lz"); // api:senha:com:dois
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Usuario, "api");
  EXPECT_EQ(c->Senha, "senha:com:dois");
  EXPECT_TRUE(LerAutorizacaoBasic("basic   YTpi  ")); // a:b
  for (const char* ruim :
       {"", "Basic", "Basic ", "Bearer YTpi", "Basic YWJj" /* abc */, "Basic !!!!"})
    EXPECT_FALSE(LerAutorizacaoBasic(ruim)) << ruim;
}

TEST(ServidorAutenticacao, AcceptsOnlyAKnownUserWithTheRightPasswordWithinItsValidity) {
  const TDateTime hoje = EncodeDate(2024, 5, 10);
  TAutenticadorApi autenticador([&](const std::string& ANome) -> std::optional<TUsuarioApi> {
    if (ANome == "api") return TUsuarioApi{THashUtils::SHA256("certa"), 0};
    if (ANome == "ultimo") return TUsuarioApi{THashUtils::SHA256("certa"), hoje + 0.5};
    if (ANome == "vencido") return TUsuarioApi{THashUtils::SHA256("certa"), hoje - 1};
    if (ANome == "semsenha") return TUsuarioApi{"", 0};
    return std::nullopt;
  });
  struct TCaso {
    const char* Autorizacao;
    TAutenticacao Esperado;
  };
  int endereco = 0;
  for (const TCaso& c : {TCaso{"Basic YXBpOmNlcnRh", TAutenticacao::auAceito},     // api:certa
                         TCaso{"Basic dWx0aW1vOmNlcnRh", TAutenticacao::auAceito}, // ultimo:certa
                         TCaso{"Basic dmVuY2lkbzpjZXJ0YQ==", TAutenticacao::auRecusado}, // vencido
                         TCaso{"Basic YXBpOmVycmFkYQ==", TAutenticacao::auRecusado}, // api:errada
                         TCaso{"Basic c2Vtc2VuaGE6", TAutenticacao::auRecusado},     // semsenha:
                         TCaso{"Basic bmluZ3VlbTpjZXJ0YQ==", TAutenticacao::auRecusado},
                         TCaso{"", TAutenticacao::auRecusado}}) {
    std::string usuario;
    // Each case from its own address, so no brake is reached.
    EXPECT_EQ(
        autenticador.Autenticar(c.Autorizacao, std::to_string(++endereco), usuario, T(0), hoje),
        c.Esperado)
        << c.Autorizacao;
  }
}

TEST(ServidorAutenticacao, FiveFailuresInTheWindowBlockForSixtySecondsThenTheKeyIsFree) {
  TLimitadorFalhas limitador;
  for (int i = 0; i < 4; ++i)
    limitador.Falhou("a", T(i * 10));
  EXPECT_FALSE(limitador.Bloqueado("a", T(40)));
  // The first failure left the window: four in the last 60 s again, still free.
  limitador.Falhou("a", T(61));
  EXPECT_FALSE(limitador.Bloqueado("a", T(61)));
  limitador.Falhou("a", T(62)); // five within 60 s
  EXPECT_TRUE(limitador.Bloqueado("a", T(62)));
  EXPECT_TRUE(limitador.Bloqueado("a", T(121)));
  EXPECT_FALSE(limitador.Bloqueado("b", T(62)));
  EXPECT_FALSE(limitador.Bloqueado("a", T(122)));
}

TEST(ServidorAutenticacao, LockoutsGrowAndOutliveAFloodOfOtherKeysInBoundedMemory) {
  TLimitadorFalhas limitador(5, 60s, 60s, 3600s, 1000);
  const auto bloquear = [&](int ASegundo) {
    for (int i = 0; i < 5; ++i)
      limitador.Falhou("alvo", T(ASegundo));
  };
  struct TCaso {
    int Inicio, Espera; // the lockout starting at Inicio lasts Espera seconds
  };
  for (const TCaso& c : {TCaso{0, 60}, TCaso{100, 120}, TCaso{300, 240}, TCaso{600, 480}}) {
    bloquear(c.Inicio);
    EXPECT_EQ(limitador.Espera("alvo", T(c.Inicio)), std::chrono::seconds(c.Espera)) << c.Inicio;
  }
  // A hundred thousand other keys, each failing once: the table stays within its capacity
  // and the lockout is not pushed out by them.
  for (int i = 0; i < 100000; ++i)
    limitador.Falhou("outro" + std::to_string(i), T(700));
  EXPECT_LE(limitador.Tamanho(), 1000u);
  EXPECT_TRUE(limitador.Bloqueado("alvo", T(700)));
  // A success forgets the key's lockouts.
  limitador.Esquecer("alvo");
  bloquear(2000);
  EXPECT_EQ(limitador.Espera("alvo", T(2000)), 60s);
}

TEST(ServidorConfiguracao, LoopbackAddressesNeedNoCertificateOthersDo) {
  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
    EXPECT_TRUE(EnderecoLoopback(a)) << a;
  for (const char* a : {"0.0.0.0", "10.0.0.1", "::", "exemplo.com"})
    EXPECT_FALSE(EnderecoLoopback(a)) << a;
  TConfiguracaoServidor c;
  c.Endereco = "0.0.0.0";
  EXPECT_THROW(ValidarConfiguracaoServidor(c), EConfiguracaoServidor);
  c.Certificado = "c.pem";
  EXPECT_THROW(ValidarConfiguracaoServidor(c), EConfiguracaoServidor); // no key
  c.Chave = "k.pem";
  EXPECT_NO_THROW(ValidarConfiguracaoServidor(c));
}
