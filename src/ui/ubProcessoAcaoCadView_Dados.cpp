// The pages of the actions that move data: the SQL action and the transmission.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/ubConnectionLookup.h"
#include "ui/ubErrorHandler.h"
#include "ui/ubProcessoAcaoCadView_Paginas.h"
#include "ui/ubUIUtils.h"

namespace vc::ui {

TPaginaExecutarSQL::TPaginaExecutarSQL(QWidget* AParent, TSession& ASessao)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patExecutarSQL) {
  setObjectName("TabSheetExecutarSQL");
  auto* LForm = NovoFormulario(this);
  ComboBoxExecutarSqlTipo =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxExecutarSqlTipo", "Tipo de comando");
  PanelExecutarSQLConexao = new QWidget(this);
  PanelExecutarSQLConexao->setObjectName("PanelExecutarSQLConexao");
  LForm->addRow(PanelExecutarSQLConexao);
  // The lookup is built inside the panel from the session and is owned by the unique_ptr, which
  // the defaulted destructor releases.
  FExecutarSQLConnectionLookup =
      std::make_unique<TConnectionLookup>(PanelExecutarSQLConexao, ASessao);
  FExecutarSQLConnectionLookup->SetLabel("Conexão");
  EditVariaveis =
      TUIUtils::NovoCampo(this, LForm, "EditVariaveis", "Variáveis (separadas por vírgulas)");

  // The CSV row: separator, the two CSV switches one above the other, and the file to save.
  auto* LLinha = new QHBoxLayout;
  LLinha->setSpacing(12);
  EditExecutarSqlCsvSeparadorValores = new QLineEdit(this);
  EditExecutarSqlCsvSeparadorValores->setObjectName("EditExecutarSqlCsvSeparadorValores");
  // The two fixed widths of 137 keep the separator and file edits narrow inside the CSV row.
  EditExecutarSqlCsvSeparadorValores->setFixedWidth(137);
  NovaColuna(this, LLinha, EditExecutarSqlCsvSeparadorValores, "CSV Separador de valores");
  CheckBoxExecutarSqlCsvCabecalho =
      TUIUtils::NovaCaixa(this, "CheckBoxExecutarSqlCsvCabecalho", "CSV utiliza cabeçalho");
  CheckBoxExecutarSqlCsvQuoteString = TUIUtils::NovaCaixa(this, "CheckBoxExecutarSqlCsvQuoteString",
                                                          "CSV sempre usar \" em strings");
  auto* LCaixas = new QVBoxLayout;
  LCaixas->setSpacing(3);
  LCaixas->addWidget(CheckBoxExecutarSqlCsvCabecalho);
  LCaixas->addWidget(CheckBoxExecutarSqlCsvQuoteString);
  LLinha->addLayout(LCaixas);
  // The stretch pushes the save-file column to the right edge of the row.
  LLinha->addStretch(1);
  auto* LArquivo = new QVBoxLayout;
  LArquivo->setSpacing(3);
  CheckBoxExecutarSqlSalvarArquivo =
      TUIUtils::NovaCaixa(this, "CheckBoxExecutarSqlSalvarArquivo", "Salvar arquivo");
  EditExecutarSqlSalvarArquivo = new QLineEdit(this);
  EditExecutarSqlSalvarArquivo->setObjectName("EditExecutarSqlSalvarArquivo");
  EditExecutarSqlSalvarArquivo->setAccessibleName("Salvar arquivo");
  EditExecutarSqlSalvarArquivo->setFixedWidth(137);
  LArquivo->addWidget(CheckBoxExecutarSqlSalvarArquivo);
  LArquivo->addWidget(EditExecutarSqlSalvarArquivo);
  LLinha->addLayout(LArquivo);
  LForm->addRow(LLinha);
  MemoExecutarSql = NovoMemo(this, "MemoExecutarSql", "SQL");

  TUIUtils::InicializarComboBox(ComboBoxExecutarSqlTipo, Textos(ExecutarSqlTipoDescricao));
  // The rules run again when the command type or the save switch changes.
  connect(ComboBoxExecutarSqlTipo, &QComboBox::currentIndexChanged, this,
          Protegido(this, [this] { AplicarRegras(); }));
  connect(CheckBoxExecutarSqlSalvarArquivo, &QCheckBox::toggled, this,
          Protegido(this, [this] { AplicarRegras(); }));
}

