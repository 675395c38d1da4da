#include "engine/ubProcessoEnums.h"

namespace vc {

const std::array<const char*, 14> ProcessoAcaoTipoDescricao = {
    "Executar SQL",         "Transmitir",        "Requisição HTTP", "Log",
    "Iniciar transação",    "Comitar transação", "Inicio de laço",  "Fim de laço",
    "Enviar email",         "Inicio de foreach", "Fim de foreach",  "Setar valor de variável",
    "Authorization Bearer", "Python Script"};

const std::array<const char*, 4> ConsultaEmpresasDescricao = {
    "Executar sem consulta de empresas", "Tabela olvadi", "Função for_all_schemasbi",
    "Consulta personalizada"};

const std::array<const char*, 3> FlagExecucaoDescricao = {"OLVADI.ISGERARBI", "Sempre", "Consulta"};

const std::array<const char*, 2> ModoEnvioEmailDescricao = {"Conforme configuração", "Não enviar"};

const std::array<const char*, 3> LoopTipoDadoDescricao = {"Valor de variável não vazio", "Inteiro",
                                                          "Data"};

const std::array<const char*, 3> DataIncrementoDescricao = {"Dia", "Mês", "Ano"};

#define VC_DATAS_COMUNS                                                                            \
  "Ontem", "Hoje", "Primeiro dia do mês", "Último dia do mês", "Primeiro dia do próximo mês",      \
      "Último dia do próximo mês", "Primeiro dia do ano", "Último dia do ano",                     \
      "Primeiro dia do próximo ano", "Último dia do próximo ano"

const std::array<const char*, 11> DataInicioDescricao = {VC_DATAS_COMUNS, "Variável"};
const std::array<const char*, 11> DataFimDescricao = {VC_DATAS_COMUNS, "Constante"};

#undef VC_DATAS_COMUNS

const std::array<const char*, 4> ExecutarSqlTipoDescricao = {"Update", "Select", "Select JSON",
                                                             "Insert(Resultado do último select)"};

const std::array<const char*, 5> TransmitirProtocoloDescricao = {"VarentimBI", "HTTP", "FTP",
                                                                 "SFTP", "Amazon S3"};

const std::array<const char*, 3> TransmitirConteudoDescricao = {"JSON", "CSV", "Arquivo"};

const std::array<const char*, 4> EnviarEmailConteudoDescricao = {"Nenhum", "JSON", "CSV",
                                                                 "Arquivo"};

const std::array<const char*, 4> AcaoLogLevelDescricao = {"TRACE", "DEBUG", "INFO", "WARN"};

const std::array<const char*, 2> TipoAutenticacaoDescricao = {"Sem autenticação", "Bearer"};

const std::array<const char*, 3> TipoRequestMethodDescricao = {"POST", "GET", "PATCH"};

} // namespace vc
