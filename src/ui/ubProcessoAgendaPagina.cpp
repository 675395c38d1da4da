/*
 * Edits a list of schedules kept as a private copy in FAgendamentos, each with a cron expression,
 * a time zone, an active switch, missed-tick and overlap handling, and retries with a pause. A
 * three-column model mirrors the list one row per schedule. Selecting a row shows its fields
 * through Mostrar, and every field change is written back to that schedule by Ler, which refreshes
 * its row and the preview of the next fire times. The FMostrando flag marks changes the code makes
 * itself, so they do not feed back into selection or reading. Adding and removing rebuild the
 * whole list through SetAgendamentos, and Verificar validates every schedule and selects the first
 * bad one.
 */
#include "ui/ubProcessoAgendaPagina.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/ubAgendaCron.h"
#include "ui/ubDMResources.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubExecucaoView.h"
#include "ui/ubMessageBox.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

namespace {

// How many upcoming fire times the preview column lists.
constexpr int KDisparosMostrados = 5;
// The cron expression given to a new schedule: minute 0 of hour 0, every day.
constexpr const char* KNovaExpressao = "0 0 * * *";

// The IANA names of the system's tzdata (TZDIR, else /usr/share/zoneinfo): every zone file
// below it, by its path, leaving out the "posix" and "right" copies and the files that are
// no zone. Read once.
const QStringList& NomesFusos() {
  // A function-local static is built on the first call only. An error opening the root or
  // advancing the walk ends the loop, keeping the names found so far.
  static const QStringList LNomes = [] {
    namespace fs = std::filesystem;
    const char* LTzdir = std::getenv("TZDIR");
    const fs::path LRaiz = LTzdir != nullptr && *LTzdir != '\0' ? LTzdir : "/usr/share/zoneinfo";
    QStringList r;
    std::error_code LErro;
    for (auto it = fs::recursive_directory_iterator(LRaiz, LErro);
         !LErro && it != fs::recursive_directory_iterator(); it.increment(LErro)) {
      // Names are paths relative to the root, so <root>/Europe/Paris becomes "Europe/Paris".
      const std::string LNome = it->path().lexically_relative(LRaiz).string();
      if (it->is_directory()) {
        // The "posix" and "right" directories are skipped without being entered; any other
        // directory is recursed into and produces no name itself.
        if (LNome == "posix" || LNome == "right") it.disable_recursion_pending();
        continue;
      }
      // Only names beginning with an upper-case letter are kept, and "Factory" is dropped by name.
      if (LNome.empty() || !std::isupper(static_cast<unsigned char>(LNome[0])) ||
          LNome == "Factory")
        continue;
      // A file counts as a zone only when its first four bytes are "TZif"; a file shorter than
      // four bytes fails the read and is left out.
      char LMagica[4] = {};
      std::ifstream LArquivo(it->path(), std::ios::binary);
      if (LArquivo.read(LMagica, 4) && std::string_view(LMagica, 4) == "TZif")
        r << QString::fromStdString(LNome);
    }
    // Sorted so the combo box lists the zones alphabetically.
    r.sort();
    return r;
  }();
  return LNomes;
}

QString Texto(const std::string& AValor) { return QString::fromStdString(AValor); }

} // namespace

// Finds the earliest next fire time among the active schedules, each computed in its own zone, and
// returns it formatted in that zone. Times are compared as seconds, so zones do not affect the
// order: A at 100 and B at 50 gives B's text. Returns an empty string when no active schedule has
// a next time.
QString ProximaExecucao(const TAgendamentos& AAgendamentos, std::int64_t AAgoraSegundos) {
  std::optional<std::int64_t> LMenor;
  QString LTexto;
  for (const TAgendamento& a : AAgendamentos) {
    if (!a.Ativo) continue;
    try {
      const TFusoHorario LFuso(a.FusoHorario);
      const auto LProximo = TExpressaoCron(a.Expressao).Proximo(AAgoraSegundos, LFuso);
      if (LProximo && (!LMenor || *LProximo < *LMenor)) {
        LMenor = LProximo;
        LTexto = Texto(FormatarInstante(*LProximo, LFuso));
      }
    } catch (const EAgenda&) {
      // A schedule that cannot be read fires never (the scheduler leaves it too).
    }
  }
  return LTexto;
}

