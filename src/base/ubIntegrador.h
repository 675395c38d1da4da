#pragma once
// The program's coded exception and the integrator log file.

#include <array>
#include <cstdint>
#include <string>

#include "base/uException.h"

namespace vc {

// Texts of the codes 0..9. Codes 6 and 7 are printf formats ("%s" twice / once).
extern const std::array<const char*, 10> IntegradorMensagens;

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
