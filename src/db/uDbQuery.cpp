// Queries, their parameters and the fields of an open result.

#include "db/uDatabase.h"

#include "db/uDbDriver.h"
#include "db/uDbValues.h"

namespace vc {

// ---- parameters ------------------------------------------------------------------------

TDbParam::TDbParam(std::string ANome) : FName(std::move(ANome)), FValues(1) {}

// Every parameter has at least one slot: the constructor makes one, and SetArraySize turns a size
// of 0 into 1. A slot out of range throws instead of indexing past the vector.
TDbValue& TDbParam::Slot(size_t ASlot) {
  if (ASlot >= FValues.size())
    throw EDatabase(Format("Posição %zu fora do array de %zu posições do parâmetro '%s'.", ASlot,
                           FValues.size(), FName.c_str()));
  return FValues[ASlot];
}

// Shares Slot's range check by casting away const; the value is only read.
const TDbValue& TDbParam::Value(size_t ASlot) const {
  return const_cast<TDbParam*>(this)->Slot(ASlot);
}

// Resizing keeps the values of the lower slots; new slots start as default TDbValue.
void TDbParam::SetArraySize(size_t ATamanho) { FValues.resize(ATamanho == 0 ? 1 : ATamanho); }

void TDbParam::SetAsString(std::string_view AValor, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  // Each setter resets RawType to 0 so that a value copied earlier from a field in the back end's
  // raw form is not later passed through the converter with this new text.
  v.RawType = 0;
  v.Kind = TDbValueKind::vkString;
  v.Source = TFieldKind::fkString;
  v.Text.assign(AValor);
}

void TDbParam::SetAsInteger(std::int64_t AValor, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  v.RawType = 0;
  v.Kind = TDbValueKind::vkInteger;
  v.Source = TFieldKind::fkLargeint;
  v.Int = AValor;
}

void TDbParam::SetAsFloat(double AValor, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  v.RawType = 0;
  v.Kind = TDbValueKind::vkFloat;
  v.Source = TFieldKind::fkFloat;
  v.Float = AValor;
}

void TDbParam::SetAsDateTime(TDateTime AValor, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  v.RawType = 0;
  v.Kind = TDbValueKind::vkDateTime;
  v.Source = TFieldKind::fkDateTime;
  v.Float = AValor;
}

void TDbParam::SetAsBoolean(bool AValor, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  v.RawType = 0;
  v.Kind = TDbValueKind::vkBoolean;
  v.Source = TFieldKind::fkBoolean;
  v.Int = AValor ? 1 : 0;
}

void TDbParam::SetAsBlob(std::string_view ABytes, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  v.RawType = 0;
  v.Kind = TDbValueKind::vkBlob;
  v.Source = TFieldKind::fkBlob;
  v.Text.assign(ABytes);
}

void TDbParam::SetNull(size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  v.RawType = 0;
  v.Kind = TDbValueKind::vkNull;
  // Text, Int and Float keep their old contents; only Kind marks the value as NULL.
  v.Source = TFieldKind::fkUnknown;
}

void TDbParam::SetFromField(const TDbField& AField, size_t ASlot) {
  TDbValue& v = Slot(ASlot);
  // Source is set for every branch. NULL, blob and boolean values fall through to clear RawType
  // below; every other kind returns early and keeps the column's raw type.
  v.Source = AField.Kind();
  if (AField.IsNull()) {
    v.Kind = TDbValueKind::vkNull;
  } else if (AField.Kind() == TFieldKind::fkBlob) {
    v.Kind = TDbValueKind::vkBlob;
    v.Text = AField.AsString();
  } else if (AField.Kind() == TFieldKind::fkBoolean) {
    v.Kind = TDbValueKind::vkBoolean;
    v.Int = AField.AsBoolean() ? 1 : 0;
  } else {
    // Every other kind travels as the source's own form: text (ISO dates, "." decimals)
    // or PostgreSQL's binary form, which each back end binds as the field's type without
    // a round trip through a number.
    const TDbResult& r = *AField.Query().Result();
    v.Kind = TDbValueKind::vkString;
    v.RawType = r.RawType(AField.Index());
    v.RawText = v.RawType ? r.RawTextConverter() : nullptr;
    v.Text.assign(r.Raw(AField.Query().CurrentRow(), AField.Index()));
    return;
  }
  v.RawType = 0;
}

bool TDbParam::IsNull(size_t ASlot) const { return Value(ASlot).Kind == TDbValueKind::vkNull; }

// ---- fields ----------------------------------------------------------------------------

TDbField::TDbField(const TDbQuery& AQuery, size_t AIndice, TDbColumnInfo AInfo)
    : FQuery(AQuery), FIndex(AIndice), FInfo(std::move(AInfo)) {}

namespace {

// The result holding AField's value at its query's current row; nullptr for NULL (and past
// the last row). One look at the row serves each reader below.
const TDbResult* Valor(const TDbField& AField, size_t& ARow) {
  // A row at or past RowCount (the Eof position) reads as NULL instead of reaching the back end.
  const TDbResult* r = AField.Query().Result();
  if (!r)
    throw EDatabase(Format("A consulta do campo '%s' não está aberta.", AField.Name().c_str()));
  ARow = AField.Query().CurrentRow();
  return ARow >= r->RowCount() || r->IsNull(ARow, AField.Index()) ? nullptr : r;
}

} // namespace

bool TDbField::IsNull() const {
  size_t row;
  return Valor(*this, row) == nullptr;
}

std::string_view TDbField::RawText() const {
  size_t row;
  const TDbResult* r = Valor(*this, row);
  return r ? r->Text(row, FIndex) : std::string_view();
}

std::string TDbField::AsString() const {
  size_t row;
  const TDbResult* r = Valor(*this, row);
  // Blobs come through Blob as their bytes; booleans are made "True" or "False" whatever the back
  // end wrote; anything else is the back end's own text.
  if (!r) return {};
  if (FInfo.Kind == TFieldKind::fkBlob) return r->Blob(row, FIndex);
  if (FInfo.Kind == TFieldKind::fkBoolean)
    return TextAsBoolean(r->Text(row, FIndex), FInfo.Kind) ? "True" : "False";
  return std::string(r->Text(row, FIndex));
}

std::int64_t TDbField::AsInteger() const {
  size_t row;
  const TDbResult* r = Valor(*this, row);
  // NULL gives 0. Text that does not parse throws EDatabase from the TextAs* conversion.
  return r ? TextAsInteger(r->Text(row, FIndex), FInfo.Kind) : 0;
}

double TDbField::AsFloat() const {
  size_t row;
  const TDbResult* r = Valor(*this, row);
  return r ? TextAsFloat(r->Text(row, FIndex), FInfo.Kind) : 0;
}

TDateTime TDbField::AsDateTime() const {
  size_t row;
  const TDbResult* r = Valor(*this, row);
  return r ? TextAsDateTime(r->Text(row, FIndex), FInfo.Kind) : 0;
}

bool TDbField::AsBoolean() const {
  size_t row;
  const TDbResult* r = Valor(*this, row);
  return r && TextAsBoolean(r->Text(row, FIndex), FInfo.Kind);
}

std::string TDbField::DefaultText(const TFormatSettings& ASettings) const {
  // NULL gives empty text and a blob gives its bytes; every other kind is formatted for ASettings
  // by TextDefault.
  if (IsNull()) return {};
  if (FInfo.Kind == TFieldKind::fkBlob) return AsString();
  return TextDefault(RawText(), FInfo.Kind, ASettings);
}

// ---- query -----------------------------------------------------------------------------

TDbQuery::TDbQuery(TDbConnection& AConnection, std::string ASql) : FConnection(AConnection) {
  SetSQL(std::move(ASql));
}

TDbQuery::~TDbQuery() = default;

void TDbQuery::SetSQL(std::string ASql) {
  // Close comes first, then the statement is reset, which drops any pending deferred execution.
  // FPendente is cleared so that Concluir never waits on a statement that no longer exists.
  Close();
  FStatement.reset(); // drops an execution left pending
  FPendente = false;
  FParamsEnviados.clear();
  FSql = ASql;
  FParsed = std::make_unique<TDbParsedSql>(ParseSql(std::move(ASql)));
  // Parameters of the same name keep their values, as the caller may set them first.
  std::vector<std::unique_ptr<TDbParam>> novos;
  novos.reserve(FParsed->Names.size());
  for (const std::string& nome : FParsed->Names) {
    std::unique_ptr<TDbParam> p;
    // Moved-from entries become null, hence the check. With old parameters A and B and new text
    // ":b, :c", B keeps its values, C is new and A is dropped. Names match without regard to case.
    for (auto& antigo : FParams)
      if (antigo && SameName(antigo->Name(), nome)) p = std::move(antigo);
    if (!p) p = std::make_unique<TDbParam>(nome);
    p->SetArraySize(FArraySize);
    novos.push_back(std::move(p));
  }
  FParams = std::move(novos);
}

TDbParam& TDbQuery::Params(size_t AIndice) {
  if (AIndice >= FParams.size())
    throw EDatabase(
        Format("Parâmetro %zu não existe; a consulta tem %zu.", AIndice, FParams.size()));
  return *FParams[AIndice];
}

TDbParam* TDbQuery::FindParam(std::string_view ANome) {
  // A linear search without regard to case; it gives nullptr when the name is absent.
  for (auto& p : FParams)
    if (SameName(p->Name(), ANome)) return p.get();
  return nullptr;
}

TDbParam& TDbQuery::ParamByName(std::string_view ANome) {
  if (TDbParam* p = FindParam(ANome)) return *p;
  throw EDatabase(
      Format("Parâmetro '%.*s' não encontrado.", static_cast<int>(ANome.size()), ANome.data()));
}

TDbStatement& TDbQuery::Statement() {
  // The statement is prepared once and cached until SetSQL. Text made only of blanks and
  // semicolons is rejected before it reaches the back end.
  if (!FStatement) {
    if (FSql.find_first_not_of(" \t\r\n;") == std::string::npos)
      throw EDatabase("O texto SQL da consulta está vazio.");
    FStatement = FConnection.Driver().Prepare(*FParsed);
  }
  return *FStatement;
}

std::int64_t TDbQuery::ExecSQL() {
  // Concluir first, so a deferred execution's error is raised before the new statement runs; Close
  // drops any open result. The TEmExecucao guard spans the driver call. Only slot 0 runs, once.
  Concluir();
  Close();
  TDbConnection::TEmExecucao marca(FConnection);
  FRowsAffected = Statement().Execute(FParams, 0, 1, FExecutionSizes);
  return FRowsAffected;
}

void TDbQuery::Open() {
  Concluir();
  Close();
  TDbConnection::TEmExecucao marca(FConnection);
  std::unique_ptr<TDbResult> r = Statement().Open(FParams);
  // Each open records one execution of one row; FExecutionSizes is appended to and never cleared
  // here.
  FExecutionSizes.push_back(1);
  FFields.reserve(r->Columns().size());
  for (size_t i = 0; i < r->Columns().size(); ++i)
    FFields.push_back(std::make_unique<TDbField>(*this, i, r->Columns()[i]));
  FResult = std::move(r);
  FRow = 0;
}

void TDbQuery::OpenStream(size_t ALinhas) {
  Concluir();
  Close();
  TDbConnection::TEmExecucao marca(FConnection);
  // A block size of 0 is treated as 1.
  std::unique_ptr<TDbResult> r = Statement().OpenStream(FParams, ALinhas == 0 ? 1 : ALinhas);
  FEmBlocos = true;
  FExecutionSizes.push_back(1);
  FFields.reserve(r->Columns().size());
  for (size_t i = 0; i < r->Columns().size(); ++i)
    FFields.push_back(std::make_unique<TDbField>(*this, i, r->Columns()[i]));
  FResult = std::move(r);
  FRow = 0;
  // Next does not move FRow on an empty block, so its loop goes straight to fetching the following
  // blocks until one has rows or the stream ends.
  if (FResult->RowCount() == 0) Next(); // an empty first block: the next one, or the end
}

void TDbQuery::Close() {
  // CloseStream is called only while blocks are being read and a statement exists. FPorNome is
  // cleared before FFields because the map holds raw pointers to the fields.
  if (FEmBlocos && FStatement) FStatement->CloseStream();
  FEmBlocos = false;
  FBloco = 0;
  FPorNome.clear();
  FFields.clear();
  FResult.reset();
  FRow = 0;
}

bool TDbQuery::Eof() const { return !FResult || FRow >= FResult->RowCount(); }

void TDbQuery::First() {
  // Earlier blocks are replaced as each new one is read, so going back is possible only within the
  // first block.
  if (FBloco > 0)
    throw EDatabase("O resultado lido em blocos não volta à primeira linha depois do primeiro "
                    "bloco.");
  FRow = 0;
}

void TDbQuery::Next() {
  if (!FResult) return;
  // FRow stops at RowCount, the Eof position. While reading blocks, passing the end fetches the
  // next block and skips empty ones: with a block of 100 rows and FRow at 99, FRow becomes 100,
  // the next block is fetched, FRow becomes 0 and FBloco 1. A null block ends the stream with FRow
  // left at RowCount, so Eof is true.
  if (FRow < FResult->RowCount()) ++FRow;
  while (FEmBlocos && FRow >= FResult->RowCount()) {
    std::unique_ptr<TDbResult> bloco;
    {
      TDbConnection::TEmExecucao marca(FConnection);
      bloco = FStatement->NextBlock();
    }
    if (!bloco) {
      FEmBlocos = false;
      break;
    }
    FResult = std::move(bloco);
    FRow = 0;
    ++FBloco;
  }
}

std::int64_t TDbQuery::RecordCount() const {
  // While reading in blocks, this counts only the rows of the current block.
  return FResult ? static_cast<std::int64_t>(FResult->RowCount()) : 0;
}

TDbField& TDbQuery::Fields(size_t AIndice) {
  if (AIndice >= FFields.size())
    throw EDatabase(Format("Campo %zu não existe; o resultado tem %zu.", AIndice, FFields.size()));
  return *FFields[AIndice];
}

size_t TDbQuery::TNomeHash::operator()(std::string_view ANome) const noexcept {
  // ASCII capitals are folded before FNV-1a, so names that SameName finds equal ("Id", "ID") get
  // the same hash, as the map with TNomeIgual requires.
  size_t h = 14695981039346656037ull; // FNV-1a over the lower-case letters
  for (char c : ANome) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return h;
}

bool TDbQuery::TNomeIgual::operator()(std::string_view A, std::string_view B) const noexcept {
  return SameName(A, B);
}

TDbField* TDbQuery::FindField(std::string_view ANome) {
  // The map is built on the first lookup after an open. With duplicate column names, emplace keeps
  // the first field.
  if (FPorNome.empty() && !FFields.empty()) {
    FPorNome.reserve(FFields.size());
    for (auto& f : FFields)
      FPorNome.emplace(f->Name(), f.get());
  }
  auto it = FPorNome.find(ANome);
  return it == FPorNome.end() ? nullptr : it->second;
}

TDbField& TDbQuery::FieldByName(std::string_view ANome) {
  if (TDbField* f = FindField(ANome)) return *f;
  throw EDatabase(
      Format("Campo '%.*s' não encontrado.", static_cast<int>(ANome.size()), ANome.data()));
}

void TDbQuery::SetArraySize(size_t ATamanho) {
  // Applies to every current parameter; SetSQL gives parameters created later the same size.
  FArraySize = ATamanho == 0 ? 1 : ATamanho;
  for (auto& p : FParams)
    p->SetArraySize(FArraySize);
}

void TDbQuery::Execute(size_t ATimes, size_t AOffset) {
  Concluir();
  Close();
  // With an array of 10, offset 8 and 3 times gives 11 > 10 and throws. ATimes of 0 returns after
  // Close with 0 rows affected.
  if (AOffset + ATimes > FArraySize)
    throw EDatabase(Format("Execução de %zu linhas a partir da %zu excede o array de %zu posições.",
                           ATimes, AOffset, FArraySize));
  FRowsAffected = 0;
  if (ATimes == 0) return;
  TDbConnection::TEmExecucao marca(FConnection);
  Statement().SetTransacaoDescartavel(FTransacaoDescartavel);
  if (!FConclusaoAdiada) {
    FRowsAffected = Statement().Execute(FParams, AOffset, ATimes, FExecutionSizes);
    return;
  }
  // The values sent move to a second set of parameters, which the back end may still read
  // (the failing row of a pending COPY is found again from them); the caller's slots get
  // that set's older values.
  if (FParamsEnviados.size() != FParams.size()) {
    // The second set is rebuilt only when the parameter count differs; only the names are copied.
    FParamsEnviados.clear();
    for (const auto& p : FParams)
      FParamsEnviados.push_back(std::make_unique<TDbParam>(p->Name()));
  }
  for (size_t i = 0; i < FParams.size(); ++i) {
    // The sent set is sized first so that both sides hold the same number of slots before their
    // values are exchanged.
    FParamsEnviados[i]->SetArraySize(FParams[i]->ArraySize());
    FParams[i]->TrocarValores(*FParamsEnviados[i]);
  }
  FRowsAffected = Statement().ExecuteAdiado(FParamsEnviados, AOffset, ATimes, FExecutionSizes);
  // Set only after ExecuteAdiado returns; if it throws, nothing is left pending.
  FPendente = true;
}

void TDbQuery::Concluir() {
  if (!FPendente) return;
  // The flag is cleared before waiting, so an error raised by the back end's Concluir is not
  // raised a second time on the next call.
  FPendente = false;
  TDbConnection::TEmExecucao marca(FConnection);
  Statement().Concluir();
}

} // namespace vc
