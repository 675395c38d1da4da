#pragma once
// Bridges to a shared library loaded on first use. The program is not linked with the
// library: each of its functions the program calls is defined once under its own name (the
// library's header declares it, so a definition that differs from it does not compile)
// and passes the call on to the library's function, resolved on the first call. Starting
// the program then costs nothing for a library only some actions need.
//
//   VC_BIBLIOTECA(Pq, "libpq.so.5")
//   VC_PONTE(Pq(), PGconn*, PQconnectdb, (const char* A1), (A1))
//
// ABiblioteca is a TLazyLibrary (a failed load raises ELazyLoad from the first call). The
// bridges are hidden: their names stay inside the program or module that holds them, so
// another library of the process that links the real one still reaches the real one.

#include "base/uLazyLibrary.h"

// Defines ANome(), the TLazyLibrary of a file's bridges: the first of the file names given
// that opens, loaded on the first call of one of them.
#define VC_BIBLIOTECA(ANome, ...)                                                                  \
  namespace {                                                                                      \
  vc::TLazyLibrary& ANome() {                                                                      \
    static vc::TLazyLibrary biblioteca({__VA_ARGS__});                                             \
    return biblioteca;                                                                             \
  }                                                                                                \
  }

#define VC_PONTE(ABiblioteca, ARetorno, ANome, AParametros, AArgumentos)                           \
  __attribute__((visibility("hidden"))) ARetorno ANome AParametros {                               \
    static const auto KFuncao =                                                                    \
        reinterpret_cast<decltype(&ANome)>((ABiblioteca).Resolver(#ANome));                        \
    return KFuncao AArgumentos;                                                                    \
  }
