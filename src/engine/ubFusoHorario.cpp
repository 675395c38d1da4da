#include "engine/ubFusoHorario.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vc {

namespace {

using TInstante = cctz::time_point<cctz::seconds>;

TInstante ParaInstante(std::int64_t ASegundos) { return TInstante(cctz::seconds(ASegundos)); }

// The part of a path after its last "zoneinfo/" ("/usr/share/zoneinfo/America/Bahia" gives
// "America/Bahia"); the text itself when it has none.
std::string SemPastaZoneinfo(std::string ATexto) {
  const auto pos = ATexto.rfind("zoneinfo/");
  return pos == std::string::npos ? ATexto : ATexto.substr(pos + 9);
}

std::string Aparado(std::string ATexto) {
  const auto inicio = ATexto.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos) return {};
  const auto fim = ATexto.find_last_not_of(" \t\r\n");
  return ATexto.substr(inicio, fim - inicio + 1);
}

// Only names shaped like the tzdata's ("America/Sao_Paulo", "Etc/GMT+3", "UTC"): no
// absolute path, no "..", nothing a file name of the tzdata does not use.
bool NomeIana(std::string_view ANome) {
  if (ANome.empty() || ANome.front() == '/' || ANome.back() == '/') return false;
  if (ANome.find("..") != std::string_view::npos) return false;
  for (const char c : ANome) {
    const bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digito = c >= '0' && c <= '9';
    if (!letra && !digito && c != '/' && c != '_' && c != '-' && c != '+') return false;
  }
  return true;
}

} // namespace

std::string NomeFusoHorarioMaquina() {
  if (const char* tz = std::getenv("TZ")) {
    std::string_view nome = tz;
    if (!nome.empty() && nome.front() == ':') nome.remove_prefix(1);
    // An empty TZ is UTC to the C library as well.
    return nome.empty() ? "UTC" : SemPastaZoneinfo(std::string(nome));
  }
  std::error_code erro;
  const auto alvo = std::filesystem::read_symlink("/etc/localtime", erro);
  if (!erro) {
    const std::string nome = SemPastaZoneinfo(alvo.string());
    if (nome != alvo.string()) return nome;
  }
  std::ifstream arquivo("/etc/timezone");
  std::string linha;
  if (arquivo && std::getline(arquivo, linha) && !Aparado(linha).empty()) return Aparado(linha);
  return "UTC";
}

TFusoHorario::TFusoHorario(std::string_view ANome) {
  if (ANome.empty()) {
    FNome = NomeFusoHorarioMaquina();
    // A machine zone the tzdata does not know is read as the C library would: cctz's local
    // zone, UTC when that fails too.
    if (!NomeIana(FNome) || !cctz::load_time_zone(FNome, &FZona)) {
      FZona = cctz::local_time_zone();
      FNome = FZona.name();
    }
    return;
  }
  FNome = std::string(ANome);
  if (!NomeIana(FNome) || !cctz::load_time_zone(FNome, &FZona))
    throw EAgenda("Fuso horário desconhecido: \"" + FNome + "\".");
}

TDataCivil TFusoHorario::Civil(std::int64_t AInstante) const {
  const cctz::civil_second c = cctz::convert(ParaInstante(AInstante), FZona);
  return {static_cast<int>(c.year()), c.month(), c.day(), c.hour(), c.minute(), c.second()};
}

std::int64_t TFusoHorario::Instante(const TDataCivil& ACivil) const {
  const auto consulta = FZona.lookup(cctz::civil_second(
      ACivil.Ano, ACivil.Mes, ACivil.Dia, ACivil.Hora, ACivil.Minuto, ACivil.Segundo));
  const TInstante instante =
      consulta.kind == cctz::time_zone::civil_lookup::SKIPPED ? consulta.trans : consulta.pre;
  return instante.time_since_epoch().count();
}

std::string FormatarInstante(std::int64_t AInstante, const TFusoHorario& AFuso) {
  return cctz::format("%Y-%m-%dT%H:%M:%S%Ez", ParaInstante(AInstante), AFuso.Zona());
}

} // namespace vc
