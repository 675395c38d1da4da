#pragma once
// [SERVIDOR] of "VarentimConnect.ini": where the server face listens, how many runs it
// takes at once and how much any client may hold of it; [AGENDADOR]: how it runs the
// schedules.

#include <cstdint>
#include <string>
#include <vector>

#include "base/uException.h"

namespace vc {

class EConfiguracaoServidor : public Exception {
public:
  using Exception::Exception;
};

struct TConfiguracaoServidor {
  std::string Endereco = "127.0.0.1";
  std::int32_t Porta = 8735;
  std::string Certificado;               // PEM file; with CHAVE: HTTPS
  std::string Chave;                     // PEM file of the certificate's private key
  std::int32_t Execucoes = 4;            // runs at the same time
  std::int32_t Fila = 32;                // runs waiting for a free place
  std::int32_t Inatividade = 30;         // seconds a connection may stay silent before it is closed
  std::int32_t Conexoes = 1000;          // connections open at the same time
  std::int32_t ConexoesPorEndereco = 64; // of them from one client address
  std::int32_t ConexoesSemLogin = 0;     // of them before a log-in; 0: half of Conexoes
  std::int32_t Cabecalho = 10;           // seconds for a request head before log-in
  std::int32_t CorposMib = 64;           // MiB of request bodies held at once, all together
  std::vector<std::string> ProxiesConfiaveis; // addresses whose X-Forwarded-For is believed
  std::string PrioridadesTls; // GnuTLS priorities; empty: TLS 1.2/1.3 with AEAD only

  // [AGENDADOR]
  bool Agendador = true;           // ATIVO: this server runs the schedules' ticks
  std::int32_t FalhasAlerta = 1;   // consecutive failed scheduled runs before the alert mail
  std::int32_t Tolerancia = 60;    // seconds late a tick may be first seen and still run
  std::int32_t Graca = 30;         // seconds unseen before a server's ticks are taken over
  std::int32_t RetencaoTicks = 30; // days the decided ticks are kept

  bool Https() const { return !Certificado.empty(); }
};

// Reads the section; a value out of range raises EConfiguracaoServidor naming it.
TConfiguracaoServidor LerConfiguracaoServidor(const std::string& AArquivo);
// Raises EConfiguracaoServidor when the settings cannot be served: a certificate without
// its key (or the reverse), or a non-loopback address without a certificate.
void ValidarConfiguracaoServidor(const TConfiguracaoServidor& AConfiguracao);
// True for 127.0.0.0/8, ::1 and "localhost".
bool EnderecoLoopback(const std::string& AEndereco);

} // namespace vc
