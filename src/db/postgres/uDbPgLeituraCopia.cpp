#include "db/postgres/uDbPgLeituraCopia.h"

#include "db/postgres/uDbPgCopy.h"
#include "db/postgres/uDbPgDecode.h"
#include "db/postgres/uDbPgResultado.h"

#include <algorithm>
#include <utility>

namespace vc {

namespace {

struct TLiberarCopia {
  void operator()(char* ABuffer) const { PQfreemem(ABuffer); }
};
using TMensagemCopia = std::unique_ptr<char, TLiberarCopia>;

[[noreturn]] void Malformado() {
  throw EDatabase("Dados de COPY inválidos recebidos do servidor PostgreSQL.");
}

// A block of rows of the COPY stream: the values' bytes one after another, and where each
// value lies (length -1: NULL).
class TPgBlocoCopia final : public TPgResultadoBase {
public:
  explicit TPgBlocoCopia(const PGresult* ADescricao, size_t ALinhas) {
    LerColunas(ADescricao, true);
    FCelulas.reserve(ALinhas * FColumns.size());
    // A guess at the block's bytes, within bounds; wider rows make it grow.
    FDados.reserve(std::min<size_t>(ALinhas * FColumns.size() * 16, 1 << 20));
  }
  size_t RowCount() const override { return FLinhas; }
  bool IsNull(size_t ARow, size_t ACol) const override {
    return FCelulas[ARow * FColumns.size() + ACol].Tamanho < 0;
  }
  std::string_view Raw(size_t ARow, size_t ACol) const override {
    const TCelula& c = FCelulas[ARow * FColumns.size() + ACol];
    if (c.Tamanho < 0) return {};
    return {FDados.data() + c.Inicio, static_cast<size_t>(c.Tamanho)};
  }

