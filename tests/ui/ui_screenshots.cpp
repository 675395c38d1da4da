// Opens every window of the desktop face with sample data in a temporary configuration
// folder and saves one PNG per window (with its caption drawn above it) into the folder
// given as the first argument. Run by scripts/screenshots under Xvfb.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string_view>

#include "StoreTestSupport.h"
#include "TestProcessos.h"
#include "UiTestSupport.h"
#include "actions/ubExecutarAcoes.h"
#include "app/ubOperacoesLinhaComando.h"
#include "base/ubEncryptUtils.h"
#include "engine/ubProcessoAcaoTipos.h"
#include "store/uVManager.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "ui/ubConfigConexaoDBGridView.h"
#include "ui/ubConfigConexaoDBView.h"
#include "ui/ubConfiguracoesGeraisIntegradorView.h"
#include "ui/ubEmailCadView.h"
#include "ui/ubEmailGridView.h"
#include "ui/ubExecucaoView.h"
#include "ui/ubHelpView.h"
#include "ui/ubHistoricoView.h"
#include "ui/ubMainView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubProcessoAcaoCadView.h"
#include "ui/ubProcessoCadView.h"
#include "ui/ubProcessoGridView.h"
#include "ui/ubStyle.h"
#include "ui/ubUsuarioCadView.h"
#include "ui/ubUsuarioGridView.h"
#include "ui_screenshots.h"

using namespace vc;
using namespace vc::ui;

namespace vc::test {

// Absolute output folder for the PNGs, set once in main before any capture.
QString GPasta;

// Saves the window as it stands now.
void Capturar(QWidget* AJanela, const QString& ANome) {
  // Twenty passes through the event loop let pending layout and paint events run before the grab.
  for (int i = 0; i < 20; ++i)
    QApplication::processEvents();
  const QPixmap LConteudo = AJanela->grab();
  // Height of the caption band drawn above the window, in logical pixels.
  const int LTitulo = 24;
  // In device pixels, so a scaled screen's picture keeps its every pixel.
  const QSize LTamanho = LConteudo.deviceIndependentSize().toSize();
  const qreal LEscala = LConteudo.devicePixelRatio();
  // One pixel of border on the left and right, the caption band on top and one pixel below, all
  // scaled to device pixels. A 400x300 window at scale 2 gives (402x325)*2 = 804x650.
  QImage LImagem(QSize(LTamanho.width() + 2, LTamanho.height() + LTitulo + 1) * LEscala,
                 QImage::Format_ARGB32);
  LImagem.setDevicePixelRatio(LEscala);
  // The fill colour shows through as the caption band and the one-pixel frame.
  LImagem.fill(QColor(0x2b, 0x33, 0x3c));
  QPainter p(&LImagem);
  p.setPen(Qt::white);
  // The caption starts 8 pixels in and is clipped 6 pixels before the right edge.
  p.drawText(QRect(8, 0, LTamanho.width() - 14, LTitulo), Qt::AlignVCenter | Qt::AlignLeft,
             AJanela->windowTitle());
  // Placed one pixel in from the left, just below the caption band, leaving the frame around it.
  p.drawPixmap(1, LTitulo, LConteudo);
  p.end();
  const QString LArquivo = QDir(GPasta).filePath(ANome + ".png");
  LImagem.save(LArquivo);
  // Prints the file path and window title, separated by a tab, to standard output for whatever
  // runs this program.
  std::printf("%s\t%s\n", qPrintable(LArquivo), qPrintable(AJanela->windowTitle()));
  // A window the screen cannot hold would show the user only a part of it.
  const QSize LTela = AJanela->screen()->availableGeometry().size();
  const QSize LJanela = AJanela->frameGeometry().size();
  if (LJanela.width() > LTela.width() || LJanela.height() > LTela.height())
    std::fprintf(stderr, "%s: %dx%d does not fit the screen's %dx%d\n", qPrintable(ANome),
                 LJanela.width(), LJanela.height(), LTela.width(), LTela.height());
}

// Shows the window, captures it and hides it again. Windows that must stay open while they work,
// like the run window, are captured with Capturar directly.
void Salvar(QWidget* AJanela, const QString& ANome) {
  AJanela->show();
  AJanela->raise();
  Capturar(AJanela, ANome);
  AJanela->hide();
}

} // namespace vc::test

