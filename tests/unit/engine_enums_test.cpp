/*
 * Pins the display texts of the process enums in ordinal order, and the ordinals stored for them,
 * so a reordered or inserted entry fails here. Textos copies a std::array of C strings into a
 * vector of std::string, so a table can be compared with EXPECT_EQ against a literal list. The
 * date start and end tables share their first ten names and differ only in their last entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ubProcessoEnums.h"

using namespace vc;

namespace {

// N is deduced from the table, so one helper serves tables of any length.
template <size_t N> std::vector<std::string> Textos(const std::array<const char*, N>& ATabela) {
  return {ATabela.begin(), ATabela.end()};
}

using V = std::vector<std::string>;

} // namespace

TEST(ProcessoEnums, DisplayTextsInOrdinalOrder) {
  const V datas = {"Ontem",
                   "Hoje",
                   "Primeiro dia do mês",
                   "Último dia do mês",
                   "Primeiro dia do próximo mês",
                   "Último dia do próximo mês",
                   "Primeiro dia do ano",
                   "Último dia do ano",
                   "Primeiro dia do próximo ano",
                   "Último dia do próximo ano"};
  // Both lists share the ten named dates; ordinal 10 is Variável for a start and Constante for an
  // end, matching diVariavel and dfConstante below.
  V inicio = datas, fim = datas;
  inicio.push_back("Variável");
  fim.push_back("Constante");
  EXPECT_EQ(
      Textos(ProcessoAcaoTipoDescricao),
      (V{"Executar SQL", "Transmitir", "Requisição HTTP", "Log", "Iniciar transação",
         "Comitar transação", "Inicio de laço", "Fim de laço", "Enviar email", "Inicio de foreach",
         "Fim de foreach", "Setar valor de variável", "Authorization Bearer", "Python Script"}));
  EXPECT_EQ(Textos(ConsultaEmpresasDescricao),
            (V{"Executar sem consulta de empresas", "Tabela olvadi", "Função for_all_schemasbi",
               "Consulta personalizada"}));
  EXPECT_EQ(Textos(FlagExecucaoDescricao), (V{"OLVADI.ISGERARBI", "Sempre", "Consulta"}));
  EXPECT_EQ(Textos(ModoEnvioEmailDescricao), (V{"Conforme configuração", "Não enviar"}));
  EXPECT_EQ(Textos(LoopTipoDadoDescricao), (V{"Valor de variável não vazio", "Inteiro", "Data"}));
  EXPECT_EQ(Textos(DataIncrementoDescricao), (V{"Dia", "Mês", "Ano"}));
  EXPECT_EQ(Textos(DataInicioDescricao), inicio);
  EXPECT_EQ(Textos(DataFimDescricao), fim);
  EXPECT_EQ(Textos(ExecutarSqlTipoDescricao),
            (V{"Update", "Select", "Select JSON", "Insert(Resultado do último select)"}));
  EXPECT_EQ(Textos(TransmitirProtocoloDescricao),
            (V{"VarentimBI", "HTTP", "FTP", "SFTP", "Amazon S3"}));
  EXPECT_EQ(Textos(TransmitirConteudoDescricao), (V{"JSON", "CSV", "Arquivo"}));
  EXPECT_EQ(Textos(EnviarEmailConteudoDescricao), (V{"Nenhum", "JSON", "CSV", "Arquivo"}));
  EXPECT_EQ(Textos(AcaoLogLevelDescricao), (V{"TRACE", "DEBUG", "INFO", "WARN"}));
  EXPECT_EQ(Textos(TipoAutenticacaoDescricao), (V{"Sem autenticação", "Bearer"}));
  EXPECT_EQ(Textos(TipoRequestMethodDescricao), (V{"POST", "GET", "PATCH"}));
}

TEST(ProcessoEnums, StoredOrdinalsAndOneByte) {
  // Checked at compile time: these enums take one byte.
  static_assert(sizeof(TProcessoAcaoTipo) == 1 && sizeof(TDataFim) == 1);
  // Most of these are the last ordinal of their enum, so adding or removing a value shows up next
  // to the length of its text table.
  EXPECT_EQ(static_cast<int>(TTipoRequestMethod::trmGET), 1);
  EXPECT_EQ(static_cast<int>(TProcessoAcaoTipo::patPythonScript), 13);
  EXPECT_EQ(static_cast<int>(TDataInicio::diVariavel), 10);
  EXPECT_EQ(static_cast<int>(TDataFim::dfConstante), 10);
  EXPECT_EQ(static_cast<int>(TExecutarSqlTipo::estInsert), 3);
  EXPECT_EQ(static_cast<int>(TTransmitirProtocolo::tfAWSS3), 4);
  EXPECT_EQ(static_cast<int>(TEnviarEmailConteudo::eecArquivo), 3);
}

TEST(ProcessoEnums, TextOfAValueOutsideTheTableIsEmpty) {
  EXPECT_STREQ(TextoEnum(TipoRequestMethodDescricao, TTipoRequestMethod::trmPATCH), "PATCH");
  // 3 is one past the three-entry method table: TextoEnum gives an empty string for it, not an
  // error.
  EXPECT_STREQ(TextoEnum(TipoRequestMethodDescricao, static_cast<TTipoRequestMethod>(3)), "");
}
