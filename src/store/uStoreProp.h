#pragma once
// Read/write accessor pair over the private field F<Nome>, for the store's entity classes.
#define VC_STORE_PROP(Tipo, Nome)                                                  \
public:                                                                            \
  const Tipo& Nome() const { return F##Nome; }                                     \
  void Set##Nome(Tipo AValor) { F##Nome = std::move(AValor); }
