// Opens every window of the desktop face with sample data in a temporary configuration
// folder and saves one PNG per window (with its caption drawn above it) into the folder
// given as the first argument. Run by scripts/screenshots under Xvfb.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "StoreTestSupport.h"
#include "store/uVManager.h"
#include "store/ubEncryptUtils.h"
#include "store/ubHistorico.h"
#include "store/ubSession.h"
#include "ui/ubConfigConexaoDBGridView.h"
#include "ui/ubConfigConexaoDBView.h"
#include "ui/ubConfiguracoesGeraisIntegradorView.h"
#include "ui/ubEmailCadView.h"
#include "ui/ubEmailGridView.h"
#include "ui/ubHelpView.h"
#include "ui/ubHistoricoView.h"
#include "ui/ubMainView.h"
#include "ui/ubProcessoGridView.h"
#include "ui/ubStyle.h"
#include "ui/ubUsuarioCadView.h"
#include "ui/ubUsuarioGridView.h"

using namespace vc;
using namespace vc::ui;

namespace {

QString GPasta;

void Salvar(QWidget* AJanela, const QString& ANome) {
  AJanela->show();
  AJanela->raise();
  for (int i = 0; i < 20; ++i)
    QApplication::processEvents();
  const QPixmap LConteudo = AJanela->grab();
  const int LTitulo = 24;
  QImage LImagem(LConteudo.width() + 2, LConteudo.height() + LTitulo + 1, QImage::Format_ARGB32);
  LImagem.fill(QColor(0x2b, 0x33, 0x3c));
  QPainter p(&LImagem);
  p.setPen(Qt::white);
  p.drawText(QRect(8, 0, LImagem.width() - 16, LTitulo), Qt::AlignVCenter | Qt::AlignLeft,
             AJanela->windowTitle());
  p.drawPixmap(1, LTitulo, LConteudo);
  p.end();
  const QString LArquivo = QDir(GPasta).filePath(ANome + ".png");
  LImagem.save(LArquivo);
  std::printf("%s\t%s\n", qPrintable(LArquivo), qPrintable(AJanela->windowTitle()));
  AJanela->hide();
}

void Dados() {
  TSession& s = TSession::Instance();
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
    u->SetSenha(THashUtils::SHA256("x"));
    u->SetAlterarSenha(true);
    s.SalvarUsuario(u);
  }
  for (const char* n : {"Producao", "Homologacao", "BI"}) {
    auto c = std::make_unique<TConnection>();
    c->SetName(n);
    s.SalvarConnection(c);
  }
  s.ReloadConexaoDBConfig();
  TConexaoDBConfig& c = *s.ConexaoDBConfigList().front();
  c.SetDriverID(TDriverIDConexaoDB::dbPostgreSQL);
  c.SetHost("db.empresa.local");
  c.SetPort(5432);
  c.SetDatabase("vendas");
  c.SetUserName("integrador");
  c.SetPassword("segredo");
  c.SetEmailId(1);
}

// Thirty nights of one process: mostly successes, a few failures and one stop.
void HistoricoExemplo() {
  THistoricoBanco LBanco;
  const std::int64_t LInicio = AgoraUtcMs() - 30LL * 86400000;
  for (int i = 0; i < 30; ++i) {
    THistoricoExecucao e;
    e.IdProcesso = 1;
    e.NomeProcesso = "Vendas Noturnas";
    e.InicioMs = LInicio + i * 86400000LL + 2LL * 3600000;
    e.DuracaoUs = (40 + (i * 37) % 25) * 1000000LL;
    e.FimMs = e.InicioMs + e.DuracaoUs / 1000;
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
      h.DuracaoUs = a == 0 ? e.DuracaoUs - 1000 : a == 1 ? e.DuracaoUs / 3 : e.DuracaoUs / 2;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faIteracoes)] = a == 0 ? 3 : 0;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faLinhasLidas)] = a == 1 ? 15230 + i : 0;
      h.Figuras[static_cast<size_t>(TFiguraAcao::faBytesEnviados)] = a == 2 ? 2400117 : 0;
      e.Acoes.push_back(h);
    }
    LBanco.Gravar(e);
  }
}

} // namespace

int main(int argc, char** argv) {
  QApplication LApp(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: ui_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  GPasta = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(GPasta);
  AplicarEstiloSlateGray(LApp);
  vc::test::TStoreDir LPasta;
  TVManager::Instance().Reset();

  TBussinessIntelligenceView LPrincipal;
  Dados();
  Salvar(&LPrincipal, "01-main");
  LPrincipal.show();
  {
    THelpView w(&LPrincipal);
    Salvar(&w, "02-help");
  }
  {
    TEmailGridView w(&LPrincipal);
    Salvar(&w, "03-email-list");
  }
  {
    std::unique_ptr<TEmailGridView> w(TEmailGridView::CreateLookup(&LPrincipal));
    w->UpdateCaption("Emails");
    Salvar(w.get(), "04-email-list-picking");
  }
  {
    TEmailCadView w(&LPrincipal);
    w.SetEmail(TSession::Instance().Emails().front().get());
    Salvar(&w, "05-email-editor");
  }
  {
    TUsuarioGridView w(&LPrincipal);
    Salvar(&w, "06-user-list");
  }
  {
    TUsuarioCadView w(&LPrincipal);
    w.SetUsuario(TSession::Instance().Usuarios().front().get(), false);
    Salvar(&w, "07-user-editor");
  }
  {
    TConfigConexaoDBGridView w(&LPrincipal);
    w.findChild<QLineEdit*>("EditFiltro")->setText("o");
    Salvar(&w, "08-connection-list");
  }
  {
    std::unique_ptr<TConfigConexaoDBGridView> w(
        TConfigConexaoDBGridView::CreateLookup(&LPrincipal));
    w->UpdateCaption("Connections");
    Salvar(w.get(), "09-connection-list-picking");
  }
  {
    TConfigConexaoDBView w(&LPrincipal);
    w.SetConnection(TSession::Instance().Connections().front().get());
    Salvar(&w, "10-connection-settings");
  }
  {
    TConfiguracoesGeraisIntegradorView w(
        &LPrincipal, *TSession::Instance().ConexaoDBConfigList().front(), nullptr);
    Salvar(&w, "11-general-settings");
  }
  {
    TProcessoGridView w(&LPrincipal);
    Salvar(&w, "12-process-list-placeholder");
  }
  {
    HistoricoExemplo();
    THistoricoView w(&LPrincipal, 1, "Vendas Noturnas");
    Salvar(&w, "13-process-history");
  }
  TSession::FreeInstance();
  TVManager::Instance().Reset();
  return 0;
}
