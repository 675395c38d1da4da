#include "actions/uPythonEngine.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/uLazyLibrary.h"
#include "base/uParada.h"

namespace vc {

namespace {

// The few pieces of the stable ABI used here, declared by hand.
struct PyObject;
using PyCFunction = PyObject* (*)(PyObject*, PyObject*);
struct PyMethodDef { // NOLINT(readability-identifier-naming): the C API's own name
  const char* ml_name;
  PyCFunction ml_meth;
  int ml_flags;
  const char* ml_doc;
};
constexpr int METH_O = 0x0008;
constexpr int Py_file_input = 257;
using Py_ssize_t = std::ptrdiff_t;

struct TPythonApi {
  int (*Py_IsInitialized)();
  void (*Py_InitializeEx)(int);
  int (*Py_FinalizeEx)();
  void* (*PyEval_SaveThread)();
  void (*PyEval_RestoreThread)(void*);
  int (*PyGILState_Ensure)();
  void (*PyGILState_Release)(int);
  PyObject* (*Py_CompileString)(const char*, const char*, int);
  PyObject* (*PyEval_EvalCode)(PyObject*, PyObject*, PyObject*);
  PyObject* (*PyImport_AddModule)(const char*);
  PyObject* (*PyModule_GetDict)(PyObject*);
  int (*PyDict_SetItemString)(PyObject*, const char*, PyObject*);
  PyObject* (*PyDict_New)();
  int (*PyDict_SetItem)(PyObject*, PyObject*, PyObject*);
  PyObject* (*PyUnicode_DecodeUTF8)(const char*, Py_ssize_t, const char*);
  PyObject* (*PyCFunction_NewEx)(PyMethodDef*, PyObject*, PyObject*);
  void (*PyErr_Fetch)(PyObject**, PyObject**, PyObject**);
  void (*PyErr_NormalizeException)(PyObject**, PyObject**, PyObject**);
  void (*PyErr_Clear)();
  PyObject* (*PyObject_Str)(PyObject*);
  PyObject* (*PyObject_GetAttrString)(PyObject*, const char*);
  PyObject* (*PyUnicode_AsUTF8String)(PyObject*);
  int (*PyBytes_AsStringAndSize)(PyObject*, char**, Py_ssize_t*);
  void (*Py_IncRef)(PyObject*);
  void (*Py_DecRef)(PyObject*);
  int (*PyErr_CheckSignals)();
  int (*PyErr_SetInterruptEx)(int); // 3.10 and later; nullptr before
};

// The interpreter lives on a thread of its own, started with it and kept until the program
// ends: CPython runs signal handlers (and so answers an interrupt) only on the thread that
// started it, and the runs that call scripts come from many threads (the desktop starts
// one per run). Callers hand their work over and wait for it.
class TInterpretador {
public:
  // Runs ATrabalho on the interpreter's thread, holding the GIL, and waits for it; its
  // exception comes back here. While it runs, a stop requested for the calling thread's
  // run interrupts the Python code (KeyboardInterrupt), again every second until it ends.
  void Executar(const std::function<void()>& ATrabalho);
  // Ends the thread (finalising the interpreter); for the end of the program.
  void Encerrar();

private:
  void Laco();
  void Interromper();

