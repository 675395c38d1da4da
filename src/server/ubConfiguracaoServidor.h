#pragma once
// [SERVIDOR] of "VarentimConnect.ini": where the server face listens and how many runs it
// takes at once.

#include <cstdint>
#include <string>

#include "base/uException.h"

namespace vc {

class EConfiguracaoServidor : public Exception {
public:
  using Exception::Exception;
};

struct TConfiguracaoServidor {
  std::string Endereco = "127.0.0.1";
  std::int32_t Porta = 8735;
  std::string Certificado;       // PEM file; with CHAVE: HTTPS
  std::string Chave;             // PEM file of the certificate's private key
  std::int32_t Execucoes = 4;    // runs at the same time
  std::int32_t Fila = 32;        // runs waiting for a free place
  std::int32_t Inatividade = 30; // seconds a connection may stay silent before it is closed
  std::int32_t Conexoes = 1000;  // connections open at the same time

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