TPaginaExecutarSQL::~TPaginaExecutarSQL() = default;

void TPaginaExecutarSQL::Resetar() {
  ComboBoxExecutarSqlTipo->setCurrentIndex(0);
  FExecutarSQLConnectionLookup->SetObject(0);
  EditVariaveis->clear();
  // The separator is reset to ";" rather than emptied, so a new action starts with a separator.
  EditExecutarSqlCsvSeparadorValores->setText(";");
  CheckBoxExecutarSqlCsvCabecalho->setChecked(false);
  CheckBoxExecutarSqlCsvQuoteString->setChecked(false);
  CheckBoxExecutarSqlSalvarArquivo->setChecked(false);
  EditExecutarSqlSalvarArquivo->clear();
  MemoExecutarSql->clear();
}

void TPaginaExecutarSQL::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoExecutarSQL&>(AAcao);
  SetValorComboBox(ComboBoxExecutarSqlTipo, a.ExecutarSqlTipo(), ExecutarSqlTipoDescricao);
  FExecutarSQLConnectionLookup->SetObject(a.IdConexao());
  EditVariaveis->setText(Q(a.Variaveis()));
  EditExecutarSqlCsvSeparadorValores->setText(Q(a.CsvSeparadorValor()));
  CheckBoxExecutarSqlCsvCabecalho->setChecked(a.CsvCabecalho());
  CheckBoxExecutarSqlCsvQuoteString->setChecked(a.CsvAlwaysQuoteString());
  CheckBoxExecutarSqlSalvarArquivo->setChecked(a.SalvarArquivo());
  EditExecutarSqlSalvarArquivo->setText(Q(a.NomeArquivo()));
  MemoExecutarSql->setPlainText(Q(a.Sql()));
}

// Variables can be entered only for select commands, and a file name only while Salvar arquivo is
// checked.
void TPaginaExecutarSQL::AplicarRegras() {
  Habilitar(EditVariaveis, ComboBoxExecutarSqlTipo->currentIndex() ==
                               static_cast<int>(TExecutarSqlTipo::estSelect));
  Habilitar(EditExecutarSqlSalvarArquivo, CheckBoxExecutarSqlSalvarArquivo->isChecked());
}

std::unique_ptr<TProcessoAcao> TPaginaExecutarSQL::Construir() const {
  // Every field is copied, including disabled ones, so hidden values are still saved with the
  // action.
  auto a = Nova<TProcessoAcaoExecutarSQL>();
  a->SetExecutarSqlTipo(
      GetValorComboBox<TExecutarSqlTipo>(ComboBoxExecutarSqlTipo, ExecutarSqlTipoDescricao));
  a->SetIdConexao(FExecutarSQLConnectionLookup->GetIdObject());
  a->SetVariaveis(S(EditVariaveis->text()));
  a->SetCsvSeparadorValor(S(EditExecutarSqlCsvSeparadorValores->text()));
  a->SetCsvCabecalho(CheckBoxExecutarSqlCsvCabecalho->isChecked());
  a->SetCsvAlwaysQuoteString(CheckBoxExecutarSqlCsvQuoteString->isChecked());
  a->SetSalvarArquivo(CheckBoxExecutarSqlSalvarArquivo->isChecked());
  a->SetNomeArquivo(S(EditExecutarSqlSalvarArquivo->text()));
  a->SetSql(S(MemoExecutarSql->toPlainText()));
  // Checked in order: connection, then SQL, then file name. SQL made only of spaces is not empty
  // here and passes.
  if (a->IdConexao() == 0) EmBranco("Conexão", FExecutarSQLConnectionLookup->EditLookup());
  if (a->Sql().empty()) EmBranco("SQL", MemoExecutarSql);
  if (a->SalvarArquivo() && a->NomeArquivo().empty())
    EmBranco("Salvar arquivo", EditExecutarSqlSalvarArquivo);
  return a;
}

