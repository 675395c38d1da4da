/*
 * Reads the [SERVIDOR] and [AGENDADOR] sections of an INI file into a TConfiguracaoServidor whose
 * member defaults serve as fallbacks, range-checking every integer and rejecting any trusted-proxy
 * entry that is not an IPv4 or IPv6 literal. ValidarConfiguracaoServidor is a separate check on an
 * already-read configuration: the certificate and key must come as a pair, and without HTTPS only
 * a loopback address (tested by EnderecoLoopback) is accepted.
 */
#include "server/ubConfiguracaoServidor.h"

#include <arpa/inet.h>

#include "base/uIniFileReader.h"

namespace vc {

namespace {

constexpr const char* KSecao = "SERVIDOR";

std::int32_t Inteiro(const TIniFile& AIni, const char* AChave, std::int32_t APadrao,
                     std::int64_t AMinimo, std::int64_t AMaximo, const char* ASecao = KSecao) {
  // The value is held as 64-bit and checked before narrowing, so the bounds guarantee it fits;
  // PORTA=70000 raises "[SERVIDOR] PORTA deve estar entre 1 e 65535: 70000.".
  const std::int64_t valor = AIni.ReadInteger(ASecao, AChave, APadrao);
  if (valor < AMinimo || valor > AMaximo)
    throw EConfiguracaoServidor("[" + std::string(ASecao) + "] " + std::string(AChave) +
                                " deve estar entre " + std::to_string(AMinimo) + " e " +
                                std::to_string(AMaximo) + ": " + std::to_string(valor) + ".");
  return static_cast<std::int32_t>(valor);
}

} // namespace

TConfiguracaoServidor LerConfiguracaoServidor(const std::string& AArquivo) {
  const TIniFile ini = LoadIniFile(AArquivo);
  TConfiguracaoServidor c;
  c.Endereco = ini.ReadString(KSecao, "ENDERECO", c.Endereco);
  // A key present with a blank value still falls back to loopback.
  if (c.Endereco.empty()) c.Endereco = "127.0.0.1";
  c.Porta = Inteiro(ini, "PORTA", c.Porta, 1, 65535);
  c.Certificado = ini.ReadString(KSecao, "CERTIFICADO", "");
  c.Chave = ini.ReadString(KSecao, "CHAVE", "");
  c.Execucoes = Inteiro(ini, "EXECUCOES", c.Execucoes, 1, 256);
  c.Fila = Inteiro(ini, "FILA", c.Fila, 0, 100000);
  c.Inatividade = Inteiro(ini, "INATIVIDADE", c.Inatividade, 1, 3600);
  c.Conexoes = Inteiro(ini, "CONEXOES", c.Conexoes, 16, 100000);
  c.ConexoesPorEndereco = Inteiro(ini, "CONEXOES_POR_ENDERECO", c.ConexoesPorEndereco, 1, 100000);
  // Must follow CONEXOES: with CONEXOES=1000 the default is 500 and the ceiling 1000; since
  // CONEXOES is at least 16, the default is at least 8 and always in range.
  c.ConexoesSemLogin = Inteiro(ini, "CONEXOES_SEM_LOGIN", c.Conexoes / 2, 1, c.Conexoes);
  c.Cabecalho = Inteiro(ini, "CABECALHO", c.Cabecalho, 1, 3600);
  c.CorposMib = Inteiro(ini, "CORPOS_MIB", c.CorposMib, 1, 65536);
  const std::string proxies = ini.ReadString(KSecao, "PROXIES_CONFIAVEIS", "");
  size_t inicio = 0;
  // Using <= visits the item after the last comma; an empty list runs once with an empty item,
  // which is skipped.
  while (inicio <= proxies.size()) {
    size_t fim = proxies.find(',', inicio);
    if (fim == std::string::npos) fim = proxies.size();
    std::string proxy = proxies.substr(inicio, fim - inicio);
    // An all-blank item becomes empty here, and the next erase then starts at npos+1, which is 0.
    proxy.erase(0, proxy.find_first_not_of(" \t"));
    proxy.erase(proxy.find_last_not_of(" \t") + 1);
    if (!proxy.empty()) {
      in6_addr v6{};
      in_addr v4{};
      if (::inet_pton(AF_INET, proxy.c_str(), &v4) != 1 &&
          ::inet_pton(AF_INET6, proxy.c_str(), &v6) != 1)
        throw EConfiguracaoServidor("[SERVIDOR] PROXIES_CONFIAVEIS deve listar endereços IP "
                                    "separados por vírgula: " +
                                    proxy + ".");
      c.ProxiesConfiaveis.push_back(proxy);
    }
    // After the last item fim equals the size, so inicio passes it and the loop ends.
    inicio = fim + 1;
  }
  c.PrioridadesTls = ini.ReadString(KSecao, "TLS_PRIORIDADES", "");
  constexpr const char* KAgenda = "AGENDADOR";
  // Only 0 or 1 is accepted; absent means on.
  c.Agendador = Inteiro(ini, "ATIVO", 1, 0, 1, KAgenda) == 1;
  c.FalhasAlerta = Inteiro(ini, "FALHAS_ALERTA", c.FalhasAlerta, 1, 1000, KAgenda);
  c.Tolerancia = Inteiro(ini, "TOLERANCIA", c.Tolerancia, 1, 86400, KAgenda);
  c.Graca = Inteiro(ini, "GRACA", c.Graca, 5, 3600, KAgenda);
  c.RetencaoTicks = Inteiro(ini, "DIAS_TICKS", c.RetencaoTicks, 1, 3650, KAgenda);
  return c;
}

bool EnderecoLoopback(const std::string& AEndereco) {
  // Only the exact string, not other host names.
  if (AEndereco == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, AEndereco.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, AEndereco.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

void ValidarConfiguracaoServidor(const TConfiguracaoServidor& AConfiguracao) {
  // Rejects exactly one of the two being set.
  if (AConfiguracao.Certificado.empty() != AConfiguracao.Chave.empty())
    throw EConfiguracaoServidor(
        "[SERVIDOR] CERTIFICADO e CHAVE devem ser informados juntos (arquivos PEM).");
  // Plain HTTP is allowed only on a loopback address.
  if (!AConfiguracao.Https() && !EnderecoLoopback(AConfiguracao.Endereco))
    throw EConfiguracaoServidor("O servidor só escuta em " + AConfiguracao.Endereco +
                                " com HTTPS: informe [SERVIDOR] CERTIFICADO e CHAVE, ou use "
                                "ENDERECO=127.0.0.1.");
}

} // namespace vc