namespace {

using vc::test::Aguardar;
using vc::test::Capturar;
using vc::test::Salvar;

// Processes for the list, the editor and the run window: the run reads a long query from
// the SQLite connection "BI" (named connection 3).
void Processos() {
  // Saves three processes built the same way. Only the first one saved gets schedules. The run
  // window in main uses the last one, which has log, variable, SQL, transmit and e-mail steps, so
  // "3/5" there is the long SQL step.
  TSession& s = vc::test::SessaoUi();
  struct TDado {
    const char* Nome;
    const char* Descricao;
  };
  for (TDado d : {TDado{"Carga de vendas", "Vendas do dia para o BI"},
                  TDado{"Clientes novos", "Cadastro de clientes para o CRM"},
                  TDado{"Carga noturna", "Consulta longa no BI, com log"}}) {
    // The recursive query counts to five billion on connection 3, so the run is still busy when
    // main captures it mid-run.
    auto p = vc::test::TProcessoTeste(d.Nome)
                 .Descricao(d.Descricao)
                 .Conexao(3)
                 .Log(TAcaoLogLevel::allInfo, "Início da carga")
                 .SetarVariavel("DATA", "20261213")
                 .Sql(3, TExecutarSqlTipo::estUpdate,
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                      "5000000000) SELECT MAX(x) FROM c")
                 .Acao<TProcessoAcaoTransmitir>()
                 .Acao<TProcessoAcaoEnviarEmail>([](auto& a) {
                   a.SetIdEmail(1);
                   a.SetAssunto("Carga concluída");
                 })
                 .Criar();
    p->SetFuncaoConsultaEmpresas("select 1 as EMPRESA");
    // True only before the first SalvarProcesso, so only "Carga de vendas" gets the two schedules.
    if (s.Processos().empty()) {
      TAgendamento LUteis;
      // Weekdays at 02:30 in the Sao Paulo time zone, with 2 attempts 300 seconds apart.
      LUteis.Expressao = "30 2 * * MON-FRI";
      LUteis.FusoHorario = "America/Sao_Paulo";
      LUteis.Perdidas = TPerdidasAgenda::paUltima;
      LUteis.Tentativas = 2;
      LUteis.PausaSegundos = 300;
      TAgendamento LFimDeSemana;
      // Every four hours on weekends, saved inactive so the editor shows a disabled schedule.
      LFimDeSemana.Expressao = "0 */4 * * SAT,SUN";
      LFimDeSemana.Ativo = false;
      p->SetAgendamentos({LUteis, LFimDeSemana});
    }
    s.SalvarProcesso(p);
  }
}

// Fills the session with two e-mail accounts, three users and three connections. The third
// connection is "BI", which the processes use as connection 3.
void Dados() {
  TSession& s = vc::test::SessaoUi();
  for (auto [conta, dest] : {std::pair{"vendas@empresa.com.br", "ti@empresa.com.br"},
                             std::pair{"avisos@empresa.com.br", "operacao@empresa.com.br"}}) {
    auto e = std::make_unique<TEmail>();
    e->SetHost("smtp.empresa.com.br");
    e->SetPorta(587);
    e->SetConta(conta);
    e->SetUsuario(conta);
    e->SetSenha("segredo");
    e->SetDestinatario(dest);
    e->SetUsaTLS(true);
    e->SetTipoTLS(TEmailTipo::tetExplicito);
    e->SetVersaoTLS(TProtocoloSeguranca::psTLSv1_2);
    s.SalvarEmail(e);
  }
  for (const char* n : {"admin", "integracao", "relatorios"}) {
    auto u = std::make_unique<TUsuario>();
    u->SetNomeUsuario(n);
    u->SetNomePessoa(std::string("Pessoa ") + n);
    // Every sample user gets the digest of "x".
    u->SetSenha(THashUtils::SHA256("x"));
    u->SetAlterarSenha(true);
    s.SalvarUsuario(u);
  }
  for (const char* n : {"Producao", "Homologacao", "BI"}) {
    auto c = std::make_unique<TConnection>();
    c->SetName(n);
    s.SalvarConnection(c);
  }
  // Reloaded after the connections are saved, so front() below has a configuration to edit;
  // front() needs the list to be non-empty.
  s.ReloadConexaoDBConfig();
  TConexaoDBConfig& c = *s.ConexaoDBConfigList().front();
  c.SetDriverID(TDriverIDConexaoDB::dbPostgreSQL);
  c.SetHost("db.empresa.local");
  c.SetPort(5432);
  c.SetDatabase("vendas");
  c.SetUserName("integrador");
  c.SetPassword("segredo");
  // Points the configuration at e-mail 1, the first account saved above.
  c.SetEmailId(1);
}

// A sample action of each kind, as an operator would fill it in.
std::unique_ptr<TProcessoAcao> AcaoExemplo(const TTipoAcao& ATipo, bool AS3) {
  auto a = ATipo.Criar();
  if (auto* q = dynamic_cast<TProcessoAcaoExecutarSQL*>(a.get())) {
    q->SetIdConexao(1);
    q->SetExecutarSqlTipo(TExecutarSqlTipo::estSelect);
    q->SetVariaveis("cliente,total");
    q->SetCsvSeparadorValor(";");
    q->SetCsvCabecalho(true);
    q->SetSql("select cliente, sum(valor) as total\nfrom vendas\nwhere data = '%DTLOOP%'\n"
              "group by cliente");
  } else if (auto* t = dynamic_cast<TProcessoAcaoTransmitir*>(a.get())) {
    t->SetTransmitirProtocolo(AS3 ? TTransmitirProtocolo::tfAWSS3 : TTransmitirProtocolo::tfSFtp);
    t->SetTransmitirConteudo(TTransmitirConteudo::ttFile);
    if (!AS3) t->SetUrl("sftp.empresa.com.br:22");
    t->SetUsuario(AS3 ? "AKIAEXEMPLO" : "integrador");
    t->SetSenha("segredo");
    if (!AS3) t->SetArquivoChave("/home/integrador/.ssh/id_ed25519");
    t->SetFtpArquivo("/entrada/vendas.csv");
    t->SetFtpArquivoOrigem("vendas.csv");
    t->SetArquivoGrupo("relatorios");
  } else if (auto* h = dynamic_cast<TProcessoAcaoRequisicaoHTTP*>(a.get())) {
    h->SetUrl("https://api.empresa.com.br/v1/pedidos");
    h->SetTipoAutenticacao(TTipoAutenticacao::taBearer);
    h->SetTimeout(30000);
    h->SetCustomHeader({{"Accept", "application/json"}, {"X-Empresa", "%EMPRESA%"}});
    h->SetBody("{\"data\": \"%DTLOOP%\"}");
  } else if (auto* l = dynamic_cast<TProcessoAcaoLog*>(a.get())) {
    l->SetLogLevel(TAcaoLogLevel::allInfo);
    l->SetMensagem("Vendas de %DTLOOP% enviadas.");
  } else if (auto* p = dynamic_cast<TProcessoAcaoInicioLoop*>(a.get())) {
    p->SetTipoDado(TLoopTipoDado::ltdData);
    p->SetDataInicio(TDataInicio::diPrimeiroDiaMes);
    p->SetDataFim(TDataFim::dfConstante);
    p->SetConstanteFim(10);
  } else if (auto* e = dynamic_cast<TProcessoAcaoEnviarEmail*>(a.get())) {
    e->SetIdEmail(1);
    e->SetConteudo(TEnviarEmailConteudo::eecArquivo);
    e->SetArquivo("vendas.csv");
    e->SetAssunto("Vendas do dia");
    e->SetMensagem("Segue o arquivo de vendas.");
  } else if (auto* f = dynamic_cast<TProcessoAcaoInicioForEach*>(a.get())) {
    f->SetVariavel("clientes");
    f->SetVariavelLoop("cliente");
  } else if (auto* v = dynamic_cast<TProcessoAcaoSetVariavel*>(a.get())) {
    v->SetVariavel("EMPRESA");
    v->SetValor("1");
    v->SetSomenteSeVazio(true);
  } else if (auto* b = dynamic_cast<TProcessoAcaoAuthorizationBearer*>(a.get())) {
    b->SetUrl("https://api.empresa.com.br/oauth/token");
    b->SetBody("{\"client_id\": \"integrador\",\n \"client_secret\": \"%SEGREDO%\"}\n");
    b->SetVariavelRetorno("TOKEN");
  } else if (auto* y = dynamic_cast<TProcessoAcaoPythonScript*>(a.get())) {
    y->SetScript("import json\n\ndados = json.loads('%JSON%')\nfor item in dados:\n\t"
                 "print(item['cliente'], item['total'])\n");
  }
  return a;
}

// Thirty nights of one process: mostly successes, a few failures and one stop.
void HistoricoExemplo() {
  THistoricoBanco LBanco;
  // Thirty days before now, in milliseconds (86400000 per day).
  const std::int64_t LInicio = AgoraUtcMs() - 30LL * 86400000;
  for (int i = 0; i < 30; ++i) {
    THistoricoExecucao e;
    e.IdProcesso = 1;
    e.NomeProcesso = "Vendas Noturnas";
    // Each run starts at 02:00 (2 * 3600000 ms) on its own day after the start.
    e.InicioMs = LInicio + i * 86400000LL + 2LL * 3600000;
    // Between 40 and 64 seconds: i = 0 gives 40 s; i = 1 gives 40 + 37 % 25 = 52 s.
    e.DuracaoUs = (40 + (i * 37) % 25) * 1000000LL;
    e.FimMs = e.InicioMs + e.DuracaoUs / 1000;
    // i = 5, 16 and 27 fail; i = 17 is stopped; the other 26 succeed.
    e.Resultado = i % 11 == 5 ? TResultadoExecucao::reFalha
                  : i == 17   ? TResultadoExecucao::reParada
                              : TResultadoExecucao::reSucesso;
    if (e.Resultado == TResultadoExecucao::reFalha) e.Erro = "HTTP 503 do servidor do BI";
    if (e.Resultado == TResultadoExecucao::reParada) e.Erro = "Parada solicitada pelo usuário.";
    const std::array<std::pair<TProcessoAcaoTipo, const char*>, 4> LAcoes = {
        {{TProcessoAcaoTipo::patInicioLoop, "Loop de datas [diOntem - dfHoje]"},
         {TProcessoAcaoTipo::patExecutarSQL, "[Select] SELECT * FROM vendas WHERE dia = :DTLOOP"},
         {TProcessoAcaoTipo::patTransmitir, "[tfVarentim][ttCsv] https://bi.empresa.com.br"},
         {TProcessoAcaoTipo::patFimLoop, "Fim de loop"}}};
    for (size_t a = 0; a < LAcoes.size(); ++a) {
      THistoricoAcao h;
      h.Posicao = static_cast<std::int32_t>(a);
      h.Tipo = static_cast<std::int64_t>(LAcoes[a].first);
      h.Descricao = LAcoes[a].second;
      h.Execucoes = a == 0 ? 1 : 3;
      // The loop takes the whole run less 1 ms, the SQL a third of it, and the transmit and loop
      // end half each.
      h.DuracaoUs = a == 0 ? e.DuracaoUs - 1000 : a == 1 ? e.DuracaoUs / 3 : e.DuracaoUs / 2;
      // Only the loop has iterations, only the SQL reads rows (15230 plus the day index), and only
      // the transmit sends bytes.
      h.Figuras[static_cast<size_t>(TFiguraAcao::faIteracoes)] = a == 0 ? 3 : 0;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faLinhasLidas)] = a == 1 ? 15230 + i : 0;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faBytesEnviados)] = a == 2 ? 2400117 : 0;
      e.Acoes.push_back(h);
    }
    LBanco.Gravar(e);
  }
}

} // namespace