// Selecionar(-1) at the end shows the empty state: blank fields, a disabled panel and a disabled
// Remover button.
TProcessoAgendaPagina::TProcessoAgendaPagina(QWidget* AParent) : QWidget(AParent) {
  setObjectName("PaginaAgendamento");
  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(4, 4, 4, 4);
  LLayout->setSpacing(4);
  MontarLista();
  MontarCampos();
  Conectar();
  Selecionar(-1);
}

// The list of schedules and the strip with "Remover" and "Adicionar" at the right.
void TProcessoAgendaPagina::MontarLista() {
  GridAgendamentos = new QTableView(this);
  GridAgendamentos->setObjectName("GridAgendamentos");
  GridAgendamentos->setAccessibleName("Agendamentos");
  GridAgendamentos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridAgendamentos->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridAgendamentos->setSelectionMode(QAbstractItemView::SingleSelection);
  // Row height is the font height plus 6 pixels, and the grid shows at least three rows plus a
  // small margin.
  const int LLinha = GridAgendamentos->fontMetrics().height() + 6;
  GridAgendamentos->verticalHeader()->setDefaultSectionSize(LLinha);
  GridAgendamentos->verticalHeader()->setVisible(false);
  GridAgendamentos->horizontalHeader()->setStretchLastSection(true);
  GridAgendamentos->setMinimumHeight(3 * LLinha + 4);
  FModelo = new QStandardItemModel(0, 3, this);
  FModelo->setHorizontalHeaderLabels({"Expressão", "Fuso horário", "Ativo"});
  GridAgendamentos->setModel(FModelo);
  // Widths in average characters: 30 for the expression, 26 for the zone, with Ativo stretching
  // over the rest.
  const int LCaractere = GridAgendamentos->fontMetrics().averageCharWidth();
  GridAgendamentos->setColumnWidth(0, 30 * LCaractere);
  GridAgendamentos->setColumnWidth(1, 26 * LCaractere);
  layout()->addWidget(GridAgendamentos);

  auto* LFaixa = new QWidget(this);
  LFaixa->setObjectName("PanelControlesAgenda");
  LFaixa->setFixedHeight(35);
  auto* LStrip = new QHBoxLayout(LFaixa);
  LStrip->setContentsMargins(0, 4, 0, 4);
  LStrip->setSpacing(4);
  LStrip->addStretch(1);
  ButtonRemover = TDMResources::CriarBotao(LFaixa, TDMResources::imgRemove, "ButtonRemoverAgenda",
                                           "Remover agendamento");
  ButtonAdicionar = TDMResources::CriarBotao(LFaixa, TDMResources::imgAdd, "ButtonAdicionarAgenda",
                                             "Adicionar agendamento");
  LStrip->addWidget(ButtonRemover);
  LStrip->addWidget(ButtonAdicionar);
  layout()->addWidget(LFaixa);
}