  std::mutex FLock;
  std::condition_variable FSinal;
  std::thread FThread;
  pthread_t FNativo{};
  const std::function<void()>* FTrabalho = nullptr;
  std::exception_ptr FErro;
  bool FFeito = false;
  bool FFim = false;
  std::atomic<bool> FSinalPronto{false}; // Python's handler for SinalInterrupcao is installed
  int FFeitoFd = -1;                     // eventfd written when a piece of work ends
};

// The runtime: loaded and started once for the program, finalised when it ends.
struct TRuntime {
  std::unique_ptr<TLazyLibrary> Biblioteca;
  TPythonApi Api{};
  bool Resolvida = false;
  TInterpretador Interpretador;
  ~TRuntime() { Interpretador.Encerrar(); }
};
TRuntime GRuntime;

// The signal an interrupt is delivered with: a real-time one nobody else uses, whose
// Python handler is default_int_handler (raising KeyboardInterrupt). Sent to the
// interpreter's thread only, it also breaks a blocking call (time.sleep, a socket read).
int SinalInterrupcao() { return SIGRTMIN + 3; }
std::mutex GRuntimeLock;
TPythonEngine* GAtivo = nullptr; // the engine the capture writes to

// Owns one reference.
struct TRef {
  PyObject* P;
  explicit TRef(PyObject* AP = nullptr) : P(AP) {}
  ~TRef() {
    if (P) GRuntime.Api.Py_DecRef(P);
  }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
};

std::string TextoDe(PyObject* AObjeto) {
  if (!AObjeto) return {};
  TRef bytes(GRuntime.Api.PyUnicode_AsUTF8String(AObjeto));
  char* p = nullptr;
  Py_ssize_t n = 0;
  if (!bytes.P || GRuntime.Api.PyBytes_AsStringAndSize(bytes.P, &p, &n) != 0) {
    GRuntime.Api.PyErr_Clear();
    return {};
  }
  return std::string(p, static_cast<size_t>(n));
}

// The write() behind sys.stdout and sys.stderr.
PyObject* Escrever(PyObject*, PyObject* ATexto) {
  std::string texto = TextoDe(ATexto);
  if (GAtivo) {
    try {
      GAtivo->Receber(texto.data(), texto.size());
    } catch (...) {
    }
  }
  GRuntime.Api.Py_IncRef(ATexto);
  return ATexto;
}
PyMethodDef GEscreverDef{"_vc_escrever", &Escrever, METH_O, nullptr};

constexpr const char* Instalacao = R"(import sys as _vc_sys
class _VcSaida:
    encoding = 'utf-8'
    errors = 'strict'
    def __init__(self, escrever):
        self._escrever = escrever
    def write(self, texto):
        self._escrever(str(texto))
        return len(texto)
    def flush(self):
        pass
    def isatty(self):
        return False
    def writable(self):
        return True
_vc_sys.stdout = _vc_sys.stderr = _VcSaida(_vc_escrever)
del _VcSaida, _vc_escrever, _vc_sys
)";

// The text of the pending Python exception ("Type: message"); clears it.
std::string TextoDaExcecao() {
  TPythonApi& api = GRuntime.Api;
  PyObject *tipo = nullptr, *valor = nullptr, *rastro = nullptr;
  api.PyErr_Fetch(&tipo, &valor, &rastro);
  api.PyErr_NormalizeException(&tipo, &valor, &rastro);
  TRef t(tipo), v(valor), r(rastro);
  std::string nome = "Error";
  if (t.P) {
    TRef n(api.PyObject_GetAttrString(t.P, "__name__"));
    if (n.P) nome = TextoDe(n.P);
  }
  std::string mensagem;
  if (v.P) {
    TRef s(api.PyObject_Str(v.P));
    mensagem = TextoDe(s.P);
  }
  api.PyErr_Clear();
  return mensagem.empty() ? nome : nome + ": " + mensagem;
}

void CarregarRuntime() {
  if (GRuntime.Resolvida) return;
  if (!GRuntime.Biblioteca) {
    auto candidatos = PythonRuntimeCandidates(PythonLibraryFolders());
    if (candidatos.empty())
      throw EPythonError("Nenhuma instalação do Python 3 foi encontrada (libpython3.*.so.1.0).");
    // Global symbols: the runtime's extension modules link against them.
    GRuntime.Biblioteca = std::make_unique<TLazyLibrary>(std::move(candidatos), true);
  }
  TLazyLibrary& lib = *GRuntime.Biblioteca;
  if (!lib.TryLoad())
    throw EPythonError(Format("Não foi possível carregar o Python 3 (%s).", lib.Nome().c_str()));
  TPythonApi& a = GRuntime.Api;
#define VC_PY(f) a.f = lib.Get<decltype(a.f)>(#f)
  VC_PY(Py_IsInitialized);
  VC_PY(Py_InitializeEx);
  VC_PY(Py_FinalizeEx);
  VC_PY(PyEval_SaveThread);
  VC_PY(PyEval_RestoreThread);
  VC_PY(PyGILState_Ensure);
  VC_PY(PyGILState_Release);
  VC_PY(Py_CompileString);
  VC_PY(PyEval_EvalCode);
  VC_PY(PyImport_AddModule);
  VC_PY(PyModule_GetDict);
  VC_PY(PyDict_SetItemString);
  VC_PY(PyDict_New);
  VC_PY(PyDict_SetItem);
  VC_PY(PyUnicode_DecodeUTF8);
  VC_PY(PyCFunction_NewEx);
  VC_PY(PyErr_Fetch);
  VC_PY(PyErr_NormalizeException);
  VC_PY(PyErr_Clear);
  VC_PY(PyObject_Str);
  VC_PY(PyObject_GetAttrString);
  VC_PY(PyUnicode_AsUTF8String);
  VC_PY(PyBytes_AsStringAndSize);
  VC_PY(Py_IncRef);
  VC_PY(Py_DecRef);
  VC_PY(PyErr_CheckSignals);
#undef VC_PY
  try {
    a.PyErr_SetInterruptEx = lib.Get<decltype(a.PyErr_SetInterruptEx)>("PyErr_SetInterruptEx");
  } catch (const ELazyLoad&) {
    a.PyErr_SetInterruptEx = nullptr; // the signal alone interrupts
  }
  GRuntime.Resolvida = true;
}

// Runs ACodigo in __main__; the caller holds the GIL. Raises with the exception's text.
void ExecutarCodigo(const std::string& ACodigo) {
  TPythonApi& api = GRuntime.Api;
  PyObject* main = api.PyImport_AddModule("__main__"); // borrowed
  if (!main) throw EPythonError(TextoDaExcecao());
  PyObject* globais = api.PyModule_GetDict(main); // borrowed
  TRef codigo(api.Py_CompileString(ACodigo.c_str(), "<string>", Py_file_input));
  if (!codigo.P) throw EPythonError(TextoDaExcecao());
  TRef resultado(api.PyEval_EvalCode(codigo.P, globais, globais));
  if (!resultado.P) throw EPythonError(TextoDaExcecao());
}

// A new str of the UTF-8 text ATexto, bytes that are not UTF-8 replaced (U+FFFD).
PyObject* Texto(const std::string& ATexto) {
  return GRuntime.Api.PyUnicode_DecodeUTF8(ATexto.data(), static_cast<Py_ssize_t>(ATexto.size()),
                                           "replace");
}

// Makes AVariaveis the dict "variaveis" of __main__, replacing the one a script before had;
// the caller holds the GIL.
void DefinirVariaveis(const TPythonEngine::TVariaveis& AVariaveis) {
  TPythonApi& api = GRuntime.Api;
  PyObject* main = api.PyImport_AddModule("__main__"); // borrowed
  TRef dict(api.PyDict_New());
  if (!main || !dict.P) throw EPythonError(TextoDaExcecao());
  for (const auto& [nome, valor] : AVariaveis) {
    TRef chave(Texto(nome)), texto(Texto(valor));
    if (!chave.P || !texto.P || api.PyDict_SetItem(dict.P, chave.P, texto.P) != 0)
      throw EPythonError(TextoDaExcecao());
  }
  if (api.PyDict_SetItemString(api.PyModule_GetDict(main), "variaveis", dict.P) != 0)
    throw EPythonError(TextoDaExcecao());
}

// Holds the GIL for the life of the object.
struct TGil {
  int Estado;
  TGil() : Estado(GRuntime.Api.PyGILState_Ensure()) {}
  ~TGil() { GRuntime.Api.PyGILState_Release(Estado); }
};

// ---- TInterpretador --------------------------------------------------------------------

void TInterpretador::Laco() {
  TPythonApi& api = GRuntime.Api;
  void* estado = nullptr;
  std::unique_lock<std::mutex> g(FLock);
  for (;;) {
    FSinal.wait(g, [&] { return FTrabalho || FFim; });
    if (FFim) break;
    g.unlock();
    if (!estado) {
      api.Py_InitializeEx(0); // no handlers of its own: the program keeps SIGINT and SIGTERM
      try {
        ExecutarCodigo("import signal as _vc_signal\n_vc_signal.signal(" +
                       std::to_string(SinalInterrupcao()) +
                       ", _vc_signal.default_int_handler)\ndel _vc_signal\n");
        FSinalPronto = true;
      } catch (const EPythonError&) {
        // Without it only code running in the interpreter's loop sees an interrupt.
      }
    } else {
      api.PyEval_RestoreThread(estado);
    }
    // An interrupt that came after the last script ended is no longer meant for anyone.
    if (api.PyErr_CheckSignals() != 0) api.PyErr_Clear();
    std::exception_ptr erro;
    try {
      (*FTrabalho)();
    } catch (...) {
      erro = std::current_exception();
    }
    estado = api.PyEval_SaveThread();
    g.lock();
    FErro = erro;
    FTrabalho = nullptr;
    FFeito = true;
    const std::uint64_t um = 1;
    if (::write(FFeitoFd, &um, sizeof um) < 0) {
      // The waiter also looks at FFeito after each wake-up.
    }
  }
  if (estado) {
    g.unlock();
    api.PyEval_RestoreThread(estado);
    api.Py_FinalizeEx();
  }
}

void TInterpretador::Interromper() {
  // Not before the interpreter has started and Python's handler for the signal is in place
  // (the signal table is empty until then); the waiter asks again every second.
  if (!FSinalPronto) return;
  TPythonApi& api = GRuntime.Api;
  if (api.PyErr_SetInterruptEx) api.PyErr_SetInterruptEx(SinalInterrupcao());
  // Sent to the interpreter's thread it also breaks a blocking call, after which Python
  // runs the handler.
  ::pthread_kill(FNativo, SinalInterrupcao());
}

void TInterpretador::Executar(const std::function<void()>& ATrabalho) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (!FThread.joinable()) {
      FFeitoFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (FFeitoFd < 0) throw EPythonError("Não foi possível preparar o interpretador Python.");
      FThread = std::thread([this] { Laco(); });
      FNativo = FThread.native_handle();
    }
    FTrabalho = &ATrabalho;
    FFeito = false;
    FErro = nullptr;
  }
  FSinal.notify_all();

  const TSolicitacaoParada* parada = ParadaDaThread();
  pollfd fds[2] = {{FFeitoFd, POLLIN, 0}, {parada ? parada->Descritor() : -1, POLLIN, 0}};
  bool interrompido = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(FLock);
      if (FFeito) break;
    }
    // Once interrupted, again every second: a script may catch one KeyboardInterrupt.
    const int r = ::poll(fds, parada ? 2 : 1, interrompido ? 1000 : -1);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      std::uint64_t lido = 0;
      if (::read(FFeitoFd, &lido, sizeof lido) < 0) {
        // Nothing to read: another wake-up took it.
      }
    }
    if (parada && parada->Solicitada()) {
      std::lock_guard<std::mutex> g(FLock);
      if (!FFeito) Interromper();
      interrompido = true;
      fds[1].fd = -1; // stays readable: poll only the work from now on
    }
  }
  std::exception_ptr erro;
  {
    std::lock_guard<std::mutex> g(FLock);
    erro = FErro;
    FErro = nullptr;
  }
  // A script interrupted by the stop ends as the stop, whatever it raised.
  if (interrompido) VerificarParada();
  if (erro) std::rethrow_exception(erro);
}

