#pragma once
// Read/write accessor pair over the private field F<Nome>, the form every property of the
// model takes: Nome() reads, SetNome(v) writes.

#include <utility>

#define VC_PROP(Tipo, Nome)                                                                        \
public:                                                                                            \
  const Tipo& Nome() const { return F##Nome; }                                                     \
  void Set##Nome(Tipo AValor) { F##Nome = std::move(AValor); }
