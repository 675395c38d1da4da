/*
 * Backs the coded exceptions with their message table and writes the log. LogWrite is the single
 * sink: it masks addresses in the message, hands it to the calling thread's listener if a
 * TEscutaLog installed one, and appends it to the log file when GLogLevel admits the level. The
 * level helpers and the printf-style helpers all end there. LogFileName is read on every line, so
 * SetLogFileName takes effect at once.
 */
#include "base/ubIntegrador.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "base/uAnsi.h"
#include "base/uDateUtils.h"
#include "base/uEscutaLog.h"
#include "base/uMascara.h"
#include "base/uPaths.h"

namespace vc {

// Indexed by code; entries 6 and 7 are formats filled by ERespostaHttp and ERespostaServidor.
const std::array<const char*, 10> IntegradorMensagens = {
    "Execução sem erros.",
    "Parâmetro de execução sem hífen.",
    "Parâmetro de execução inválido.",
    "Parâmetro data não informado.",
    "Parâmetro data inválido.",
    "Dados para transmissão inválidos.",
    "Resposta HTTP do servidor: [%s] %s.",
    "Resposta do servidor: %s.",
    "",
    "Exceção durante a execução, ver arquivo de logs.",
};

static std::string TextoDoCodigo(int ACodigo) {
  // Codes outside 0..9, such as 75 or -1, raise a plain Exception, so only table codes get a table
  // text.
  if (ACodigo < 0 || ACodigo >= static_cast<int>(IntegradorMensagens.size()))
    throw Exception(Format("IntegradorException: código %d fora da tabela.", ACodigo));
  return IntegradorMensagens[static_cast<size_t>(ACodigo)];
}

IntegradorException::IntegradorException(int ACodigo)
    : Exception(TextoDoCodigo(ACodigo)), FCodigo(ACodigo) {}

ERespostaHttp::ERespostaHttp(const std::string& ALinhaStatus, const std::string& ATexto)
    : IntegradorException(KSaidaRespostaHttp, Format(IntegradorMensagens[KSaidaRespostaHttp],
                                                     ALinhaStatus.c_str(), ATexto.c_str())) {}

ERespostaServidor::ERespostaServidor(const std::string& AResposta)
    : IntegradorException(KSaidaRespostaServidor,
                          Format(IntegradorMensagens[KSaidaRespostaServidor], AResposta.c_str())) {}

const std::array<const char*, 8> LogLevelNames = {"OFF",  "FATAL", "ERROR", "WARN",
                                                  "INFO", "DEBUG", "TRACE", "ALL"};

// Starts at llOff, so nothing reaches the file until a caller raises the threshold.
TLogLevel GLogLevel = TLogLevel::llOff;

static std::string& LogFileNameOverride() {
  // A function-local static, so the override exists even when another static's constructor logs
  // first.
  static std::string caminho;
  return caminho;
}

void SetLogFileName(std::string ACaminho) { LogFileNameOverride() = std::move(ACaminho); }

std::string LogFileName() {
  if (!LogFileNameOverride().empty()) return LogFileNameOverride();
  // The override wins over the instance folder, which wins over the executable's path.
  if (!InstanceHome().empty()) return InstanceHome() + "/VarentimConnect.log";
  std::filesystem::path p(ExecutablePath());
  p.replace_extension(".log");
  return p.string();
}

namespace {
thread_local TOuvinteLog* GOuvinteLog = nullptr;
} // namespace

// Each guard remembers the listener it replaced and its destructor puts it back, so nested guards
// on one thread must end in reverse order; other threads never see it.
TEscutaLog::TEscutaLog(TOuvinteLog* AOuvinte) noexcept : FAnterior(GOuvinteLog) {
  GOuvinteLog = AOuvinte;
}

TEscutaLog::~TEscutaLog() { GOuvinteLog = FAnterior; }

void LogWrite(TLogLevel ALevel, const std::string& AMensagem) noexcept {
  // The listener gets every real level whatever the threshold, while the file gets only levels at
  // or below GLogLevel. For example, with llWarn (3) an llError (2) line is written and an llInfo
  // (4) one is not.
  const bool ouvinte = GOuvinteLog && ALevel != TLogLevel::llOff && ALevel != TLogLevel::llAll;
  const bool arquivo =
      GLogLevel != TLogLevel::llOff && static_cast<int>(ALevel) <= static_cast<int>(GLogLevel);
  if (!ouvinte && !arquivo) return;
  // An address's password and query values never reach a log line.
  std::string mensagem;
  try {
    mensagem = MascararUrlsNoTexto(AMensagem);
  } catch (...) {
    // If masking fails the line is dropped rather than logged unmasked.
    return;
  }
  if (ouvinte) {
    try {
      // A listener that throws does not stop the file write.
      GOuvinteLog->LinhaLog(Now(), ALevel, mensagem);
    } catch (...) {
    }
  }
  if (!arquivo) return;
  try {
    const std::string nome = LogFileName();
    const std::string linha =
        Format("%s[%s]: %s\r\n", FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()).c_str(),
               LogLevelNames[static_cast<size_t>(ALevel)], mensagem.c_str());
    const std::string bytes = Utf8ToAnsi(linha);
    // O_APPEND: every line lands whole at the end, even with other writers at work. The
    // file is the owner's alone: it may name hosts, users and files.
    int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    size_t feito = 0;
    while (fd >= 0 && feito < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
      // A write interrupted by a signal is retried; a short write continues from the next
      // unwritten byte.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      feito += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    // A line the file cannot take (a full disk, a folder gone read-only) goes to the standard
    // error, where a scheduler still sees it.
    if (feito < bytes.size()) std::fputs(linha.c_str(), stderr);
  } catch (...) {
  }
}

// Formats first (a formatting error escapes before anything is written), then writes.
static void LogWriteV(TLogLevel ALevel, const char* AFormato, va_list AArgs) {
  LogWrite(ALevel, FormatV(AFormato, AArgs));
}

// va_end must run on both paths, so an exception from formatting ends the argument list before it
// is rethrown.
#define VC_LOG_FMT_BODY(level)                                                                     \
  va_list args;                                                                                    \
  va_start(args, AFormato);                                                                        \
  try {                                                                                            \
    LogWriteV(level, AFormato, args);                                                              \
  } catch (...) {                                                                                  \
    va_end(args);                                                                                  \
    throw;                                                                                         \
  }                                                                                                \
  va_end(args);

void LogWriteFmt(TLogLevel ALevel, const char* AFormato, ...) { VC_LOG_FMT_BODY(ALevel) }
void LogInfoFmt(const char* AFormato, ...) { VC_LOG_FMT_BODY(TLogLevel::llInfo) }
void LogTraceFmt(const char* AFormato, ...) { VC_LOG_FMT_BODY(TLogLevel::llTrace) }

#undef VC_LOG_FMT_BODY

void LogFatal(const std::string& AMensagem) noexcept { LogWrite(TLogLevel::llFatal, AMensagem); }
void LogError(const std::string& AMensagem) noexcept { LogWrite(TLogLevel::llError, AMensagem); }
void LogWarn(const std::string& AMensagem) noexcept { LogWrite(TLogLevel::llWarn, AMensagem); }
void LogInfo(const std::string& AMensagem) noexcept { LogWrite(TLogLevel::llInfo, AMensagem); }
void LogDebug(const std::string& AMensagem) noexcept { LogWrite(TLogLevel::llDebug, AMensagem); }
void LogTrace(const std::string& AMensagem) noexcept { LogWrite(TLogLevel::llTrace, AMensagem); }

} // namespace vc