void TInterpretador::Encerrar() {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (!FThread.joinable()) return;
    FFim = true;
  }
  FSinal.notify_all();
  FThread.join();
  ::close(FFeitoFd);
}

} // namespace

TPythonEngine::TPythonEngine() {
  std::lock_guard<std::mutex> g(GRuntimeLock);
  CarregarRuntime();
  TPythonApi& api = GRuntime.Api;
  GRuntime.Interpretador.Executar([&] {
    PyObject* main = api.PyImport_AddModule("__main__");
    TRef escrever(api.PyCFunction_NewEx(&GEscreverDef, nullptr, nullptr));
    if (!main || !escrever.P ||
        api.PyDict_SetItemString(api.PyModule_GetDict(main), "_vc_escrever", escrever.P) != 0)
      throw EPythonError(TextoDaExcecao());
    ExecutarCodigo(Instalacao);
  });
  GAtivo = this;
}

TPythonEngine::~TPythonEngine() {
  if (GAtivo == this) GAtivo = nullptr;
}

std::string TPythonEngine::RuntimeName() {
  std::lock_guard<std::mutex> g(GRuntimeLock);
  return GRuntime.Biblioteca ? GRuntime.Biblioteca->Nome() : std::string();
}

void TPythonEngine::Receber(const char* ATexto, size_t ATamanho) {
  FPendente.append(ATexto, ATamanho);
  size_t inicio = 0, fim;
  while ((fim = FPendente.find('\n', inicio)) != std::string::npos) {
    size_t n = fim - inicio;
    if (n > 0 && FPendente[fim - 1] == '\r') --n;
    std::string linha = FPendente.substr(inicio, n);
    inicio = fim + 1;
    if (FOnOutput) FOnOutput(linha);
  }
  FPendente.erase(0, inicio);
}

