// The pictures of the user guide (docs/guia.md): the example's SQLite database as the
// connection "Exemplo", the process "Vendas Noturnas" (a select into CSV handed to an HTTP
// transmission, run on weekday nights by its schedule), a run from the window against a
// receiver on loopback, two weeks of nights in its history, and the process list it is
// exported from.
#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "StoreTestSupport.h"
#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "ui/ubConfigConexaoDBView.h"
#include "ui/ubExecucaoView.h"
#include "ui/ubHistoricoView.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoAcaoCadView.h"
#include "ui/ubProcessoCadView.h"
#include "ui/ubProcessoGridView.h"
#include "ui_screenshots.h"

using namespace vc;
using namespace vc::ui;

namespace vc::test {

namespace {

constexpr const char* KProcesso = "Vendas Noturnas";
constexpr quint16 KPortaReceptor = 18080; // another free one when taken

// Answers every HTTP request with 200 once its body has arrived, as the BI's receiver would.
class TReceptor : public QTcpServer {
public:
  TReceptor() {
    if (!listen(QHostAddress::LocalHost, KPortaReceptor)) listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [s] {
          s->setProperty("pedido", s->property("pedido").toByteArray() + s->readAll());
          const QByteArray p = s->property("pedido").toByteArray();
          const qsizetype fim = p.indexOf("\r\n\r\n");
          if (fim < 0) return;
          qsizetype tamanho = 0;
          for (const QByteArray& linha : p.left(fim).split('\n'))
            if (linha.toLower().startsWith("content-length:"))
              tamanho = linha.mid(15).trimmed().toLongLong();
          if (p.size() < fim + 4 + tamanho) return;
          s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
};

// The example's database as the connection "Exemplo".
TConnection& Conexao(TSession& ASessao) {
  QFile::copy(QStringLiteral(VC_FONTES "/docs/exemplos/instancia/exemplo.db"), "exemplo.db");
  auto c = std::make_unique<TConnection>();
  c->SetName("Exemplo");
  ASessao.SalvarConnection(c);
  ASessao.ReloadConexaoDBConfig();
  return *ASessao.Connections().front();
}

// "Vendas Noturnas": the day's sales as CSV, kept in vendas.csv and sent over HTTP.
TProcesso& Processo(TSession& ASessao, std::int64_t AIdConexao, const std::string& AUrl) {
  // Weekday nights at 02:00 in São Paulo; a night missed runs once, a failure twice more.
  TAgendamento LNoites;
  LNoites.Expressao = "0 2 * * MON-FRI";
  LNoites.FusoHorario = "America/Sao_Paulo";
  LNoites.Perdidas = TPerdidasAgenda::paUltima;
  LNoites.Tentativas = 2;
  LNoites.PausaSegundos = 300;
  return vc::test::TProcessoTeste(KProcesso)
      .Descricao("Vendas do dia em CSV para o BI")
      .Conexao(AIdConexao)
      .Sql(AIdConexao, TExecutarSqlTipo::estSelect,
           "SELECT dia, cliente, produto, quantidade, valor\nFROM vendas\n"
           "ORDER BY dia, cliente, produto",
           [](auto& a) {
             a.SetCsvSeparadorValor(";");
             a.SetCsvCabecalho(true);
             a.SetSalvarArquivo(true);
             a.SetNomeArquivo("vendas.csv");
           })
      .Acao<TProcessoAcaoTransmitir>([&](auto& a) {
        a.SetTransmitirProtocolo(TTransmitirProtocolo::tfHttp);
        a.SetTransmitirConteudo(TTransmitirConteudo::ttCsv);
        a.SetUrl(AUrl);
        a.SetTentarNovamente(3);
      })
      .Agendamentos({LNoites})
      .Salvar(ASessao);
}

// Fourteen earlier nights at 02:00, one failed, so the history has something to show.
void NoitesAnteriores(const TProcesso& AProcesso) {
  THistoricoBanco LBanco;
  const std::int64_t LHoje = AgoraUtcMs() / 86400000 * 86400000;
  for (int i = 14; i >= 1; --i) {
    THistoricoExecucao e;
    e.IdProcesso = AProcesso.Id();
    e.NomeProcesso = KProcesso;
    e.InicioMs = LHoje - i * 86400000LL + 2LL * 3600000;
    e.DuracaoUs = (900 + (i * 131) % 400) * 1000LL;
    e.FimMs = e.InicioMs + e.DuracaoUs / 1000;
    e.Resultado = i == 6 ? TResultadoExecucao::reFalha : TResultadoExecucao::reSucesso;
    if (i == 6) e.Erro = "Falha ao conectar no servidor: tempo esgotado";
    for (size_t a = 0; a < AProcesso.Acoes().size(); ++a) {
      const TProcessoAcao& LAcao = *AProcesso.Acoes()[a];
      THistoricoAcao h;
      h.Posicao = static_cast<std::int32_t>(a);
      h.Tipo = static_cast<std::int64_t>(LAcao.Tipo());
      h.Descricao = LAcao.Descricao();
      h.Execucoes = 1;
      h.DuracaoUs = a == 0 ? 4000 : e.DuracaoUs - 4000;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faLinhasLidas)] = a == 0 ? 8 : 0;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faBytesEnviados)] = a == 1 ? 412 : 0;
      if (a == 1) {
        h.Resultado = e.Resultado;
        h.Erro = e.Erro;
      }
      e.Acoes.push_back(h);
    }
    LBanco.Gravar(e);
  }
}

} // namespace