// The selected schedule's fields: the expression on top; under it, at the left, the zone and
// the switch, what to do with missed ticks and with overlaps, and the retries; at the right,
// the next fire times.
void TProcessoAgendaPagina::MontarCampos() {
  PanelCampos = new QWidget(this);
  PanelCampos->setObjectName("PanelCamposAgenda");
  auto* g = new QGridLayout(PanelCampos);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(8);
  g->setVerticalSpacing(4);
  int LLinha = 0;
  // Places the caption in column 0 and the control in column 1 of the current row, spanning
  // AColunas columns, then moves to the next row.
  const auto LCampo = [&](QWidget* AControle, const char* ANome, const QString& ACaption,
                          int AColunas = 1) {
    AControle->setObjectName(ANome);
    auto* LLabel = new QLabel(ACaption, PanelCampos);
    TUIUtils::Rotular(LLabel, AControle);
    g->addWidget(LLabel, LLinha, 0);
    g->addWidget(AControle, LLinha++, 1, 1, AColunas);
  };

  EditExpressao = new QLineEdit(PanelCampos);
  EditExpressao->setPlaceholderText("minuto hora dia mês dia-da-semana, ou @daily ...");
  EditExpressao->setToolTip("Cinco campos: minuto (0-59), hora (0-23), dia do mês (1-31), mês "
                            "(1-12 ou JAN-DEC) e dia da semana (0-7 ou SUN-SAT; 0 e 7 são "
                            "domingo). Aceita *, listas 1,15, faixas 1-5, passos */10 e os "
                            "atalhos @hourly, @daily, @weekly, @monthly e @yearly.");
  // The expression spans two columns, reaching over column 2 where the preview sits in the rows
  // below.
  LCampo(EditExpressao, "EditExpressao", "Expressão", 2);

  ComboBoxFuso = new QComboBox(PanelCampos);
  // Editable with NoInsert, so a typed name never becomes an entry. The empty first entry stands
  // for the machine's zone, which the placeholder names, and the completer matches any substring,
  // ignoring case.
  ComboBoxFuso->setEditable(true);
  ComboBoxFuso->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxFuso->addItem(QString());
  ComboBoxFuso->addItems(NomesFusos());
  ComboBoxFuso->setMaxVisibleItems(15);
  ComboBoxFuso->lineEdit()->setPlaceholderText(
      QString("o da máquina (%1)").arg(Texto(NomeFusoHorarioMaquina())));
  ComboBoxFuso->completer()->setCompletionMode(QCompleter::PopupCompletion);
  ComboBoxFuso->completer()->setFilterMode(Qt::MatchContains);
  ComboBoxFuso->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  ComboBoxFuso->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxFuso->setMinimumContentsLength(16);
  LCampo(ComboBoxFuso, "ComboBoxFuso", "Fuso horário");
  CheckBoxAtivo = TUIUtils::NovaCaixa(PanelCampos, "CheckBoxAtivo", "Ativo");
  // The checkbox has its own row with no caption in column 0.
  g->addWidget(CheckBoxAtivo, LLinha++, 1);

  ComboBoxPerdidas = new QComboBox(PanelCampos);
  TUIUtils::InicializarComboBox(ComboBoxPerdidas, Textos(PerdidasAgendaDescricao));
  ComboBoxPerdidas->setToolTip("Disparos que passaram sem servidor algum no ar");
  LCampo(ComboBoxPerdidas, "ComboBoxPerdidas", "Disparos perdidos");
  ComboBoxSobreposicao = new QComboBox(PanelCampos);
  TUIUtils::InicializarComboBox(ComboBoxSobreposicao, Textos(SobreposicaoAgendaDescricao));
  ComboBoxSobreposicao->setToolTip("Um disparo que chega com a execução anterior ainda em curso");
  LCampo(ComboBoxSobreposicao, "ComboBoxSobreposicao", "Sobreposição");

  SpinTentativas = new QSpinBox(PanelCampos);
  SpinTentativas->setRange(0, KMaximoTentativas);
  SpinTentativas->setToolTip("Novas tentativas de um disparo cuja execução falhou");
  LCampo(SpinTentativas, "SpinTentativas", "Tentativas");
  SpinPausa = new QSpinBox(PanelCampos);
  SpinPausa->setRange(0, KMaximoPausaSegundos);
  LCampo(SpinPausa, "SpinPausa", "Pausa entre tentativas (s)");

  // The next fire times, one a line, beside the fields under the expression; the fault in
  // their place wraps within the same width.
  auto* LColuna = new QWidget(PanelCampos);
  LColuna->setObjectName("PanelDisparos");
  auto* LDisparos = new QVBoxLayout(LColuna);
  LDisparos->setContentsMargins(8, 0, 0, 0);
  LDisparos->setSpacing(2);
  LDisparos->addWidget(new QLabel("Próximos disparos", LColuna));
  LabelDisparos = new QLabel(LColuna);
  LabelDisparos->setObjectName("LabelDisparos");
  LabelDisparos->setAccessibleName("Próximos disparos");
  LabelDisparos->setTextFormat(Qt::PlainText);
  LabelDisparos->setWordWrap(true);
  LabelDisparos->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelDisparos->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Fixed to fit one timestamp in this format plus 12 pixels; longer error text wraps within that
  // width.
  LabelDisparos->setFixedWidth(
      LabelDisparos->fontMetrics().horizontalAdvance("0000-00-00T00:00:00+00:00") + 12);
  LDisparos->addWidget(LabelDisparos, 1);
  // By now LLinha is 7 (rows 0 to 6), so the preview spans rows 1 to 6 in column 2, beside every
  // field under the expression.
  g->addWidget(LColuna, 1, 2, LLinha - 1, 1);
  // Only the control column takes extra width, so the caption and preview columns keep their size.
  g->setColumnStretch(1, 1);
  layout()->addWidget(PanelCampos);
}