void TPythonEngine::Descarregar() {
  if (FPendente.empty()) return;
  std::string linha;
  linha.swap(FPendente);
  if (FOnOutput) FOnOutput(linha);
}

TPythonEngine::TOutputEvent TPythonEngine::OnOutput() const {
  TGil gil;
  return FOnOutput;
}

void TPythonEngine::SetOnOutput(TOutputEvent AValor) {
  TGil gil;
  FOnOutput = std::move(AValor);
}

void TPythonEngine::ExecString(const std::string& ASource, const TVariaveis& AVariaveis) {
  GRuntime.Interpretador.Executar([&] {
    FPendente.clear();
    try {
      DefinirVariaveis(AVariaveis);
      ExecutarCodigo(ASource);
    } catch (...) {
      Descarregar();
      throw;
    }
    Descarregar();
  });
}

std::vector<std::string> PythonRuntimeCandidates(const std::vector<std::string>& AFolders) {
  // "libpython3." + minor version digits + ".so.1.0"
  auto versao = [](const std::string& AArquivo) {
    const std::string inicio = "libpython3.", fim = ".so.1.0";
    if (AArquivo.size() <= inicio.size() + fim.size() || AArquivo.rfind(inicio, 0) != 0 ||
        AArquivo.compare(AArquivo.size() - fim.size(), fim.size(), fim) != 0)
      return -1;
    const std::string meio =
        AArquivo.substr(inicio.size(), AArquivo.size() - inicio.size() - fim.size());
    if (meio.empty() || meio.size() > 4 ||
        !std::all_of(meio.begin(), meio.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return -1;
    return std::stoi(meio);
  };
  std::map<int, std::string, std::greater<>> porVersao; // newest first, first folder wins
  for (const auto& pasta : AFolders) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim;
         it.increment(ec)) {
      const int v = versao(it->path().filename().string());
      if (v >= 0) porVersao.emplace(v, it->path().string());
    }
  }
  std::vector<std::string> r;
  for (auto& [versao, caminho] : porVersao)
    r.push_back(caminho);
  return r;
}

std::vector<std::string> PythonLibraryFolders() {
  std::vector<std::string> pastas;
  if (const char* ld = std::getenv("LD_LIBRARY_PATH")) {
    std::string s = ld;
    size_t i = 0;
    while (i <= s.size()) {
      size_t fim = s.find(':', i);
      if (fim == std::string::npos) fim = s.size();
      if (fim > i) pastas.push_back(s.substr(i, fim - i));
      i = fim + 1;
    }
  }
  for (const char* base : {"/usr/local/lib", "/usr/lib", "/lib"}) {
    std::error_code ec;
    // Multiarch folders (x86_64-linux-gnu, aarch64-linux-gnu, ...) before the plain one.
    for (std::filesystem::directory_iterator it(base, ec), fim; !ec && it != fim; it.increment(ec))
      if (it->is_directory() && it->path().filename().string().find("-linux-") != std::string::npos)
        pastas.push_back(it->path().string());
    pastas.push_back(base);
  }
  for (const char* p : {"/usr/local/lib64", "/usr/lib64", "/lib64"})
    pastas.push_back(p);
  return pastas;
}

} // namespace vc