namespace {

// A labelled line edit on a row of the form, its label returned for relabelling.
QLineEdit* CampoRotulado(QWidget* APagina, QFormLayout* AForm, const char* ANome,
                         const QString& ACaption, QLabel*& ALabel) {
  QLineEdit* LEdit = TUIUtils::NovoCampo(APagina, AForm, ANome, ACaption);
  // labelForField gives the label widget of the row, and qobject_cast yields null if that widget
  // is not a QLabel.
  ALabel = qobject_cast<QLabel*>(AForm->labelForField(LEdit));
  return LEdit;
}

TTransmitirProtocolo Protocolo(const QComboBox* AComboBox) {
  return GetValorComboBox<TTransmitirProtocolo>(AComboBox, TransmitirProtocoloDescricao);
}

TTransmitirConteudo Conteudo(const QComboBox* AComboBox) {
  return GetValorComboBox<TTransmitirConteudo>(AComboBox, TransmitirConteudoDescricao);
}

} // namespace

TPaginaTransmitir::TPaginaTransmitir(QWidget* AParent)
    : TPaginaAcao(AParent, TProcessoAcaoTipo::patTransmitir) {
  setObjectName("TabSheetTransmitir");
  auto* LForm = NovoFormulario(this);
  // The URL, user and password labels are kept so AplicarRegras can rename them for Amazon S3.
  EditTransmitirUrl = CampoRotulado(this, LForm, "EditTransmitirUrl", "URL", LabelTransmitirUrl);
  ComboBoxTransmitirProtocolo =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxTransmitirProtocolo", "Protocolo");
  ComboBoxTransmitirConteudo =
      TUIUtils::NovoCampo<QComboBox>(this, LForm, "ComboBoxTransmitirConteudo", "Conteúdo");
  EditTransmitirTentarNovamente = TUIUtils::NovoCampo(this, LForm, "EditTransmitirTentarNovamente",
                                                      "Tentar novamente em caso de erros");
  SoDigitos(EditTransmitirTentarNovamente);
  EditTransmitirUsuario =
      CampoRotulado(this, LForm, "EditTransmitirUsuario", "Usuário", LabelTransmitirUsuario);
  EditTransmitirSenha =
      CampoRotulado(this, LForm, "EditTransmitirSenha", "Senha", LabelTransmitirSenha);
  EditTransmitirSenha->setEchoMode(QLineEdit::Password);
  EditTransmitirArquivoChave =
      TUIUtils::NovoCampo(this, LForm, "EditTransmitirArquivoChave", "Arquivo chave");
  EditTransmitirArquivoChaveSenha =
      TUIUtils::NovoCampo(this, LForm, "EditTransmitirArquivoChaveSenha", "Senha do arquivo chave");
  // A passphrase is a secret like the password: never shown on screen.
  EditTransmitirArquivoChaveSenha->setEchoMode(QLineEdit::Password);

  // The destination file, with the group (the bucket on Amazon S3) to its right.
  auto* LLinha = new QHBoxLayout;
  LLinha->setSpacing(6);
  EditTransmitirFTPArquivo = new QLineEdit(this);
  EditTransmitirFTPArquivo->setObjectName("EditTransmitirFTPArquivo");
  NovaColuna(this, LLinha, EditTransmitirFTPArquivo, "Arquivo destino");
  PanelTransmitirArquivoGrupo = new QWidget(this);
  PanelTransmitirArquivoGrupo->setObjectName("PanelTransmitirArquivoGrupo");
  // The group column has a fixed width of 185, so the destination file edit takes the rest of the
  // row.
  PanelTransmitirArquivoGrupo->setFixedWidth(185);
  auto* LGrupo = new QHBoxLayout(PanelTransmitirArquivoGrupo);
  LGrupo->setContentsMargins(0, 0, 0, 0);
  EditTransmitirArquivoGrupoDestino = new QLineEdit(PanelTransmitirArquivoGrupo);
  EditTransmitirArquivoGrupoDestino->setObjectName("EditTransmitirArquivoGrupoDestino");
  // The label is kept so AplicarRegras can rename it to Bucket.
  LabelTransmitirArquivoGrupoDestino = NovaColuna(
      PanelTransmitirArquivoGrupo, LGrupo, EditTransmitirArquivoGrupoDestino, "Grupo destino");
  LLinha->addWidget(PanelTransmitirArquivoGrupo);
  LForm->addRow(LLinha);

  EditTransmitirFTPArquivoOrigem =
      TUIUtils::NovoCampo(this, LForm, "EditTransmitirFTPArquivoOrigem", "Arquivo origem");
  CheckBoxTransmitirFtpSSL = TUIUtils::NovaCaixa(this, "CheckBoxTransmitirFtpSSL", "FTP com SSL");
  LForm->addRow(CheckBoxTransmitirFtpSSL);

  // The BI server (ordinal 0) is not offered.
  TUIUtils::InicializarComboBox(ComboBoxTransmitirProtocolo,
                                Textos(TransmitirProtocoloDescricao).mid(1));
  TUIUtils::InicializarComboBox(ComboBoxTransmitirConteudo, Textos(TransmitirConteudoDescricao));
  for (QComboBox* c : {ComboBoxTransmitirProtocolo, ComboBoxTransmitirConteudo})
    connect(c, &QComboBox::currentIndexChanged, this, Protegido(this, [this] { AplicarRegras(); }));
}