// Exits with 2 on a missing folder or an unknown second argument. "--guia" generates the guide and
// returns before any sample data is written.
int main(int argc, char** argv) {
  QApplication LApp(argc, argv);
  if (argc < 2 || (argc > 2 && std::string_view(argv[2]) != "--guia")) {
    std::fprintf(stderr, "usage: ui_screenshots OUTPUT_FOLDER [--guia]\n");
    return 2;
  }
  vc::test::GPasta = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(vc::test::GPasta);
  AplicarEstiloSlateGray(LApp);
  // The temporary configuration folder must exist before the guide or any window is built.
  vc::test::TConfiguracaoUi LPasta;
  if (argc > 2) {
    vc::test::GerarGuia();
    return 0;
  }

  // The definition of the connection "BI" (read when the session loads).
  vc::test::WriteFileBytes("DBConexoes.ini", "[BI]\nDriverID=SQLite\nDatabase=./bi.db\n");
  // Built after the connection file is written and before Dados, so its capture shows the freshly
  // filled session.
  TBussinessIntelligenceView LPrincipal(vc::test::AmbienteUi());
  Dados();
  Salvar(&LPrincipal, "01-main");
  // Salvar hid it; it is shown again and stays visible as the parent of every later window.
  LPrincipal.show();
  {
    THelpView w(&LPrincipal, vc::ComandosAjuda());
    Salvar(&w, "02-help");
  }
  {
    TEmailGridView w(&LPrincipal, vc::test::SessaoUi());
    Salvar(&w, "03-email-list");
  }
  {
    // CreateLookup returns a raw pointer; the unique_ptr deletes the picking list when the block
    // ends.
    std::unique_ptr<TEmailGridView> w(
        TEmailGridView::CreateLookup(&LPrincipal, vc::test::SessaoUi()));
    w->UpdateCaption("Emails");
    Salvar(w.get(), "04-email-list-picking");
  }
  {
    TEmailCadView w(&LPrincipal);
    w.SetEmail(vc::test::SessaoUi().Emails().front().get());
    Salvar(&w, "05-email-editor");
  }
  {
    TUsuarioGridView w(&LPrincipal, vc::test::SessaoUi());
    Salvar(&w, "06-user-list");
  }
  {
    TUsuarioCadView w(&LPrincipal);
    w.SetUsuario(vc::test::SessaoUi().Usuarios().front().get(), false);
    Salvar(&w, "07-user-editor");
  }
  {
    TConfigConexaoDBGridView w(&LPrincipal, vc::test::SessaoUi());
    // Text in the filter box, so the list is captured in its filtered state.
    w.findChild<QLineEdit*>("EditFiltro")->setText("o");
    Salvar(&w, "08-connection-list");
  }
  {
    std::unique_ptr<TConfigConexaoDBGridView> w(
        TConfigConexaoDBGridView::CreateLookup(&LPrincipal, vc::test::SessaoUi()));
    w->UpdateCaption("Connections");
    Salvar(w.get(), "09-connection-list-picking");
  }
  {
    TConfigConexaoDBView w(&LPrincipal, vc::test::SessaoUi());
    w.SetConnection(vc::test::SessaoUi().Connections().front().get());
    Salvar(&w, "10-connection-settings");
  }
  {
    TConfiguracoesGeraisIntegradorView w(&LPrincipal, vc::test::SessaoUi(),
                                         *vc::test::SessaoUi().ConexaoDBConfigList().front(),
                                         nullptr);
    Salvar(&w, "11-general-settings");
  }
  // Processes are saved only after the earlier screens are captured, and before the process list
  // and editor.
  Processos();
  {
    TProcessoGridView w(&LPrincipal, vc::test::SessaoUi(), vc::test::ServicosUi());
    Salvar(&w, "12-process-list");
  }
  {
    TProcessoCadView w(&LPrincipal, vc::test::SessaoUi());
    w.SetProcesso(vc::test::SessaoUi().Processos().front().get());
    Salvar(&w, "13-process-editor");
    // The same editor is captured a second time with its header collapsed.
    w.CollapseHeader(true);
    Salvar(&w, "14-process-editor-collapsed");
    // The schedules, then one whose expression cannot be used.
    w.CollapseHeader(false);
    auto* LPaginas = w.findChild<QTabWidget*>("PageControlActions");
    // Page 1 of the action tabs holds the schedules.
    LPaginas->setCurrentIndex(1);
    Salvar(&w, "14-process-editor-schedules");
    w.findChild<QLineEdit*>("EditExpressao")->setText("*/0 * * * *");
    Salvar(&w, "14-process-editor-schedule-fault");
  }
  {
    // Answering mode keeps any message box raised during the run from blocking it, and is switched
    // off once the run window closes.
    TMessageBox::SetAnsweringMode(true);
    TExecucaoView w(&LPrincipal, *vc::test::SessaoUi().Processos().back(), vc::test::ServicosUi());
    w.show();
    // Waits until the third of the five steps, the long SQL, is running.
    Aguardar([&] { return w.AcaoAtual().startsWith("3/5"); });
    QThread::msleep(1200);
    Capturar(&w, "15-run-window-running");
    // Stops the long query; the second capture is taken only once the run has ended.
    w.Parar();
    Aguardar([&] { return !w.EmExecucao(); });
    Capturar(&w, "16-run-window-finished");
    w.close();
    TMessageBox::SetAnsweringMode(false);
  }
  // One capture per action type, plus a second S3 capture for the transmit type. The name pads the
  // type number to two digits and drops the first three characters of the type's name, e.g. type 5
  // gives "17-action-05-...".
  for (const TTipoAcao& t : TiposAcao())
    for (bool s3 : {false, true}) {
      if (s3 && t.Tipo != TProcessoAcaoTipo::patTransmitir) continue;
      TProcessoAcaoCadView w(&LPrincipal, vc::test::SessaoUi());
      const auto a = AcaoExemplo(t, s3);
      w.SetProcessoAcao(a.get());
      Salvar(&w, QString("17-action-%1-%2%3")
                     .arg(static_cast<int>(t.Tipo), 2, 10, QChar('0'))
                     .arg(QString(t.Nome).mid(3))
                     .arg(s3 ? "-S3" : ""));
    }
  {
    // Writes the thirty runs to the history store before the history view for process 1 opens and
    // reads them.
    HistoricoExemplo();
    THistoricoView w(&LPrincipal, 1, "Vendas Noturnas");
    Salvar(&w, "18-process-history");
  }
  return 0;
}
