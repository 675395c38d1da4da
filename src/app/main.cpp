// Program entry. The command-line runner and the desktop face arrive with their own
// modules; for now any run ends with the usage text.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  std::fprintf(stderr, "Uso: VarentimConnect -NOME_DO_PROCESSO\n");
  return argc > 1 ? 1 : 0;
}
