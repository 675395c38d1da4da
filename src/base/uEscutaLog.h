#pragma once
// A second destination for the log lines of one thread: a run's live view hears every line
// of the run, whatever the log file's threshold.

#include <string>

#include "base/uDateUtils.h"
#include "base/ubIntegrador.h"

namespace vc {

// Receives the log lines written on one thread (every level but llOff and llAll). Called on
// the writing thread, before the file's threshold is looked at; must not log.
class TOuvinteLog {
public:
  virtual ~TOuvinteLog() = default;
  virtual void LinhaLog(TDateTime AMomento, TLogLevel ALevel,
                        const std::string& AMensagem) noexcept = 0;
};

// Sends every line logged on the calling thread to AOuvinte too, for its lifetime (nests;
// the previous listener hears nothing meanwhile and is restored at the end).
class TEscutaLog {
public:
  explicit TEscutaLog(TOuvinteLog* AOuvinte) noexcept;
  ~TEscutaLog();
  TEscutaLog(const TEscutaLog&) = delete;
  TEscutaLog& operator=(const TEscutaLog&) = delete;

private:
  TOuvinteLog* FAnterior;
};

} // namespace vc