void GerarGuia() {
  TReceptor LReceptor;
  vc::test::WriteFileBytes("DBConexoes.ini", "[Exemplo]\nDriverID=SQLite\nDatabase=exemplo.db\n");
  TBussinessIntelligenceView LPrincipal(vc::test::AmbienteUi());
  TSession& LSessao = vc::test::SessaoUi();
  TConnection& LConexao = Conexao(LSessao);
  Salvar(&LPrincipal, "guia-principal");
  LPrincipal.show();
  {
    TConfigConexaoDBView w(&LPrincipal, vc::test::SessaoUi());
    w.SetConnection(&LConexao);
    Salvar(&w, "guia-conexao");
  }
  const std::string LUrl = "http://127.0.0.1:" + std::to_string(LReceptor.serverPort()) + "/vendas";
  const std::int64_t LId = Processo(LSessao, LConexao.Id(), LUrl).Id();
  {
    TProcessoCadView w(&LPrincipal, vc::test::SessaoUi());
    w.SetProcesso(LSessao.GetProcesso(LId));
    Salvar(&w, "guia-processo");
    // The schedule, as the list's "Editar" opens it (the header folded).
    w.CollapseHeader(true);
    w.findChild<QTabWidget*>("PageControlActions")->setCurrentIndex(1);
    Salvar(&w, "guia-agendamento");
  }
  for (size_t i = 0; i < 2; ++i) {
    TProcessoAcaoCadView w(&LPrincipal, vc::test::SessaoUi());
    w.SetProcessoAcao(LSessao.GetProcesso(LId)->Acoes()[i].get());
    Salvar(&w, i == 0 ? "guia-acao-select" : "guia-acao-transmitir");
  }
  NoitesAnteriores(*LSessao.GetProcesso(LId));
  {
    TMessageBox::SetAnsweringMode(true);
    TExecucaoView w(&LPrincipal, *LSessao.GetProcesso(LId), vc::test::ServicosUi());
    w.show();
    Aguardar([&] { return !w.EmExecucao() && w.AcaoAtual().startsWith("Execução"); });
    Capturar(&w, "guia-execucao");
    w.close();
    TMessageBox::SetAnsweringMode(false);
  }
  {
    THistoricoView w(&LPrincipal, LId, KProcesso);
    Salvar(&w, "guia-historico");
  }
  {
    TProcessoGridView w(&LPrincipal, vc::test::SessaoUi(), vc::test::ServicosUi());
    Salvar(&w, "guia-processos");
  }
}

} // namespace vc::test