void TPaginaTransmitir::Resetar() {
  // Clears every text edit except the retry count, which is set below.
  for (QLineEdit* e :
       {EditTransmitirUrl, EditTransmitirUsuario, EditTransmitirSenha, EditTransmitirArquivoChave,
        EditTransmitirArquivoChaveSenha, EditTransmitirFTPArquivo,
        EditTransmitirArquivoGrupoDestino, EditTransmitirFTPArquivoOrigem})
    e->clear();
  ComboBoxTransmitirProtocolo->setCurrentIndex(0);
  ComboBoxTransmitirConteudo->setCurrentIndex(0);
  // Reset to "0" instead of empty, because Construir always parses this field and empty text would
  // be rejected.
  EditTransmitirTentarNovamente->setText("0");
  CheckBoxTransmitirFtpSSL->setChecked(false);
}

void TPaginaTransmitir::Carregar(const TProcessoAcao& AAcao) {
  const auto& a = dynamic_cast<const TProcessoAcaoTransmitir&>(AAcao);
  EditTransmitirUrl->setText(Q(a.Url()));
  SetValorComboBox(ComboBoxTransmitirProtocolo, a.TransmitirProtocolo(),
                   TransmitirProtocoloDescricao);
  SetValorComboBox(ComboBoxTransmitirConteudo, a.TransmitirConteudo(), TransmitirConteudoDescricao);
  EditTransmitirTentarNovamente->setText(QString::number(a.TentarNovamente()));
  EditTransmitirUsuario->setText(Q(a.Usuario()));
  EditTransmitirSenha->setText(Q(a.Senha()));
  EditTransmitirArquivoChave->setText(Q(a.ArquivoChave()));
  EditTransmitirArquivoChaveSenha->setText(Q(a.ArquivoChaveSenha()));
  EditTransmitirFTPArquivo->setText(Q(a.FtpArquivo()));
  EditTransmitirArquivoGrupoDestino->setText(Q(a.ArquivoGrupo()));
  EditTransmitirFTPArquivoOrigem->setText(Q(a.FtpArquivoOrigem()));
  CheckBoxTransmitirFtpSSL->setChecked(a.FtpSSL());
}