void TProcessoAgendaPagina::Conectar() {
  connect(ButtonAdicionar, &QToolButton::clicked, this, Protegido(this, [this] { Adicionar(); }));
  connect(ButtonRemover, &QToolButton::clicked, this, Protegido(this, [this] { Remover(); }));
  // Selecionar sets the current index itself with FMostrando raised, so that change does not call
  // Selecionar again.
  connect(GridAgendamentos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Protegido(this, [this] {
            if (!FMostrando) Selecionar(GridAgendamentos->currentIndex().row());
          }));
  // A single handler serves all seven fields: any change rereads the whole form into the selected
  // schedule.
  const auto LLer = Protegido(this, [this] { Ler(); });
  connect(EditExpressao, &QLineEdit::textChanged, this, LLer);
  connect(ComboBoxFuso, &QComboBox::currentTextChanged, this, LLer);
  connect(CheckBoxAtivo, &QCheckBox::toggled, this, LLer);
  connect(ComboBoxPerdidas, &QComboBox::currentIndexChanged, this, LLer);
  connect(ComboBoxSobreposicao, &QComboBox::currentIndexChanged, this, LLer);
  connect(SpinTentativas, &QSpinBox::valueChanged, this, LLer);
  connect(SpinPausa, &QSpinBox::valueChanged, this, LLer);
}

// Replaces the copy and rebuilds the model. FMostrando stays raised so that row changes during the
// rebuild do not reach Selecionar, and the first row is selected afterwards, or none for an empty
// list.
void TProcessoAgendaPagina::SetAgendamentos(const TAgendamentos& AAgendamentos) {
  FAgendamentos = AAgendamentos;
  FMostrando = true;
  FModelo->removeRows(0, FModelo->rowCount());
  for (std::size_t i = 0; i < FAgendamentos.size(); ++i) {
    QList<QStandardItem*> LLinha;
    for (int c = 0; c < FModelo->columnCount(); ++c) {
      auto* LItem = new QStandardItem;
      LItem->setEditable(false);
      LLinha << LItem;
    }
    FModelo->appendRow(LLinha);
    // AtualizarLinha writes into existing items, so the row's three items are appended before it
    // runs.
    AtualizarLinha(static_cast<int>(i));
  }
  FMostrando = false;
  Selecionar(FAgendamentos.empty() ? -1 : 0);
}

int TProcessoAgendaPagina::LinhaAtual() const { return FAtual; }

void TProcessoAgendaPagina::Selecionar(int ALinha) {
  // An index out of range becomes -1: with 3 schedules, row 3 clears the selection.
  FAtual = ALinha >= 0 && ALinha < static_cast<int>(FAgendamentos.size()) ? ALinha : -1;
  FMostrando = true;
  if (FAtual >= 0) {
    GridAgendamentos->setCurrentIndex(FModelo->index(FAtual, 0));
    GridAgendamentos->selectRow(FAtual);
  } else {
    GridAgendamentos->setCurrentIndex({});
  }
  FMostrando = false;
  Mostrar();
}

// With no selection, a default-built schedule fills the fields. FMostrando stops Ler from writing
// back as each setter fires its signal.
void TProcessoAgendaPagina::Mostrar() {
  const TAgendamento LVazio;
  const TAgendamento& a = FAtual >= 0 ? FAgendamentos[static_cast<std::size_t>(FAtual)] : LVazio;
  FMostrando = true;
  EditExpressao->setText(Texto(a.Expressao));
  ComboBoxFuso->setEditText(Texto(a.FusoHorario));
  CheckBoxAtivo->setChecked(a.Ativo);
  SetValorComboBox(ComboBoxPerdidas, a.Perdidas, PerdidasAgendaDescricao);
  SetValorComboBox(ComboBoxSobreposicao, a.Sobreposicao, SobreposicaoAgendaDescricao);
  SpinTentativas->setValue(a.Tentativas);
  SpinPausa->setValue(a.PausaSegundos);
  FMostrando = false;
  PanelCampos->setEnabled(FAtual >= 0);
  ButtonRemover->setEnabled(FAtual >= 0);
  AtualizarDisparos();
}

