// The SQL action: runs a statement, reads a select into variables and hands its rows to
// the action after it (batch insert, CSV transmission, CSV e-mail), or keeps a JSON cell.

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/ubExecutarAcoes.h"
#include "actions/ubSqlCsv.h"
#include "base/uAnsiFile.h"
#include "db/uDatabase.h"
#include "engine/ubProcessoAcao.h"
#include "engine/ubProcessoManager.h"
#include "store/ubDatabaseUtils.h"

namespace vc {

namespace {

// One entry of the variable list: the column at its position goes into Nome.
struct TEntrada {
  std::string Nome; // empty: the column is skipped
  bool Array = false;
};

// Blanks and control characters at both ends.
std::string_view Aparar(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}

// "a, ,lista[]" -> a (column 0), nothing (column 1), the array lista (column 2).
std::vector<TEntrada> Entradas(const std::string& AVariaveis, const TProcessoManager& AManager) {
  std::vector<TEntrada> entradas;
  if (AVariaveis.empty()) return entradas;
  size_t pos = 0;
  while (true) {
    const size_t virgula = AVariaveis.find(',', pos);
    const std::string_view parte =
        Aparar(std::string_view(AVariaveis)
                   .substr(pos, virgula == std::string::npos ? std::string::npos : virgula - pos));
    TEntrada entrada;
    if (parte.find("[]") != std::string_view::npos) {
      std::int32_t indice;
      AManager.ParseArrayVariavel(parte, entrada.Nome, indice);
      entrada.Array = true;
    } else {
      entrada.Nome = parte;
    }
    entradas.push_back(std::move(entrada));
    if (virgula == std::string::npos) break;
    pos = virgula + 1;
  }
  return entradas;
}

// Whether ATexto holds APalavra (lower case), ASCII case ignored.
bool ContemSemCaixa(std::string_view ATexto, std::string_view APalavra) {
  for (size_t i = 0; i + APalavra.size() <= ATexto.size(); ++i) {
    size_t k = 0;
    while (k < APalavra.size() &&
           std::tolower(static_cast<unsigned char>(ATexto[i + k])) == APalavra[k])
      ++k;
    if (k == APalavra.size()) return true;
  }
  return false;
}

bool ConsomeCsv(const TProcessoAcao& AAcao) {
  if (const auto* t = dynamic_cast<const TProcessoAcaoTransmitir*>(&AAcao))
    return t->TransmitirConteudo() == TTransmitirConteudo::ttCsv;
  if (const auto* e = dynamic_cast<const TProcessoAcaoEnviarEmail*>(&AAcao))
    return e->Conteudo() == TEnviarEmailConteudo::eecCsv;
  return false;
}

// Copies every row of the open select AOrigem into the insert action's statement, in
// arrays of the target driver's batch size, inside the target connection's transaction
// (its own, or the one already open there).
// APorLinha, when given, sees each row first (the CSV file written in the same pass).
// Reading from another connection, each batch is stored by the server while the next one
// is read; a batch's error then comes after the next one's rows were read, and
// ALidasAlem (when given) receives how many rows were read past the failing batch.
void InserirLote(TDbQuery& AOrigem, const TProcessoAcaoExecutarSQL& AInsert,
                 TProcessoManager& AManager, const std::function<void()>& APorLinha = {},
                 std::int64_t* ALidasAlem = nullptr) {
  TDbConnection& destino = AManager.GetConexao(AInsert.IdConexao());
  std::unique_ptr<TDbQuery> insert =
      destino.CreateQuery(AInsert.SubstituirVariaveis(AInsert.Sql(), AManager));

  // Each parameter takes the select's column of its name (matched without regard to case).
  struct TMapa {
    TDbParam* Param;
    const TDbField* Campo;
  };
  std::vector<TMapa> mapa;
  mapa.reserve(insert->ParamCount());
  for (size_t i = 0; i < insert->ParamCount(); ++i) {
    TDbParam& p = insert->Params(i);
    mapa.push_back({&p, &AOrigem.FieldByName(p.Name())});
  }

  const size_t lote = static_cast<size_t>(destino.ArrayDMLSize());
  insert->SetArraySize(lote);
  insert->SetConclusaoAdiada(&AOrigem.Connection() != &destino);
  TDatabaseTransactionManager transacao(destino);
  transacao.Start();
  // A transaction of its own is rolled back whole on any failure: no batch needs to leave
  // it usable. One opened by an earlier action goes on after a failed batch.
  insert->SetTransacaoDescartavel(transacao.IsTransactionOwner());
  std::int64_t linhas = 0;
  std::int64_t noEnvio = 0; // rows read when the pending batch was sent
  // Waits for the batch the server may still be storing; its error is the insert's.
  auto concluir = [&] {
    try {
      insert->Concluir();
    } catch (...) {
      if (ALidasAlem) *ALidasAlem = linhas - noEnvio;
      throw;
    }
  };
  auto enviar = [&](size_t ALinhas) {
    concluir();
    noEnvio = linhas;
    insert->Execute(ALinhas);
  };
  try {
    try {
      size_t j = 0;
      for (AOrigem.First(); !AOrigem.Eof(); AOrigem.Next()) {
        if (APorLinha) APorLinha();
        ++linhas;
        for (const TMapa& m : mapa)
          m.Param->SetFromField(*m.Campo, j);
        if (j + 1 == lote) {
          enviar(lote);
          j = 0;
        } else {
          ++j;
        }
      }
      if (j > 0) enviar(j);
      concluir();
    } catch (...) {
      // A batch still pending that failed came first: its error is the one reported.
      concluir();
      throw;
    }
    transacao.Commit();
    AManager.SomarFigura(TFiguraAcao::faLinhasGravadas, linhas);
  } catch (...) {
    insert.reset(); // the connection free for the rollback
    try {
      transacao.Rollback();
    } catch (...) {
      // The statement's own error is the one worth reporting.
    }
    throw;
  }
}

// The CSV options of the action; the separator may hold placeholders, empty means ";".
TCsvOpcoes OpcoesCsv(const TProcessoAcaoExecutarSQL& AAcao, const TProcessoManager& AManager) {
  TCsvOpcoes opcoes;
  opcoes.Separador = AAcao.SubstituirVariaveis(AAcao.CsvSeparadorValor(), AManager);
  if (opcoes.Separador.empty()) opcoes.Separador.push_back(';');
  opcoes.SempreAspas = AAcao.CsvAlwaysQuoteString();
  opcoes.Cabecalho = AAcao.CsvCabecalho();
  return opcoes;
}

// The select whose rows only flow onward, in blocks, in one pass: into the CSV file, into
// the batch insert, or both. The file is complete (or the old one kept) before an insert's
// error goes on, as when the file is written first.
void SelectEmFluxo(const TProcessoAcaoExecutarSQL& AAcao, TDbQuery& AQuery,
                   const TProcessoAcaoExecutarSQL* AInsert, TProcessoManager& AManager) {
  std::unique_ptr<TAnsiFileWriter> arquivo;
  std::unique_ptr<TCsvLinhas> csv;
  if (AAcao.SalvarArquivo()) {
    arquivo =
        std::make_unique<TAnsiFileWriter>(AAcao.SubstituirVariaveis(AAcao.NomeArquivo(), AManager));
    csv = std::make_unique<TCsvLinhas>(AQuery, OpcoesCsv(AAcao, AManager));
    csv->Cabecalho();
  }
  size_t escritas = 0;
  auto linha = [&] {
    csv->Linha();
    ++escritas;
    if (csv->Texto().size() >= (size_t(1) << 20)) {
      arquivo->Write(csv->Texto());
      csv->Esvaziar();
    }
  };
  std::int64_t lidas = 0;
  std::int64_t alem = 0; // rows read past a batch whose error came late
  auto contar = [&] {
    ++lidas;
    if (csv) linha();
  };
  if (AInsert) {
    try {
      AManager.ComoProximaAcao([&] { InserirLote(AQuery, *AInsert, AManager, contar, &alem); });
    } catch (...) {
      AManager.SomarFigura(TFiguraAcao::faLinhasLidas, lidas - alem);
      if (!csv) throw;
      if (escritas > 0 && !AQuery.Eof()) AQuery.Next(); // the current row is written
      for (; !AQuery.Eof(); AQuery.Next())
        linha();
      arquivo->Write(csv->Texto());
      arquivo->Commit();
      throw;
    }
  } else {
    for (; !AQuery.Eof(); AQuery.Next())
      contar();
  }
  AManager.SomarFigura(TFiguraAcao::faLinhasLidas, lidas);
  if (csv) {
    arquivo->Write(csv->Texto());
    arquivo->Commit();
  }
}

// The select road: variables, the CSV file, the hand-over to the next action.
void ExecutarSelect(const TProcessoAcaoExecutarSQL& AAcao, TDbQuery& ASelect,
                    TProcessoManager& AManager) {
  const std::vector<TEntrada> entradas = Entradas(AAcao.Variaveis(), AManager);
  bool temArray = false;
  for (const TEntrada& e : entradas)
    temArray = temArray || (e.Array && !e.Nome.empty());
  // Rows that only flow onward (a file, an insert) are read in blocks; array variables and
  // CSV text handed to the next action need them all.
  TProcessoAcao* seguinte = AManager.GetProximaAcao();
  const auto* insertSeguinte = dynamic_cast<const TProcessoAcaoExecutarSQL*>(seguinte);
  if (insertSeguinte && insertSeguinte->ExecutarSqlTipo() != TExecutarSqlTipo::estInsert)
    insertSeguinte = nullptr;
  bool fluxo = !temArray && (AAcao.SalvarArquivo() || insertSeguinte) &&
               !(seguinte && ConsomeCsv(*seguinte));
  // An insert on the select's own connection: while no transaction is open there, the rows
  // are read through a second session of it (the same settings; what it reads is what
  // the connection itself would read before the insert) and flow as into another
  // connection, in blocks, whatever the size of the result. Inside a transaction they are read
  // whole first, as before: they must come from that transaction (it may hold changes of its own
  // not yet committed), and one connection cannot read a cursor while a COPY into it is running. A
  // select that reads the session's own variables (current_setting) stays on the connection: the
  // server does not list variables made by SET under a name of one's own, so a second session would
  // not have them.
  std::unique_ptr<TDbQuery> segundaSessao;
  if (fluxo && insertSeguinte &&
      &AManager.GetConexao(insertSeguinte->IdConexao()) == &ASelect.Connection() &&
      !ContemSemCaixa(ASelect.SQL(), "current_setting")) {
    TDbConnection* leitura = ASelect.Connection().SessaoDeLeitura();
    fluxo = leitura != nullptr;
    if (leitura) {
      segundaSessao = leitura->CreateQuery(ASelect.SQL());
      AManager.SetQueryParameters(*segundaSessao);
    }
  }
  if (segundaSessao) {
    try {
      segundaSessao->OpenStream();
    } catch (const EDatabase&) {
      // Something only the run's session holds (a variable of its own made by SET, which
      // the server does not list): the connection reads the rows itself.
      segundaSessao.reset();
      fluxo = false;
    }
  }
  TDbQuery& consulta = segundaSessao ? *segundaSessao : ASelect;
  if (!segundaSessao) {
    if (fluxo)
      consulta.OpenStream();
    else
      consulta.Open();
  }

  for (const TEntrada& e : entradas)
    if (e.Array && !e.Nome.empty()) AManager.SetArrayVariavel(e.Nome, {});
  for (bool primeira = true; !consulta.Eof(); primeira = false) {
    for (size_t i = 0; i < entradas.size(); ++i) {
      const TEntrada& e = entradas[i];
      if (e.Nome.empty() || (!e.Array && !primeira)) continue;
      std::string texto =
          i < consulta.FieldCount() ? consulta.Fields(i).DefaultText() : std::string();
      if (e.Array)
        AManager.SetArrayVariavelAdd(e.Nome, std::move(texto));
      else
        AManager.SetVariavel(e.Nome, std::move(texto));
    }
    if (!temArray) break; // the cursor stays on the first row
    consulta.Next();
  }
  if (fluxo) return SelectEmFluxo(AAcao, consulta, insertSeguinte, AManager);
  AManager.SomarFigura(TFiguraAcao::faLinhasLidas, consulta.RecordCount());

  std::string csv;
  bool temCsv = false;
  if (AAcao.SalvarArquivo()) {
    consulta.First();
    csv = CsvTexto(consulta, OpcoesCsv(AAcao, AManager));
    temCsv = true;
    SaveAnsiFile(AAcao.SubstituirVariaveis(AAcao.NomeArquivo(), AManager), csv);
  }

  TProcessoAcao* proxima = AManager.GetProximaAcao();
  if (!proxima) return;
  consulta.First();
  const auto* insert = dynamic_cast<const TProcessoAcaoExecutarSQL*>(proxima);
  if (insert && insert->ExecutarSqlTipo() == TExecutarSqlTipo::estInsert) {
    AManager.ComoProximaAcao([&] { InserirLote(consulta, *insert, AManager); });
  } else if (ConsomeCsv(*proxima)) {
    // The file's text is the same text: same rows, same options.
    if (!temCsv) csv = CsvTexto(consulta, OpcoesCsv(AAcao, AManager));
    AManager.SetRequestContent(std::move(csv));
    try {
      AManager.ComoProximaAcao([&] { proxima->Executar(AManager); });
    } catch (...) {
      AManager.SetRequestContent({});
      throw;
    }
    AManager.SetRequestContent({});
  }
}

} // namespace

void ExecutarAcao(TProcessoAcaoExecutarSQL& AAcao, TProcessoManager& AProcessoManager) {
  TDbConnection& conexao = AProcessoManager.GetConexao(AAcao.IdConexao());
  std::unique_ptr<TDbQuery> query =
      conexao.CreateQuery(AAcao.SubstituirVariaveis(AAcao.Sql(), AProcessoManager));
  AProcessoManager.SetQueryParameters(*query);
  switch (AAcao.ExecutarSqlTipo()) {
  case TExecutarSqlTipo::estUpdate:
    AProcessoManager.SomarFigura(TFiguraAcao::faLinhasGravadas, query->ExecSQL());
    break;
  case TExecutarSqlTipo::estSelect: ExecutarSelect(AAcao, *query, AProcessoManager); break;
  case TExecutarSqlTipo::estSelectJSON:
    query->Open();
    AProcessoManager.SomarFigura(TFiguraAcao::faLinhasLidas, query->RecordCount());
    if (!query->Eof() && query->FieldCount() > 0)
      AProcessoManager.SetJson(JsonTextoCampo(query->Fields(0)));
    break;
  case TExecutarSqlTipo::estInsert: break;
  }
}

} // namespace vc