  // Takes the rows of one message of the stream, from AInicio on; false at the trailer.
  bool Ler(const char* AMensagem, size_t ATamanho, size_t AInicio) {
    const size_t base = FDados.size();
    FDados.append(AMensagem + AInicio, ATamanho - AInicio);
    const char* p = FDados.data() + base;
    const char* fim = FDados.data() + FDados.size();
    while (p < fim) {
      if (fim - p < 2) Malformado();
      const std::int16_t campos = static_cast<std::int16_t>(PgGrandeComSinal(p, 2));
      p += 2;
      if (campos == -1) return false;
      if (static_cast<size_t>(campos) != FColumns.size()) Malformado();
      for (std::int16_t i = 0; i < campos; ++i) {
        if (fim - p < 4) Malformado();
        const std::int32_t tamanho = static_cast<std::int32_t>(PgGrandeComSinal(p, 4));
        p += 4;
        if (tamanho < -1 || (tamanho > 0 && fim - p < tamanho)) Malformado();
        FCelulas.push_back({static_cast<size_t>(p - FDados.data()), tamanho});
        if (tamanho > 0) p += tamanho;
      }
      ++FLinhas;
    }
    return true;
  }

private:
  struct TCelula {
    size_t Inicio;
    std::int32_t Tamanho;
  };
  std::string FDados;
  std::vector<TCelula> FCelulas;
  size_t FLinhas = 0;
};

// The length of the file header at the start of the first message.
size_t Cabecalho(const char* AMensagem, size_t ATamanho) {
  const size_t assinatura = KPgCopyAssinatura.size();
  if (ATamanho < assinatura + 8 || std::string_view(AMensagem, assinatura) != KPgCopyAssinatura)
    Malformado();
  const std::int32_t extensao =
      static_cast<std::int32_t>(PgGrandeComSinal(AMensagem + assinatura + 4, 4));
  if (extensao < 0 || ATamanho - assinatura - 8 < static_cast<size_t>(extensao)) Malformado();
  return assinatura + 8 + static_cast<size_t>(extensao);
}

} // namespace

std::string PgComandoCopia(const std::string& ASql) {
  size_t fim = ASql.size();
  while (fim > 0 && (ASql[fim - 1] == ';' || static_cast<unsigned char>(ASql[fim - 1]) <= ' '))
    --fim;
  // The line break ends a comment the statement may close with.
  return "COPY (\n" + ASql.substr(0, fim) + "\n) TO STDOUT (FORMAT binary)";
}

TPgLeituraCopia::TPgLeituraCopia(PGconn* AConn, TPgResultPtr ADescricao, size_t ALinhas)
    : FConn(AConn), FDescricao(std::move(ADescricao)), FLinhas(ALinhas),
      FCancelar(PQgetCancel(AConn)) {
  try {
    FLeitor = std::thread([this] { Ler(); });
  } catch (...) {
    // No thread to read with: the statement is stopped and the connection freed.
    Cancelar();
    if (FCancelar) PQfreeCancel(FCancelar);
    Descartar();
    throw;
  }
}

std::unique_ptr<TPgLeituraCopia> TPgLeituraCopia::Abrir(PGconn* AConn, const std::string& ASql,
                                                        TPgResultPtr ADescricao, size_t ALinhas) {
  // One statement only (the extended protocol takes no more), as the select was prepared.
  TPgResultPtr r(
      PQexecParams(AConn, PgComandoCopia(ASql).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (!r || PQresultStatus(r.get()) != PGRES_COPY_OUT) return nullptr;
  return std::unique_ptr<TPgLeituraCopia>(
      new TPgLeituraCopia(AConn, std::move(ADescricao), ALinhas));
}

void TPgLeituraCopia::Ler() {
  constexpr size_t KAdiante = 2;
  try {
    for (;;) {
      std::unique_ptr<TDbResult> bloco = LerBloco();
      std::unique_lock<std::mutex> trava(FTrava);
      FSinal.wait(trava, [&] { return FProntos.size() < KAdiante || FAbandonar; });
      if (FAbandonar) return;
      if (!bloco) {
        FFim = true;
        FSinal.notify_all();
        return;
      }
      FProntos.push_back(std::move(bloco));
      FSinal.notify_all();
    }
  } catch (...) {
    std::lock_guard<std::mutex> trava(FTrava);
    FErro = std::current_exception();
    FFim = true;
    FSinal.notify_all();
  }
}

std::unique_ptr<TDbResult> TPgLeituraCopia::LerBloco() {
  if (FTerminado) return nullptr;
  auto bloco = std::make_unique<TPgBlocoCopia>(FDescricao.get(), FLinhas);
  while (bloco->RowCount() < FLinhas) {
    char* buffer = nullptr;
    const int n = PQgetCopyData(FConn, &buffer, 0);
    if (n < 0) { // -1: the end; -2: a failure, which the statement's result tells
      Terminar();
      break;
    }
    TMensagemCopia mensagem(buffer);
    size_t inicio = 0;
    if (!FCabecalho) {
      inicio = Cabecalho(buffer, static_cast<size_t>(n));
      FCabecalho = true;
    }
    if (!bloco->Ler(buffer, static_cast<size_t>(n), inicio)) {
      // The trailer: what follows is the statement's end.
      while (PQgetCopyData(FConn, &buffer, 0) > 0)
        PQfreemem(buffer);
      Terminar();
      break;
    }
  }
  if (bloco->RowCount() == 0) return nullptr;
  return bloco;
}

std::unique_ptr<TDbResult> TPgLeituraCopia::Proximo() {
  std::unique_lock<std::mutex> trava(FTrava);
  FSinal.wait(trava, [&] { return !FProntos.empty() || FFim; });
  if (!FProntos.empty()) {
    std::unique_ptr<TDbResult> bloco = std::move(FProntos.front());
    FProntos.pop_front();
    FPrimeiro = false;
    FSinal.notify_all();
    return bloco;
  }
  if (FErro) std::rethrow_exception(std::exchange(FErro, nullptr));
  // A result without rows still has its columns.
  if (std::exchange(FPrimeiro, false)) return std::make_unique<TPgBlocoCopia>(FDescricao.get(), 0);
  return nullptr;
}

void TPgLeituraCopia::Terminar() {
  {
    std::lock_guard<std::mutex> trava(FTrava);
    FTerminado = true;
  }
  TPgResultPtr r(PQgetResult(FConn));
  const bool ok = r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
  const std::string erro = ok ? std::string() : PgErrorMessage(FConn, r.get());
  while (PGresult* resto = PQgetResult(FConn))
    PQclear(resto);
  if (!ok) throw EDatabase(erro);
}

TPgLeituraCopia::~TPgLeituraCopia() {
  bool terminou;
  {
    std::lock_guard<std::mutex> trava(FTrava);
    FAbandonar = true;
    terminou = FFim || FTerminado;
    FSinal.notify_all();
  }
  // Abandoned half-way: the server is asked to stop (the thread may be waiting for it),
  // and what it sent until then is read away so that the connection is free again.
  if (!terminou) Cancelar();
  FLeitor.join();
  if (FCancelar) PQfreeCancel(FCancelar);
  if (!FTerminado) Descartar();
}

void TPgLeituraCopia::Cancelar() noexcept {
  if (!FCancelar) return;
  char erro[256];
  PQcancel(FCancelar, erro, sizeof erro); // a refused request changes nothing
}

void TPgLeituraCopia::Descartar() noexcept {
  char* buffer = nullptr;
  while (PQgetCopyData(FConn, &buffer, 0) > 0)
    PQfreemem(buffer);
  while (PGresult* resto = PQgetResult(FConn))
    PQclear(resto);
}

} // namespace vc
