// Cron expressions of schedules: their fire instants in real IANA zones (the system's tzdata)
// across changes of the clock, month ends, leap days and the day-field rules; the faults of
// bad expressions and zone names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/ubAgendaCron.h"

using namespace vc;

namespace {

// "2026-03-08T07:00:00Z" to Unix seconds and back.
std::int64_t Utc(const std::string& ATexto) {
  std::tm partes{};
  EXPECT_EQ(std::sscanf(ATexto.c_str(), "%d-%d-%dT%d:%d:%dZ", &partes.tm_year, &partes.tm_mon,
                        &partes.tm_mday, &partes.tm_hour, &partes.tm_min, &partes.tm_sec),
            6)
      << ATexto;
  partes.tm_year -= 1900;
  partes.tm_mon -= 1;
  return ::timegm(&partes);
}

std::string Utc(std::int64_t AInstante) {
  const auto segundos = static_cast<std::time_t>(AInstante);
  std::tm partes{};
  ::gmtime_r(&segundos, &partes);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &partes);
  return texto;
}

std::vector<std::string> Utc(const std::vector<std::int64_t>& AInstantes) {
  std::vector<std::string> textos;
  for (const auto i : AInstantes)
    textos.push_back(Utc(i));
  return textos;
}

// Sets TZ for the life of the object.
class TTzDoProcesso {
public:
  explicit TTzDoProcesso(const char* ATz) {
    if (const char* atual = std::getenv("TZ")) FAnterior = atual;
    FHavia = std::getenv("TZ") != nullptr;
    ::setenv("TZ", ATz, 1);
  }
  ~TTzDoProcesso() {
    if (FHavia)
      ::setenv("TZ", FAnterior.c_str(), 1);
    else
      ::unsetenv("TZ");
  }

private:
  std::string FAnterior;
  bool FHavia = false;
};

} // namespace

