#include "engine/ubAgendaCron.h"

#include <bit>
#include <cctype>

namespace vc {

namespace {

constexpr const char* KMeses[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* KDiasSemana[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// One field of the expression: its name in messages, its values and the names of its values
// (the first name is worth APrimeiroNome).
struct TCampoCron {
  const char* Nome;
  int Minimo, Maximo;
  const char* const* Nomes;
  int QuantosNomes, PrimeiroNome;
};

constexpr TCampoCron KCampos[] = {
    {"minuto", 0, 59, nullptr, 0, 0},           {"hora", 0, 23, nullptr, 0, 0},
    {"dia do mês", 1, 31, nullptr, 0, 0},       {"mês", 1, 12, KMeses, 12, 1},
    {"dia da semana", 0, 7, KDiasSemana, 7, 0},
};
constexpr int KDiaSemana = 4;

struct TAtalho {
  const char* Nome;
  const char* Campos;
};
constexpr TAtalho KAtalhos[] = {
    {"@hourly", "0 * * * *"},   {"@daily", "0 0 * * *"},   {"@midnight", "0 0 * * *"},
    {"@weekly", "0 0 * * 0"},   {"@monthly", "0 0 1 * *"}, {"@yearly", "0 0 1 1 *"},
    {"@annually", "0 0 1 1 *"},
};

// The longest each month can be (February 29 counts).
constexpr int KDiasNoMes[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A whole cycle of the calendar: every day of every month falls on every day of the week.
constexpr cctz::year_t KAnosBusca = 400;

bool Espaco(char ACaractere) { return ACaractere == ' ' || ACaractere == '\t'; }

bool IguaisSemCaixa(std::string_view AUm, std::string_view AOutro) {
  if (AUm.size() != AOutro.size()) return false;
  for (size_t i = 0; i < AUm.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(AUm[i])) !=
        std::toupper(static_cast<unsigned char>(AOutro[i])))
      return false;
  return true;
}

bool SoDigitos(std::string_view ATexto) {
  if (ATexto.empty()) return false;
  for (const char c : ATexto)
    if (c < '0' || c > '9') return false;
  return true;
}

bool SoLetras(std::string_view ATexto) {
  if (ATexto.empty()) return false;
  for (const char c : ATexto)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

// Reads one field for one expression; each fault is raised with the expression's text.
class TLeitorCampo {
public:
  TLeitorCampo(std::string_view AExpressao, const TCampoCron& ACampo)
      : FExpressao(AExpressao), FCampo(ACampo) {}

  std::uint64_t Ler(std::string_view ATexto) const {
    std::uint64_t bits = 0;
    size_t inicio = 0;
    for (;;) {
      const size_t virgula = ATexto.find(',', inicio);
      bits |= LerItem(ATexto.substr(inicio, virgula - inicio));
      if (virgula == std::string_view::npos) return bits;
      inicio = virgula + 1;
    }
  }

private:
  std::string_view FExpressao;
  const TCampoCron& FCampo;

  [[noreturn]] void Falha(const std::string& AFalta) const {
    throw EAgenda("Expressão \"" + std::string(FExpressao) + "\": " + AFalta + " no campo " +
                  FCampo.Nome + ".");
  }

  // "*", "A", "A-B", each optionally followed by "/passo".
  std::uint64_t LerItem(std::string_view AItem) const {
    if (AItem.empty()) Falha("elemento vazio");
    const size_t barra = AItem.find('/');
    const std::string_view faixa = AItem.substr(0, barra);
    int passo = 1;
    if (barra != std::string_view::npos) {
      const std::string_view textoPasso = AItem.substr(barra + 1);
      if (!SoDigitos(textoPasso)) Falha("passo \"" + std::string(textoPasso) + "\" inválido");
      if (textoPasso.size() > 4) Falha("passo " + std::string(textoPasso) + " grande demais");
      passo = std::stoi(std::string(textoPasso));
      if (passo == 0) Falha("passo 0");
    }
    int de = FCampo.Minimo, ate = FCampo.Maximo;
    if (faixa != "*") {
      const size_t hifen = faixa.find('-');
      if (faixa.empty() || hifen == 0 || hifen == faixa.size() - 1)
        Falha("\"" + std::string(AItem) + "\" inválido");
      if (hifen == std::string_view::npos && barra != std::string_view::npos)
        Falha("passo em \"" + std::string(AItem) + "\" sem intervalo nem *");
      de = Valor(faixa.substr(0, hifen), false);
      ate = hifen == std::string_view::npos ? de : Valor(faixa.substr(hifen + 1), true);
      if (de > ate) Falha("intervalo " + std::string(faixa) + " invertido");
    }
    std::uint64_t bits = 0;
    for (int v = de; v <= ate; v += passo)
      // Sunday is both 0 and 7.
      bits |= std::uint64_t{1} << (&FCampo == &KCampos[KDiaSemana] && v == 7 ? 0 : v);
    return bits;
  }

  // A number or a name. At the end of a range of days of the week, SUN is 7 ("FRI-SUN").
  int Valor(std::string_view ATexto, bool AFimIntervalo) const {
    if (SoDigitos(ATexto)) {
      const int v = ATexto.size() > 4 ? FCampo.Maximo + 1 : std::stoi(std::string(ATexto));
      if (v < FCampo.Minimo || v > FCampo.Maximo)
        Falha(std::string(ATexto) + " fora de " + std::to_string(FCampo.Minimo) + "-" +
              std::to_string(FCampo.Maximo));
      return v;
    }
    if (FCampo.Nomes && SoLetras(ATexto)) {
      for (int i = 0; i < FCampo.QuantosNomes; ++i)
        if (IguaisSemCaixa(ATexto, FCampo.Nomes[i])) {
          const int v = FCampo.PrimeiroNome + i;
          return AFimIntervalo && &FCampo == &KCampos[KDiaSemana] && v == 0 ? 7 : v;
        }
      Falha("nome \"" + std::string(ATexto) + "\" desconhecido");
    }
    Falha("\"" + std::string(ATexto) + "\" inválido");
  }
};

bool Tem(std::uint64_t ABits, int AValor) { return (ABits >> AValor) & 1U; }

// The first value from ADe on whose bit is set; -1 when none.
int ProximoValor(std::uint64_t ABits, int ADe) {
  const std::uint64_t restantes = ABits >> ADe;
  return restantes ? ADe + std::countr_zero(restantes) : -1;
}

// Sunday 0 to Saturday 6.
int DiaDaSemana(const cctz::civil_day& ADia) {
  const int segundaZero = static_cast<int>(cctz::get_weekday(ADia));
  return (segundaZero + 1) % 7;
}

} // namespace

TExpressaoCron::TExpressaoCron(std::string_view ATexto) : FTexto(ATexto) {
  std::string_view texto = ATexto;
  while (!texto.empty() && Espaco(texto.front()))
    texto.remove_prefix(1);
  while (!texto.empty() && Espaco(texto.back()))
    texto.remove_suffix(1);
  const std::string prefixo = "Expressão \"" + FTexto + "\": ";
  if (texto.empty()) throw EAgenda(prefixo + "vazia.");
  if (texto.front() == '@') {
    const TAtalho* atalho = nullptr;
    for (const TAtalho& a : KAtalhos)
      if (IguaisSemCaixa(texto, a.Nome)) atalho = &a;
    if (!atalho) throw EAgenda(prefixo + "atalho desconhecido.");
    texto = atalho->Campos;
  }
  std::vector<std::string_view> campos;
  while (!texto.empty()) {
    size_t fim = 0;
    while (fim < texto.size() && !Espaco(texto[fim]))
      ++fim;
    campos.push_back(texto.substr(0, fim));
    texto.remove_prefix(fim);
    while (!texto.empty() && Espaco(texto.front()))
      texto.remove_prefix(1);
  }
  if (campos.size() != 5)
    throw EAgenda(prefixo + std::to_string(campos.size()) + " campos em vez de 5.");
  std::uint64_t* destinos[] = {&FMinutos, &FHoras, &FDias, &FMeses, &FDiasSemana};
  for (int i = 0; i < 5; ++i)
    *destinos[i] = TLeitorCampo(FTexto, KCampos[i]).Ler(campos[i]);
  FDiaRestrito = campos[2].front() != '*';
  FSemanaRestrita = campos[4].front() != '*';

  // With both day fields restricted every day of the week fires somewhere; otherwise some
  // chosen day must exist in some chosen month (and then falls on every day of the week in
  // some year).
  if (FDiaRestrito && FSemanaRestrita) return;
  for (int mes = 1; mes <= 12; ++mes)
    if (Tem(FMeses, mes) && ProximoValor(FDias, 1) != -1 &&
        ProximoValor(FDias, 1) <= KDiasNoMes[mes - 1])
      return;
  throw EAgenda(prefixo + "nunca dispara.");
}

bool TExpressaoCron::DiaCasa(const cctz::civil_day& ADia) const {
  const bool dia = Tem(FDias, ADia.day());
  const bool semana = Tem(FDiasSemana, DiaDaSemana(ADia));
  return FDiaRestrito && FSemanaRestrita ? dia || semana : dia && semana;
}

std::optional<cctz::civil_minute> TExpressaoCron::ProximoCivil(cctz::civil_minute ADesde,
                                                               cctz::year_t AAnoLimite) const {
  cctz::civil_minute t = ADesde;
  while (t.year() <= AAnoLimite) {
    if (!Tem(FMeses, t.month())) {
      t = cctz::civil_minute(cctz::civil_month(t) + 1);
      continue;
    }
    const cctz::civil_day dia(t);
    if (!DiaCasa(dia)) {
      t = cctz::civil_minute(dia + 1);
      continue;
    }
    const int hora = ProximoValor(FHoras, t.hour());
    if (hora == -1) {
      t = cctz::civil_minute(dia + 1);
      continue;
    }
    const int minuto = ProximoValor(FMinutos, hora == t.hour() ? t.minute() : 0);
    if (minuto == -1) {
      t = cctz::civil_minute(cctz::civil_hour(dia) + hora + 1);
      continue;
    }
    return cctz::civil_minute(t.year(), t.month(), t.day(), hora, minuto);
  }
  return std::nullopt;
}

std::optional<std::int64_t> TExpressaoCron::Proximo(std::int64_t ADepois,
                                                    const TFusoHorario& AFuso) const {
  // The civil time -> instant mapping never goes backwards, so the civil times whose instant
  // is after ADepois all come after ADepois's own civil time. The few just after it that
  // still map to ADepois or before (the second pass of a repeated hour) are passed over.
  const TDataCivil agora = AFuso.Civil(ADepois);
  const cctz::civil_minute desde =
      cctz::civil_minute(agora.Ano, agora.Mes, agora.Dia, agora.Hora, agora.Minuto) + 1;
  for (auto civil = ProximoCivil(desde, agora.Ano + KAnosBusca); civil;
       civil = ProximoCivil(*civil + 1, agora.Ano + KAnosBusca)) {
    const std::int64_t instante = AFuso.Instante({static_cast<int>(civil->year()), civil->month(),
                                                  civil->day(), civil->hour(), civil->minute(), 0});
    if (instante > ADepois) return instante;
  }
  return std::nullopt;
}

std::vector<std::int64_t> TExpressaoCron::Entre(std::int64_t ADe, std::int64_t AAte,
                                                const TFusoHorario& AFuso, size_t AMaximo) const {
  std::vector<std::int64_t> instantes;
  std::int64_t depois = ADe;
  while (instantes.size() < AMaximo) {
    const auto proximo = Proximo(depois, AFuso);
    if (!proximo || *proximo > AAte) break;
    instantes.push_back(*proximo);
    depois = *proximo;
  }
  return instantes;
}

} // namespace vc
