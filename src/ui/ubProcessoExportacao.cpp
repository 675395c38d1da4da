/*
 * Moves one process between the session and a JSON file. ExportarProcessoArquivo asks for a target
 * path, serializes through ExportarProcesso and writes the text whole. ImportarProcessoArquivo
 * asks for a source path, reads every byte and hands them to ImportarProcesso. Both catch any
 * std::exception, show its message in an error box and report failure only through their return
 * value, false or 0.
 */
#include "ui/ubProcessoExportacao.h"

#include <QFile>
#include <QSaveFile>

#include "base/uException.h"
#include "store/ubProcessoJson.h"
#include "store/ubSession.h"
#include "ui/ubDialogoArquivo.h"
#include "ui/ubMessageBox.h"

namespace vc::ui {

namespace {

// Qt file-dialog filter syntax: ";;" separates the choices, with the JSON filter offered first.
const QString KFiltro = QStringLiteral("Processo JSON (*.json);;Todos os arquivos (*)");

} // namespace

bool ExportarProcessoArquivo(QWidget* AParent, TSession& ASessao, const TProcesso& AProcesso) {
  const QString arquivo = TDialogoArquivo::Salvar(
      AParent, QStringLiteral("Exportar processo"),
      QString::fromStdString(AProcesso.Nome()) + QStringLiteral(".json"), KFiltro);
  // An empty path means the dialog was cancelled, so nothing is written and no message is shown.
  if (arquivo.isEmpty()) return false;
  try {
    const std::string texto = ExportarProcesso(ASessao, AProcesso);
    // Written beside and renamed: a failed write leaves an older file as it was.
    QSaveFile saida(arquivo);
    // A short write, where the returned count is below texto.size(), fails just as a failed open
    // or commit does. Leaving scope without a commit discards the temporary.
    if (!saida.open(QIODevice::WriteOnly) ||
        saida.write(texto.data(), static_cast<qint64>(texto.size())) !=
            static_cast<qint64>(texto.size()) ||
        !saida.commit())
      throw Exception("Não foi possível gravar " + arquivo.toStdString() + ": " +
                      saida.errorString().toStdString());
    return true;
  } catch (const std::exception& e) {
    TMessageBox::Error(AParent, QString::fromStdString(ExceptionMessage(e)));
    return false;
  }
}

std::int64_t ImportarProcessoArquivo(QWidget* AParent, TSession& ASessao) {
  const QString arquivo =
      TDialogoArquivo::Abrir(AParent, QStringLiteral("Importar processo"), KFiltro);
  if (arquivo.isEmpty()) return 0;
  try {
    QFile entrada(arquivo);
    if (!entrada.open(QIODevice::ReadOnly))
      throw Exception("Não foi possível ler " + arquivo.toStdString() + ": " +
                      entrada.errorString().toStdString());
    const QByteArray texto = entrada.readAll();
    // The view over texto is used only during the call. A refused file throws and ends in the
    // catch below with 0.
    return ImportarProcesso(ASessao,
                            std::string_view(texto.constData(), static_cast<size_t>(texto.size())));
  } catch (const std::exception& e) {
    TMessageBox::Error(AParent, QString::fromStdString(ExceptionMessage(e)));
    return 0;
  }
}

} // namespace vc::ui