// Each case: the next fire instants after a moment, read one by one with Proximo and at once
// with Entre; the first of them is also shown in the zone's own time.
TEST(AgendaCron, FireInstantsInTheirZone) {
  struct TCaso {
    const char* Expressao;
    const char* Fuso;
    const char* Depois;
    std::vector<std::string> Esperados;
    const char* PrimeiroLocal;
  };
  const TCaso casos[] = {
      // São Paulo, 2018-11-04: midnight is skipped (00:00 -03 -> 01:00 -02 at 03:00Z).
      {"@daily",
       "America/Sao_Paulo",
       "2018-11-02T12:00:00Z",
       {"2018-11-03T03:00:00Z", "2018-11-04T03:00:00Z", "2018-11-05T02:00:00Z"},
       "2018-11-03T00:00:00-03:00"},
      // The skipped 00:00, 00:20, 00:40 and the real 01:00 are one instant: it fires once.
      {"*/20 * * * *",
       "America/Sao_Paulo",
       "2018-11-04T02:30:00Z",
       {"2018-11-04T02:40:00Z", "2018-11-04T03:00:00Z", "2018-11-04T03:20:00Z"},
       "2018-11-03T23:40:00-03:00"},
      // São Paulo, 2019-02-17: 23:00-23:59 of the 16th is lived twice (-02, then -03 from
      // 02:00Z); it fires in the first pass only.
      {"30 23 * * *",
       "America/Sao_Paulo",
       "2019-02-15T12:00:00Z",
       {"2019-02-16T01:30:00Z", "2019-02-17T01:30:00Z", "2019-02-18T02:30:00Z"},
       "2019-02-15T23:30:00-02:00"},
      {"*/15 * * * *",
       "America/Sao_Paulo",
       "2019-02-17T01:40:00Z",
       {"2019-02-17T01:45:00Z", "2019-02-17T03:00:00Z", "2019-02-17T03:15:00Z"},
       "2019-02-16T23:45:00-02:00"},
      // From inside the second pass: the rest of the repeated hour has already fired.
      {"*/15 * * * *",
       "America/Sao_Paulo",
       "2019-02-17T02:10:00Z",
       {"2019-02-17T03:00:00Z", "2019-02-17T03:15:00Z"},
       "2019-02-17T00:00:00-03:00"},
      // Lisbon, 2026-03-29: 01:00-01:59 is skipped (01:00Z); 01:30 fires at the change.
      {"30 1 * * *",
       "Europe/Lisbon",
       "2026-03-28T12:00:00Z",
       {"2026-03-29T01:00:00Z", "2026-03-30T00:30:00Z"},
       "2026-03-29T02:00:00+01:00"},
      // Lisbon, 2026-10-25: 01:00-01:59 is repeated; the first 01:30 is WEST's.
      {"30 1 * * *",
       "Europe/Lisbon",
       "2026-10-24T12:00:00Z",
       {"2026-10-25T00:30:00Z", "2026-10-26T01:30:00Z"},
       "2026-10-25T01:30:00+01:00"},
      // New York, 2026-03-08: 02:00 and 02:30 are both skipped and fire once, at 03:00 EDT.
      {"0,30 2 * * *",
       "America/New_York",
       "2026-03-07T12:00:00Z",
       {"2026-03-08T07:00:00Z", "2026-03-09T06:00:00Z", "2026-03-09T06:30:00Z"},
       "2026-03-08T03:00:00-04:00"},
      // New York, 2026-11-01: 01:00 is repeated and fires at EDT's.
      {"0 1 * * *",
       "America/New_York",
       "2026-10-31T12:00:00Z",
       {"2026-11-01T05:00:00Z", "2026-11-02T06:00:00Z"},
       "2026-11-01T01:00:00-04:00"},
      {"*/15 9-17 * * MON-FRI",
       "UTC",
       "2026-01-02T16:50:00Z",
       {"2026-01-02T17:00:00Z", "2026-01-02T17:15:00Z", "2026-01-02T17:30:00Z",
        "2026-01-02T17:45:00Z", "2026-01-05T09:00:00Z"},
       "2026-01-02T17:00:00+00:00"},
      // Months without a 31st are passed over; the start instant itself is not returned.
      {"0 0 31 * *",
       "UTC",
       "2026-01-31T00:00:00Z",
       {"2026-03-31T00:00:00Z", "2026-05-31T00:00:00Z", "2026-07-31T00:00:00Z",
        "2026-08-31T00:00:00Z"},
       nullptr},
      {"0 12 29 2 *",
       "UTC",
       "2025-01-01T00:00:00Z",
       {"2028-02-29T12:00:00Z", "2032-02-29T12:00:00Z"},
       nullptr},
      {"0 0 29 2 *",
       "America/Sao_Paulo",
       "2027-03-01T00:00:00Z",
       {"2028-02-29T03:00:00Z", "2032-02-29T03:00:00Z"},
       "2028-02-29T00:00:00-03:00"},
      // Both day fields restricted: every 13th and every Friday (2026-04-13 is a Monday).
      {"0 0 13 * FRI",
       "UTC",
       "2026-04-01T00:00:00Z",
       {"2026-04-03T00:00:00Z", "2026-04-10T00:00:00Z", "2026-04-13T00:00:00Z",
        "2026-04-17T00:00:00Z"},
       nullptr},
      // A day field starting with * does not restrict in that sense: Fridays that are the
      // 1st, 11th, 21st or 31st.
      {"0 0 */10 * FRI",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-05-01T00:00:00Z", "2026-07-31T00:00:00Z", "2026-08-21T00:00:00Z"},
       nullptr},
      {"0 8 * * 7",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-01-04T08:00:00Z", "2026-01-11T08:00:00Z"},
       nullptr},
      {"15 10 * feb-mar sat",
       "UTC",
       "2026-03-22T00:00:00Z",
       {"2026-03-28T10:15:00Z", "2027-02-06T10:15:00Z"},
       nullptr},
      {"0 0 * * fri-sun",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-01-02T00:00:00Z", "2026-01-03T00:00:00Z", "2026-01-04T00:00:00Z",
        "2026-01-09T00:00:00Z"},
       nullptr},
      {"10-50/20 1-23/11 * * *",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-01-01T01:10:00Z", "2026-01-01T01:30:00Z", "2026-01-01T01:50:00Z",
        "2026-01-01T12:10:00Z"},
       nullptr},
      {"@hourly",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-01-01T01:00:00Z", "2026-01-01T02:00:00Z"},
       nullptr},
      {"@weekly",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-01-04T00:00:00Z", "2026-01-11T00:00:00Z"},
       nullptr},
      {"@Monthly",
       "UTC",
       "2026-01-01T00:00:00Z",
       {"2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z"},
       nullptr},
      {"@yearly",
       "Europe/Lisbon",
       "2026-01-01T00:00:00Z",
       {"2027-01-01T00:00:00Z", "2028-01-01T00:00:00Z"},
       nullptr},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Expressao) + " em " + caso.Fuso + " depois de " + caso.Depois);
    const TExpressaoCron expressao(caso.Expressao);
    const TFusoHorario fuso(caso.Fuso);
    const std::int64_t depois = Utc(caso.Depois);
    std::vector<std::string> seguidos;
    std::int64_t atual = depois;
    while (seguidos.size() < caso.Esperados.size()) {
      const auto proximo = expressao.Proximo(atual, fuso);
      ASSERT_TRUE(proximo.has_value());
      seguidos.push_back(Utc(*proximo));
      atual = *proximo;
    }
    EXPECT_EQ(seguidos, caso.Esperados);

    // Entre: the end is included, the maximum cuts the list.
    const std::int64_t ultimo = Utc(caso.Esperados.back());
    auto semUltimo = caso.Esperados;
    semUltimo.pop_back();
    EXPECT_EQ(Utc(expressao.Entre(depois, ultimo, fuso, 100)), caso.Esperados);
    EXPECT_EQ(Utc(expressao.Entre(depois, ultimo - 1, fuso, 100)), semUltimo);
    EXPECT_EQ(Utc(expressao.Entre(depois, ultimo, fuso, semUltimo.size())), semUltimo);

    if (caso.PrimeiroLocal) {
      EXPECT_EQ(FormatarInstante(Utc(caso.Esperados.front()), fuso), caso.PrimeiroLocal);
    }
  }
}

