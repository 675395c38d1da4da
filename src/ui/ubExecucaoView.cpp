/*
 * Runs a process on a worker std::thread and mirrors its progress in a dialog. The run reports
 * through TObservadorJanela, which posts each action and log line as a queued call to the window's
 * thread, where the label and log are updated. The worker's end is posted the same way to
 * Terminar, which joins the thread and shows the outcome. The run starts once, on the first show,
 * and while it runs the window refuses to close.
 */
#include "ui/ubExecucaoView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "base/uDateUtils.h"
#include "base/uException.h"
#include "engine/ubObservadorExecucao.h"
#include "engine/ubProcessoExecutavel.h"
#include "engine/ubProcessoManager.h"
#include "execucao/ubExecucaoProcesso.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubMessageBox.h"
#include "ui/ubTela.h"

namespace vc::ui {

// Hands what the run thread reports over to the window's thread, in order.
class TObservadorJanela final : public TObservadorExecucao {
public:
  explicit TObservadorJanela(TExecucaoView* AJanela, std::function<void(const QString&)> AAcao,
                             std::function<void(double, int, const QString&)> ALinha)
      : FJanela(AJanela), FAcao(std::move(AAcao)), FLinha(std::move(ALinha)) {}
  // Called on the worker thread. The text is copied into the lambda so the queued call owns it,
  // and the empty catch keeps a posting failure from escaping this noexcept call into the run.
  void AcaoIniciada(std::int32_t, std::int32_t, const std::string& ATexto) noexcept override {
    try {
      QMetaObject::invokeMethod(
          FJanela, [f = FAcao, t = QString::fromStdString(ATexto)] { f(t); }, Qt::QueuedConnection);
    } catch (...) {
    }
  }
  void LinhaLog(TDateTime AMomento, TLogLevel ALevel,
                const std::string& AMensagem) noexcept override {
    try {
      // The level travels as an int and the moment as the double the window's handler takes, so
      // the queued lambda holds only copies.
      QMetaObject::invokeMethod(
          FJanela,
          [f = FLinha, AMomento, n = static_cast<int>(ALevel),
           m = QString::fromStdString(AMensagem)] { f(AMomento, n, m); },
          Qt::QueuedConnection);
    } catch (...) {
    }
  }

private:
  // Context of the queued calls, so they run on the thread that owns this window.
  TExecucaoView* FJanela;
  std::function<void(const QString&)> FAcao;
  std::function<void(double, int, const QString&)> FLinha;
};

TExecucaoView::TExecucaoView(QWidget* AOwner, const TProcesso& AProcesso,
                             TServicosExecucao AServicos)
    : QDialog(AOwner), FServicos(std::move(AServicos)) {
  setObjectName("TExecucaoView");
  setWindowTitle(QString("Execução do processo[%1] %2")
                     .arg(AProcesso.Id())
                     .arg(QString::fromStdString(AProcesso.Nome())));
  resize(760, 460);
  setMinimumSize(520, 300);
  FProcesso = std::make_unique<TProcessoExecutavel>();
  FProcesso->Assign(AProcesso);
  // The callbacks reach back into this window, so the observer must outlive the worker; the
  // destructor joins the thread in its body, before any member is destroyed.
  FObservador = std::make_unique<TObservadorJanela>(
      this, [this](const QString& t) { AoAcaoIniciada(t); },
      [this](double m, int n, const QString& t) { AoLinhaLog(m, n, t); });

  auto* LLayout = new QVBoxLayout(this);
  LabelAcao = new QLabel("Aguardando início...", this);
  LabelAcao->setObjectName("LabelAcao");
  LabelAcao->setAccessibleName("Ação atual");
  LabelAcao->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long action texts are cut at the window's edge (the tool tip has them whole).
  LabelAcao->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  LabelTempo = new QLabel(this);
  LabelTempo->setObjectName("LabelTempo");
  LabelTempo->setAccessibleName("Tempo decorrido");
  auto* LTopo = new QHBoxLayout;
  LTopo->addWidget(LabelAcao, 1);
  LTopo->addWidget(LabelTempo);
  LLayout->addLayout(LTopo);

  MemoLog = new QPlainTextEdit(this);
  MemoLog->setObjectName("MemoLog");
  MemoLog->setAccessibleName("Log da execução");
  MemoLog->setReadOnly(true);
  MemoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont LFonte("Monospace");
  LFonte.setStyleHint(QFont::TypeWriter);
  MemoLog->setFont(LFonte);
  LLayout->addWidget(MemoLog, 1);

  ButtonParar = new QPushButton("Parar", this);
  ButtonParar->setObjectName("ButtonParar");
  ButtonFechar = new QPushButton("Fechar", this);
  ButtonFechar->setObjectName("ButtonFechar");
  auto* LFaixa = new QHBoxLayout;
  LFaixa->addStretch(1);
  for (QPushButton* b : {ButtonParar, ButtonFechar}) {
    b->setMinimumSize(75, 25);
    b->setAutoDefault(false);
    LFaixa->addWidget(b);
  }
  // Fechar stays disabled until Terminar, so the run cannot be left by button before it ends.
  ButtonFechar->setEnabled(false);
  LLayout->addLayout(LFaixa);

  FTimer = new QTimer(this);
  // Five ticks a second: the label shows whole seconds, so each new second appears within 200 ms
  // of being reached.
  FTimer->setInterval(200);
  connect(FTimer, &QTimer::timeout, this, [this] { AtualizarTempo(); });
  connect(ButtonParar, &QPushButton::clicked, this, [this] { Parar(); });
  connect(ButtonFechar, &QPushButton::clicked, this, [this] { accept(); });
  // Shows 00:00:00 before the run, since FRelogio is not yet valid.
  AtualizarTempo();
  CaberNaTela(this);
}

TExecucaoView::~TExecucaoView() {
  // Terminar already joins a thread that finished, so only a run still attached is stopped and
  // waited for here.
  if (FThread.joinable()) {
    FProcesso->SolicitarParada();
    FThread.join();
  }
}

void TExecucaoView::showEvent(QShowEvent* AEvento) {
  QDialog::showEvent(AEvento);
  // FIniciada keeps a second show (after a hide) from starting a second run.
  if (!FIniciada) {
    FIniciada = true;
    // Deferred through a zero timer so the show completes before the run starts.
    QTimer::singleShot(0, this, [this] { Iniciar(); });
  }
}

void TExecucaoView::Iniciar() {
  // Set before the thread exists, so closing and Escape are refused from here on.
  FEmExecucao = true;
  FRelogio.start();
  FTimer->start();
  LabelAcao->setText("Iniciando...");
  // The worker holds this; the window must outlive it, which the destructor's join provides.
  FThread = std::thread([this] {
    std::exception_ptr LErro;
    try {
      ExecutarProcesso();
    } catch (...) {
      LErro = std::current_exception();
    }
    // Posted after every line of the run, so it arrives after them.
    QMetaObject::invokeMethod(
        this, [this, LErro] { Terminar(LErro); }, Qt::QueuedConnection);
  });
}

void TExecucaoView::ExecutarProcesso() {
  TOpcoesExecucao LOpcoes;
  LOpcoes.Origem = TOrigemExecucao::oeJanela;
  LOpcoes.Servicos = FServicos;
  LOpcoes.Observador = FObservador.get();
  // The outcome carries an exception and a failure text. The exception is rethrown so the thread
  // body catches it and hands it to Terminar, while the text only marks a run that finished with a
  // failure.
  const TDesfechoExecucao LDesfecho = vc::ExecutarProcesso(*FProcesso, LOpcoes);
  if (LDesfecho.Excecao) std::rethrow_exception(LDesfecho.Excecao);
  // Written on the worker and read in Terminar; the join there orders this write before the read.
  FFalha = LDesfecho.Erro;
}

void TExecucaoView::Terminar(std::exception_ptr AErro) {
  // Join first so the worker's write to FFalha is visible here; the thread posted this call as its
  // last step, so the join returns promptly.
  if (FThread.joinable()) FThread.join();
  FEmExecucao = false;
  FTimer->stop();
  AtualizarTempo();
  ButtonParar->setEnabled(false);
  ButtonFechar->setEnabled(true);
  ButtonFechar->setFocus();
  if (AErro) {
    LabelAcao->setText("Execução interrompida por erro.");
    LabelAcao->setStyleSheet(QString("color: %1").arg(CorErro().name()));
    try {
      // Rethrown only to read the message. An exception not derived from std::exception adds no
      // log line but still reaches TratarErro.
      std::rethrow_exception(AErro);
    } catch (const std::exception& e) {
      AcrescentarLinha(QString::fromStdString(ExceptionMessage(e)), true);
    } catch (...) {
    }
    TratarErro(this, AErro);
    return;
  }
  // A run ending with a failure text reports the same line and box as a clean one; only the label
  // text and colour differ.
  const QString LTexto = QString("Processo[%1] executado.").arg(FProcesso->Id());
  if (FFalha.empty()) {
    LabelAcao->setText("Execução concluída.");
  } else {
    LabelAcao->setText("Execução concluída com falha.");
    LabelAcao->setStyleSheet(QString("color: %1").arg(CorErro().name()));
  }
  AcrescentarLinha(LTexto, false);
  TMessageBox::Plain(this, LTexto);
}

void TExecucaoView::Parar() {
  // Ignored before start and after Terminar, so a late click does nothing.
  if (!FEmExecucao) return;
  FProcesso->SolicitarParada();
  ButtonParar->setEnabled(false);
  // Suffix on the current text; the next action the run reports replaces the whole label, dropping
  // it.
  LabelAcao->setText(LabelAcao->text() + " (parando...)");
}

QString TExecucaoView::AcaoAtual() const { return LabelAcao->text(); }

void TExecucaoView::AoAcaoIniciada(const QString& ATexto) {
  // simplified() collapses newlines and runs of blanks so the label stays on one line; the tool
  // tip keeps the text as reported.
  LabelAcao->setText(ATexto.simplified());
  LabelAcao->setToolTip(ATexto);
}

void TExecucaoView::AoLinhaLog(double AMomento, int ALevel, const QString& AMensagem) {
  // A level outside LogLevelNames shows as "?". A negative int becomes a huge size_t and takes
  // that path too.
  const auto LNivel = static_cast<size_t>(ALevel);
  const QString LLinha =
      QString("%1 [%2] %3")
          .arg(QString::fromStdString(FormatDateTime("hh:nn:ss.zzz", AMomento)),
               QString::fromUtf8(LNivel < LogLevelNames.size() ? LogLevelNames[LNivel] : "?"),
               AMensagem);
  // Levels whose value is at most llError's are drawn in the error colour.
  AcrescentarLinha(LLinha, ALevel <= static_cast<int>(TLogLevel::llError));
}

void TExecucaoView::AcrescentarLinha(const QString& ATexto, bool AErro) {
  // A cursor of its own writes at the document's end, whatever the user has selected in the view.
  QTextCursor LCursor(MemoLog->document());
  LCursor.movePosition(QTextCursor::End);
  // Each line but the first starts a new block, so the log has no leading empty line.
  if (!MemoLog->document()->isEmpty()) LCursor.insertBlock();
  QTextCharFormat LFormato;
  if (AErro) LFormato.setForeground(CorErro());
  LCursor.insertText(ATexto, LFormato);
  MemoLog->ensureCursorVisible();
}

void TExecucaoView::AtualizarTempo() {
  // Whole seconds since Iniciar: 3725 s shows as 01:02:05 (3725/3600 = 1, 3725/60%60 = 2, 3725%60
  // = 5). Hours are not wrapped at 24 and widen past 99.
  const qint64 LSegundos = FRelogio.isValid() ? FRelogio.elapsed() / 1000 : 0;
  LabelTempo->setText(QString("Tempo: %1:%2:%3")
                          .arg(LSegundos / 3600, 2, 10, QChar('0'))
                          .arg(LSegundos / 60 % 60, 2, 10, QChar('0'))
                          .arg(LSegundos % 60, 2, 10, QChar('0')));
}

void TExecucaoView::closeEvent(QCloseEvent* AEvento) {
  // The window stays while the run goes; "Parar" is the way to end it early.
  if (FEmExecucao) {
    AEvento->ignore();
    return;
  }
  QDialog::closeEvent(AEvento);
}

void TExecucaoView::reject() {
  // Escape goes through reject, so it is refused during the run just as closing is.
  if (!FEmExecucao) QDialog::reject();
}

} // namespace vc::ui