// For example, with S3 the URL edit is disabled, the URL, user, password and group labels are
// renamed, user and password stay enabled, and the group panel is shown. With FTP, user, password
// and the SSL box are enabled, and the group panel is hidden.
void TPaginaTransmitir::AplicarRegras() {
  using P = TTransmitirProtocolo;
  const P p = Protocolo(ComboBoxTransmitirProtocolo);
  const bool LS3 = p == P::tfAWSS3;
  const bool LArquivo = Conteudo(ComboBoxTransmitirConteudo) == TTransmitirConteudo::ttFile;
  const bool LComLogin = p == P::tfFtp || p == P::tfSFtp || LS3;
  Rerotular(LabelTransmitirUrl, EditTransmitirUrl, LS3 ? "Storage endpoint" : "URL");
  Rerotular(LabelTransmitirUsuario, EditTransmitirUsuario,
            LS3 ? "Nome das credenciais" : "Usuário");
  Rerotular(LabelTransmitirSenha, EditTransmitirSenha, LS3 ? "Chave das credenciais" : "Senha");
  Rerotular(LabelTransmitirArquivoGrupoDestino, EditTransmitirArquivoGrupoDestino,
            LS3 ? "Bucket" : "Grupo destino");
  Habilitar(EditTransmitirUrl, !LS3);
  // Retries can be entered only for tfVarentim and tfHttp.
  Habilitar(EditTransmitirTentarNovamente, p == P::tfVarentim || p == P::tfHttp);
  Habilitar(EditTransmitirUsuario, LComLogin);
  Habilitar(EditTransmitirSenha, LComLogin);
  Habilitar(EditTransmitirArquivoChave, p == P::tfSFtp);
  Habilitar(EditTransmitirArquivoChaveSenha, p == P::tfSFtp);
  // The destination file is needed either by the protocols that log in or by file content.
  Habilitar(EditTransmitirFTPArquivo, LComLogin || LArquivo);
  Habilitar(EditTransmitirFTPArquivoOrigem, LArquivo);
  CheckBoxTransmitirFtpSSL->setEnabled(p == P::tfFtp);
  PanelTransmitirArquivoGrupo->setEnabled(LS3);
  // Outside S3 the group panel is hidden as well as disabled.
  PanelTransmitirArquivoGrupo->setVisible(LS3);
}

std::unique_ptr<TProcessoAcao> TPaginaTransmitir::Construir() const {
  auto a = Nova<TProcessoAcaoTransmitir>();
  a->SetUrl(S(EditTransmitirUrl->text()));
  a->SetTransmitirProtocolo(Protocolo(ComboBoxTransmitirProtocolo));
  a->SetTransmitirConteudo(Conteudo(ComboBoxTransmitirConteudo));
  a->SetUsuario(S(EditTransmitirUsuario->text()));
  a->SetSenha(S(EditTransmitirSenha->text()));
  a->SetArquivoChave(S(EditTransmitirArquivoChave->text()));
  a->SetArquivoChaveSenha(S(EditTransmitirArquivoChaveSenha->text()));
  a->SetFtpArquivo(S(EditTransmitirFTPArquivo->text()));
  a->SetArquivoGrupo(S(EditTransmitirArquivoGrupoDestino->text()));
  a->SetFtpArquivoOrigem(S(EditTransmitirFTPArquivoOrigem->text()));
  a->SetFtpSSL(CheckBoxTransmitirFtpSSL->isChecked());
  // Parsed even while its field is disabled, so the field must still hold a valid integer.
  a->SetTentarNovamente(
      Inteiro(EditTransmitirTentarNovamente, "Tentar novamente em caso de erros"));
  const TTransmitirProtocolo p = a->TransmitirProtocolo();
  // File content is rejected for tfVarentim and tfHttp. The message is built from the texts shown
  // in both combos.
  if ((p == TTransmitirProtocolo::tfVarentim || p == TTransmitirProtocolo::tfHttp) &&
      a->TransmitirConteudo() == TTransmitirConteudo::ttFile)
    throw EProcessoAcao("O conteúdo " + S(ComboBoxTransmitirConteudo->currentText()) +
                        " é inválido para o protocol " +
                        S(ComboBoxTransmitirProtocolo->currentText()) + ".");
  return a;
}

} // namespace vc::ui