void TProcessoAgendaPagina::Ler() {
  // Ignored while the fields are being filled, or when nothing is selected. The zone is trimmed
  // and the expression is stored as typed.
  if (FMostrando || FAtual < 0) return;
  TAgendamento& a = FAgendamentos[static_cast<std::size_t>(FAtual)];
  a.Expressao = EditExpressao->text().toStdString();
  a.FusoHorario = ComboBoxFuso->currentText().trimmed().toStdString();
  a.Ativo = CheckBoxAtivo->isChecked();
  a.Perdidas = GetValorComboBox<TPerdidasAgenda>(ComboBoxPerdidas, PerdidasAgendaDescricao);
  a.Sobreposicao =
      GetValorComboBox<TSobreposicaoAgenda>(ComboBoxSobreposicao, SobreposicaoAgendaDescricao);
  a.Tentativas = SpinTentativas->value();
  a.PausaSegundos = SpinPausa->value();
  AtualizarLinha(FAtual);
  AtualizarDisparos();
}

void TProcessoAgendaPagina::AtualizarLinha(int ALinha) {
  const TAgendamento& a = FAgendamentos[static_cast<std::size_t>(ALinha)];
  FModelo->item(ALinha, 0)->setText(Texto(a.Expressao));
  // An empty zone means the machine's zone and is shown that way in the list.
  FModelo->item(ALinha, 1)->setText(a.FusoHorario.empty() ? QString("(da máquina)")
                                                          : Texto(a.FusoHorario));
  FModelo->item(ALinha, 2)->setText(a.Ativo ? "Sim" : "Não");
}

// The next fire times from now, or the fault of the zone or of the expression (the zone is
// checked first, as the save does).
void TProcessoAgendaPagina::AtualizarDisparos() {
  if (FAtual < 0) {
    LabelDisparos->clear();
    return;
  }
  // The zone is built before the expression, so a bad zone is the error shown even when the
  // expression is bad too.
  const TAgendamento& a = FAgendamentos[static_cast<std::size_t>(FAtual)];
  try {
    const TFusoHorario LFuso(a.FusoHorario);
    const TExpressaoCron LExpressao(a.Expressao);
    QStringList LHorarios;
    std::int64_t LDepois = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // Each search starts from the previous result, up to five times, and ends early when Proximo
    // finds no further time.
    for (int i = 0; i < KDisparosMostrados; ++i) {
      const auto LProximo = LExpressao.Proximo(LDepois, LFuso);
      if (!LProximo) break;
      LHorarios << Texto(FormatarInstante(*LProximo, LFuso));
      LDepois = *LProximo;
    }
    // Clearing the style sheet removes the error colour left by an earlier failure.
    LabelDisparos->setStyleSheet({});
    LabelDisparos->setText(LHorarios.join('\n'));
  } catch (const EAgenda& e) {
    LabelDisparos->setStyleSheet(QString("color: %1").arg(TExecucaoView::CorErro().name()));
    LabelDisparos->setText(Texto(e.Message()));
  }
}

// Validates in list order with 1-based numbers; the first schedule that fails is selected and its
// EAgenda rethrown. Other exceptions pass through without selecting anything.
void TProcessoAgendaPagina::Verificar() {
  for (std::size_t i = 0; i < FAgendamentos.size(); ++i) {
    try {
      ValidarAgendamento(FAgendamentos[i], i + 1);
    } catch (const EAgenda&) {
      Selecionar(static_cast<int>(i));
      throw;
    }
  }
}

// A copy with the new schedule goes through SetAgendamentos, which selects row 0; the last row,
// the new one, is then selected and its expression text selected for typing over.
void TProcessoAgendaPagina::Adicionar() {
  TAgendamento LNovo;
  LNovo.Expressao = KNovaExpressao;
  TAgendamentos LLista = FAgendamentos;
  LLista.push_back(LNovo);
  SetAgendamentos(LLista);
  Selecionar(static_cast<int>(FAgendamentos.size()) - 1);
  EditExpressao->setFocus();
  EditExpressao->selectAll();
}

// Asks first. After removal the same index is selected, or the last row when the removed row was
// last: removing row 2 of 3 selects row 1, and removing the only row selects -1, which clears the
// fields.
void TProcessoAgendaPagina::Remover() {
  if (FAtual < 0) return;
  const QString LPergunta =
      QString("Deseja excluir o agendamento '%1'?")
          .arg(Texto(FAgendamentos[static_cast<std::size_t>(FAtual)].Expressao));
  if (!TMessageBox::Question(this, LPergunta)) return;
  const int LLinha = FAtual;
  TAgendamentos LLista = FAgendamentos;
  LLista.erase(LLista.begin() + LLinha);
  SetAgendamentos(LLista);
  Selecionar(std::min(LLinha, static_cast<int>(FAgendamentos.size()) - 1));
}

} // namespace vc::ui
