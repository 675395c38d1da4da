#pragma once
// The pages of the action editor. Each page holds the controls of one kind's fields and
// knows their fresh values, how to load an action, its enable rules and how to build a new
// action while checking its rules. The kinds with nothing to edit use the bare page.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ubProcessoAcao.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;
class QsciLexerPython;
class QsciScintilla;

namespace vc {
class TSession;
}

namespace vc::ui {

class TConnectionLookup;
class TEmailLookup;

class TPaginaAcao : public QWidget {
public:
  TPaginaAcao(QWidget* AParent, TProcessoAcaoTipo ATipo);
  ~TPaginaAcao() override;
  TProcessoAcaoTipo Tipo() const { return FTipo; }
  // Back to what a fresh editor shows.
  virtual void Resetar() {}
  // Copies the fields of AAcao, an action of this page's class, into the controls.
  virtual void Carregar(const TProcessoAcao& AAcao) { (void)AAcao; }
  virtual void AplicarRegras() {}
  // A new action of this kind from the controls; raises the first broken rule.
  virtual std::unique_ptr<TProcessoAcao> Construir() const;

protected:
  template <typename C> std::unique_ptr<C> Nova() const {
    auto LAcao = std::make_unique<C>();
    return LAcao;
  }

private:
  TProcessoAcaoTipo FTipo;
};

// What the pages share.

// A form at the bottom of the page, its captions above their controls, filling the width.
QFormLayout* NovoFormulario(QWidget* APagina);
// A control at the bottom of the page taking the rest of the height.
void Preencher(QWidget* APagina, QWidget* AControle);
// A memo with a vertical scroll bar under its caption, taking the rest of the height.
QPlainTextEdit* NovoMemo(QWidget* APagina, const char* ANome, const QString& ACaption);
// A caption above its control, as a column to be placed in a row of several.
QLabel* NovaColuna(QWidget* AParent, QLayout* ALinha, QWidget* AControle, const QString& ACaption);
// Accepts digits only.
void SoDigitos(QLineEdit* AEdit);
// Enables a control and every caption that names it.
void Habilitar(QWidget* AControle, bool AEnabled);
// A new caption for a control (label text and accessible name).
void Rerotular(QLabel* ALabel, QWidget* AControle, const QString& ACaption);
// "<caption> não pode ficar em branco.", the control AFoco (when given) focused first.
[[noreturn]] void EmBranco(const QString& ACaption, QWidget* AFoco);
// The whole number in AEdit; otherwise raises the number error naming ACaption.
std::int32_t Inteiro(QLineEdit* AEdit, const QString& ACaption);

inline QString Q(const std::string& ATexto) { return QString::fromStdString(ATexto); }
inline std::string S(const QString& ATexto) { return ATexto.toStdString(); }

class TPaginaExecutarSQL : public TPaginaAcao {
public:
  TPaginaExecutarSQL(QWidget* AParent, TSession& ASessao); // ASessao: the connection lookup's
  ~TPaginaExecutarSQL() override;
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  void AplicarRegras() override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QComboBox* ComboBoxExecutarSqlTipo;
  QWidget* PanelExecutarSQLConexao;
  std::unique_ptr<TConnectionLookup> FExecutarSQLConnectionLookup;
  QLineEdit* EditVariaveis;
  QLineEdit* EditExecutarSqlCsvSeparadorValores;
  QCheckBox* CheckBoxExecutarSqlCsvCabecalho;
  QCheckBox* CheckBoxExecutarSqlCsvQuoteString;
  QCheckBox* CheckBoxExecutarSqlSalvarArquivo;
  QLineEdit* EditExecutarSqlSalvarArquivo;
  QPlainTextEdit* MemoExecutarSql;
};

class TPaginaTransmitir : public TPaginaAcao {
public:
  explicit TPaginaTransmitir(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  void AplicarRegras() override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QLabel* LabelTransmitirUrl;
  QLineEdit* EditTransmitirUrl;
  QComboBox* ComboBoxTransmitirProtocolo;
  QComboBox* ComboBoxTransmitirConteudo;
  QLineEdit* EditTransmitirTentarNovamente;
  QLabel* LabelTransmitirUsuario;
  QLineEdit* EditTransmitirUsuario;
  QLabel* LabelTransmitirSenha;
  QLineEdit* EditTransmitirSenha;
  QLineEdit* EditTransmitirArquivoChave;
  QLineEdit* EditTransmitirArquivoChaveSenha;
  QLineEdit* EditTransmitirFTPArquivo;
  QWidget* PanelTransmitirArquivoGrupo;
  QLabel* LabelTransmitirArquivoGrupoDestino;
  QLineEdit* EditTransmitirArquivoGrupoDestino;
  QLineEdit* EditTransmitirFTPArquivoOrigem;
  QCheckBox* CheckBoxTransmitirFtpSSL;
};

class TPaginaRequisicaoHTTP : public TPaginaAcao {
public:
  explicit TPaginaRequisicaoHTTP(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  // Appends a header row (an empty one for the Append button).
  void AdicionarLinha(const QString& AChave, const QString& AValor);
  // A key typed into row ALinha: refused (and put back) when another row has it.
  void ChaveAlterada(int ALinha);
  // The row, other than ALinha, holding the key AChave; -1 when none.
  int LinhaDaChave(const QString& AChave, int ALinha) const;

  QLineEdit* EditRequisicaoHTTPUrl;
  QComboBox* ComboBoxRequisicaoHTTPTipoAutenticacao;
  QComboBox* ComboBoxRequisicaoHTTPTipoRequestMethod;
  QSpinBox* SpinEditRequisicaoHTTPTimeout;
  QTabWidget* PageControlRequisicaoHTTP;
  QWidget* TabSheetRequisicaoHTTPBody;
  QTableWidget* ValueListEditorRequisicaoHTTPCustomHeaders;
  QPlainTextEdit* MemoRequisicaoHTTPBody;
};

class TPaginaLog : public TPaginaAcao {
public:
  explicit TPaginaLog(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QComboBox* ComboBoxLogLevel;
  QPlainTextEdit* MemoLog;
};

class TPaginaInicioLoop : public TPaginaAcao {
public:
  explicit TPaginaInicioLoop(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  void AplicarRegras() override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QComboBox* ComboBoxLoopTipoVariavel;
  QComboBox* ComboBoxLoopDataInicial;
  QLineEdit* EditLoopVariavelInicial;
  QComboBox* ComboBoxLoopDataFinal;
  QComboBox* ComboBoxLoopDataIncremento;
  QLineEdit* EditLoopConstanteFinal;
};

class TPaginaEnviarEmail : public TPaginaAcao {
public:
  TPaginaEnviarEmail(QWidget* AParent, TSession& ASessao); // ASessao: the e-mail lookup's
  ~TPaginaEnviarEmail() override;
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  void AplicarRegras() override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QWidget* PanelEnviarEmailIdEmail;
  std::unique_ptr<TEmailLookup> FEmailLookup;
  QComboBox* ComboBoxEnviarEmailConteudo;
  QLineEdit* EditEnviarEmailArquivo;
  QLineEdit* EditEnviarEmailAssunto;
  QPlainTextEdit* MemoEnviarEmailMensagem;
};

class TPaginaInicioForEach : public TPaginaAcao {
public:
  explicit TPaginaInicioForEach(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QLineEdit* EditForEachVariavel;
  QLineEdit* EditForEachVariavelLoop;
};

class TPaginaSetVariavel : public TPaginaAcao {
public:
  explicit TPaginaSetVariavel(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QLineEdit* EditSetVariavelVariavel;
  QLineEdit* EditSetVariavelValor;
  QCheckBox* CheckBoxSetVarSomenteSeVazio;
};

class TPaginaAuthorizationBearer : public TPaginaAcao {
public:
  explicit TPaginaAuthorizationBearer(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QLineEdit* EditAuthorizationBearerUrl;
  QPlainTextEdit* MemoAuthorizationBearerBody;
  QLineEdit* EditAuthorizationBearerVariavelTokenRetorno;
};

class TPaginaPythonScript : public TPaginaAcao {
public:
  explicit TPaginaPythonScript(QWidget* AParent);
  void Resetar() override;
  void Carregar(const TProcessoAcao& AAcao) override;
  std::unique_ptr<TProcessoAcao> Construir() const override;

private:
  QsciScintilla* FPythonScriptSynEdit;
  QsciLexerPython* FPythonScriptSynPythonSyn;
};

} // namespace vc::ui