TEST(AgendaCron, BadExpressionsAndZonesNameTheFault) {
  struct TCaso {
    const char* Expressao;
    const char* Fuso;
    const char* Mensagem;
  };
  const TCaso casos[] = {
      {"*/0 * * * *", "UTC", "Expressão \"*/0 * * * *\": passo 0 no campo minuto."},
      {"60 * * * *", "UTC", "Expressão \"60 * * * *\": 60 fora de 0-59 no campo minuto."},
      {"0 24 * * *", "UTC", "24 fora de 0-23 no campo hora."},
      {"0 0 0 * *", "UTC", "0 fora de 1-31 no campo dia do mês."},
      {"0 0 * 13 *", "UTC", "13 fora de 1-12 no campo mês."},
      {"0 0 * * 8", "UTC", "8 fora de 0-7 no campo dia da semana."},
      {"99999999999 * * * *", "UTC", "99999999999 fora de 0-59 no campo minuto."},
      {"0 0 * * 5-1", "UTC", "intervalo 5-1 invertido no campo dia da semana."},
      {"0 0 * FOO *", "UTC", "nome \"FOO\" desconhecido no campo mês."},
      {"0 0 * * monday", "UTC", "nome \"monday\" desconhecido no campo dia da semana."},
      {"0 0 * *", "UTC", "Expressão \"0 0 * *\": 4 campos em vez de 5."},
      {"0 0 * * * *", "UTC", "6 campos em vez de 5."},
      {" \t", "UTC", "Expressão \" \t\": vazia."},
      {"@reboot", "UTC", "Expressão \"@reboot\": atalho desconhecido."},
      {"a * * * *", "UTC", "\"a\" inválido no campo minuto."},
      {"0 JAN * * *", "UTC", "\"JAN\" inválido no campo hora."},
      {"1-2-3 * * * *", "UTC", "\"2-3\" inválido no campo minuto."},
      {"0 0 * 3- *", "UTC", "\"3-\" inválido no campo mês."},
      {"/5 * * * *", "UTC", "\"/5\" inválido no campo minuto."},
      {"1,,2 * * * *", "UTC", "elemento vazio no campo minuto."},
      {"5/10 * * * *", "UTC", "passo em \"5/10\" sem intervalo nem * no campo minuto."},
      {"*/x * * * *", "UTC", "passo \"x\" inválido no campo minuto."},
      {"0 0 31 2 *", "UTC", "Expressão \"0 0 31 2 *\": nunca dispara."},
      {"0 0 30 FEB *", "UTC", "nunca dispara."},
      {"0 0 31 4,6,9,11 *", "UTC", "nunca dispara."},
      {"* * * * *", "Marte/Base", "Fuso horário desconhecido: \"Marte/Base\"."},
      {"* * * * *", "../../../etc/localtime", "Fuso horário desconhecido"},
      {"* * * * *", "/usr/share/zoneinfo/UTC", "Fuso horário desconhecido"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Expressao) + " em " + caso.Fuso);
    try {
      TExpressaoCron expressao(caso.Expressao);
      TFusoHorario fuso(caso.Fuso);
      ADD_FAILURE() << "aceito";
    } catch (const EAgenda& erro) {
      EXPECT_NE(erro.Message().find(caso.Mensagem), std::string::npos) << erro.Message();
    }
  }
  // Accepted on the edge: February 29, and both day fields restricted on a short month.
  EXPECT_NO_THROW(TExpressaoCron("0 0 29 2 *"));
  EXPECT_NO_THROW(TExpressaoCron("0 0 31 2 MON"));
}

// The machine's zone comes from TZ, with or without its ":" and its folder.
TEST(AgendaCron, MachineZoneFromTz) {
  for (const char* tz :
       {"America/Sao_Paulo", ":America/Sao_Paulo", "/usr/share/zoneinfo/America/Sao_Paulo"}) {
    const TTzDoProcesso processo(tz);
    EXPECT_EQ(NomeFusoHorarioMaquina(), "America/Sao_Paulo") << tz;
    const TFusoHorario fuso;
    EXPECT_EQ(fuso.Nome(), "America/Sao_Paulo") << tz;
    EXPECT_EQ(FormatarInstante(Utc("2018-11-04T03:00:00Z"), fuso), "2018-11-04T01:00:00-02:00");
  }
}
