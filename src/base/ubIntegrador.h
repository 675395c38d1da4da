#pragma once
// The program's coded exception and the integrator log file.

#include <array>
#include <cstdint>
#include <string>

#include "base/uException.h"

namespace vc {

// The program's codes, in one table: the codes 0..9 of the coded exception (with their
// texts below) and the exit codes the command line ends with. A lower layer raises a typed
// error carrying its code; the faces map codes to exit codes and answers in one place each.
inline constexpr int KSaidaSucesso = 0;
inline constexpr int KSaidaArgumentoInvalido = 1; // no "-NAME", or the session did not load
inline constexpr int KSaidaComandoFalhou = 1;     // a command ("--importar", ...) failed otherwise
inline constexpr int KSaidaProcessoInexistente = 2;
inline constexpr int KSaidaDataNaoInformada = 3;
inline constexpr int KSaidaDataInvalida = 4;
inline constexpr int KSaidaDadosInvalidos = 5;   // a file or data refused
inline constexpr int KSaidaRespostaHttp = 6;     // an HTTP answer outside 2xx
inline constexpr int KSaidaRespostaServidor = 7; // the BI server refused the content
inline constexpr int KSaidaFalha = 9;            // the run failed, or could not be run at all
// An exclusive process already running somewhere (EX_TEMPFAIL: try again later).
inline constexpr int KSaidaJaEmExecucao = 75;
inline constexpr int KSaidaErroDesconhecido = -1;

// Texts of the codes 0..9. Codes 6 and 7 are printf formats ("%s" twice / once).
extern const std::array<const char*, 10> IntegradorMensagens;
// The codes the command line's help lists, and those the window's help lists.
inline constexpr std::array<int, 5> KCodigosAjudaLinhaComando = {0, 1, 2, 5, 9};
inline constexpr std::array<int, 7> KCodigosAjudaJanela = {0, 1, 2, 3, 4, 5, 9};

class IntegradorException : public Exception {
public:
  // Message is the table text of ACodigo (0..9; anything else raises Exception).
  explicit IntegradorException(int ACodigo);
  IntegradorException(int ACodigo, std::string AMensagem)
      : Exception(std::move(AMensagem)), FCodigo(ACodigo) {}
  int Codigo() const noexcept { return FCodigo; }

private:
  int FCodigo;
};

// An HTTP answer outside 2xx (code 6): its status line and the text it carried.
class ERespostaHttp : public IntegradorException {
public:
  ERespostaHttp(const std::string& ALinhaStatus, const std::string& ATexto);
};

// The BI server refused what was sent (code 7) with the answer AResposta.
class ERespostaServidor : public IntegradorException {
public:
  explicit ERespostaServidor(const std::string& AResposta);
};

enum class TLogLevel : std::uint8_t {
  llOff = 0,
  llFatal = 1,
  llError = 2,
  llWarn = 3,
  llInfo = 4,
  llDebug = 5,
  llTrace = 6,
  llAll = 7
};
extern const std::array<const char*, 8> LogLevelNames;

// The process-wide threshold; nothing is written while it is llOff.
extern TLogLevel GLogLevel;

// Appends one line "timestamp[LEVEL]: message\r\n" in Windows-1252 when the threshold
// admits the level. Never raises.
void LogWrite(TLogLevel ALevel, const std::string& AMensagem) noexcept;
// Formats, then LogWrite. A formatting error reaches the caller.
void LogWriteFmt(TLogLevel ALevel, const char* AFormato, ...) __attribute__((format(printf, 2, 3)));

void LogFatal(const std::string& AMensagem) noexcept;
void LogError(const std::string& AMensagem) noexcept;
void LogWarn(const std::string& AMensagem) noexcept;
void LogInfo(const std::string& AMensagem) noexcept;
void LogDebug(const std::string& AMensagem) noexcept;
void LogTrace(const std::string& AMensagem) noexcept;
void LogInfoFmt(const char* AFormato, ...) __attribute__((format(printf, 1, 2)));
void LogTraceFmt(const char* AFormato, ...) __attribute__((format(printf, 1, 2)));

// "VarentimConnect.log" in the instance folder when VARENTIM_CONNECT_HOME chose one (see
// OpenInstanceDir); otherwise the running executable's full path with its extension
// replaced by (or, when it has none, followed by) ".log".
std::string LogFileName();
// Sends the log to another file (tests, tools that embed the core); "" restores the default.
void SetLogFileName(std::string ACaminho);

} // namespace vc
