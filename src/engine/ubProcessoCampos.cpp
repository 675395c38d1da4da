/*
 * Builds the table of TProcesso's fields once, in the order written in CriarTabela. Each VC_CAMPO
 * line turns a property name into its name string and its getter/setter pair. It passes a TOpcoes
 * through designated initializers, so a line names only the options that differ from the defaults.
 * Campo hands the shared part to CriarCampo<TProcesso> and appends the process-only flags.
 */
#include "engine/ubProcessoCampos.h"

#include "engine/ubProcesso.h"

namespace vc {

namespace {

// Defaults give a plain field: not legacy, in no JSON file version (0), not the key, and 0 kept as
// a value.
struct TOpcoes {
  bool Legado = false;
  std::int64_t VersaoArquivo = 0;
  bool Chave = false;
  bool NuloSeZero = false;
};

template <typename TLido, typename T>
TCampoProcesso Campo(const char* ANome, const char* AColuna, TCampoTipo ATipo,
                     TLido (TProcesso::*ALer)() const, void (TProcesso::*AGravar)(T),
                     TOpcoes AOpcoes, std::span<const char* const> AEnumeradores = {},
                     const char* ANomeEnum = nullptr) {
  // The aggregate is filled base first: the TCampo<TProcesso> from CriarCampo, then Chave,
  // NuloSeZero and VersaoArquivo in TCampoProcesso's declaration order.
  return TCampoProcesso{CriarCampo<TProcesso>(TCampoDescricao{ANome, AColuna, ATipo, AOpcoes.Legado,
                                                              AEnumeradores, ANomeEnum},
                                              ALer, AGravar),
                        AOpcoes.Chave, AOpcoes.NuloSeZero, AOpcoes.VersaoArquivo};
}

// One field: property, column, stored type and where it goes (the old process file, the
// JSON file from that version on); an enumeration's names and type name after.
#define VC_CAMPO(Nome, Coluna, Tipo, ...)                                                          \
  Campo(#Nome, Coluna, TCampoTipo::Tipo, &TProcesso::Nome, &TProcesso::Set##Nome, __VA_ARGS__)

std::vector<TCampoProcesso> CriarTabela() {
  // The order of these lines is the order of the JSON file. VersaoArquivo decides which files
  // carry a field: a version-2 file carries the version-1 fields and ExecucaoExclusiva, but not
  // VariaveisApi, which starts at 3. Id, IdTemplate and Excluido stay at 0 and go in no file.
  return {
      VC_CAMPO(Id, "ID", ctInteiro, {.Chave = true}),
      VC_CAMPO(IdTemplate, "IDTEMPLATE", ctInteiro, {.NuloSeZero = true}),
      VC_CAMPO(Nome, "DSNAME", ctTexto, {.Legado = true, .VersaoArquivo = 1}),
      VC_CAMPO(IdConexao, "IDCONNECTION", ctInteiro, {.VersaoArquivo = 1}),
      VC_CAMPO(Descricao, "DSDESCRIPTION", ctTexto, {.Legado = true, .VersaoArquivo = 1}),
      VC_CAMPO(ConsultaEmpresas, "FLCOMPANY", ctOrdinal, {.Legado = true, .VersaoArquivo = 1},
               ConsultaEmpresasNomes, "TConsultaEmpresas"),
      VC_CAMPO(FuncaoConsultaEmpresas, "DSCOMPANY", ctTexto, {.Legado = true, .VersaoArquivo = 1}),
      VC_CAMPO(FlagExecucao, "FLEXECUTION", ctOrdinal, {.Legado = true, .VersaoArquivo = 1},
               FlagExecucaoNomes, "TFlagExecucao"),
      VC_CAMPO(ConsultaFlagExecucao, "DSEXECUTION", ctTexto, {.Legado = true, .VersaoArquivo = 1}),
      VC_CAMPO(EnvioEmail, "FLEMAIL", ctOrdinal, {.Legado = true, .VersaoArquivo = 1},
               ModoEnvioEmailNomes, "TModoEnvioEmail"),
      VC_CAMPO(RetornarJSON, "FLRETURNJSON", ctBooleano, {.Legado = true, .VersaoArquivo = 1}),
      VC_CAMPO(Transacao, "FLTRANSACTION", ctBooleano, {.Legado = true, .VersaoArquivo = 1}),
      VC_CAMPO(ExecucaoExclusiva, "FLEXCLUSIVE", ctBooleano, {.VersaoArquivo = 2}),
      VC_CAMPO(VariaveisApi, "DSAPIVARIABLES", ctNomes, {.VersaoArquivo = 3}),
      // Not stored.
      VC_CAMPO(Excluido, nullptr, ctBooleano, {}),
  };
}

#undef VC_CAMPO

} // namespace

// Built on the first call; callers loop over the returned reference.
const std::vector<TCampoProcesso>& CamposProcesso() {
  static const std::vector<TCampoProcesso> LTabela = CriarTabela();
  return LTabela;
}

} // namespace vc
