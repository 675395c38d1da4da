#!/bin/sh
# Usage: um_nucleo.sh EXECUTABLE MODULE. The windows module carries no copy of the core: it
# defines none of the core's functions or globals (the log and its level, the session) and
# takes them, when loaded, from the executable, whose dynamic symbol table exports them.
set -u
exe=$1
modulo=$2
nucleo='_ZN2vc(9GLogLevelE|8LogError|8LogWrite|8TSession[CD]|8TSession4Load)'
definidos=$(nm -C --defined-only "$modulo" 2>/dev/null | grep -E ' vc::(GLogLevel|LogError|LogWrite|TSession::TSession|TSession::Load)\b' || true)
if [ -n "$definidos" ]; then
  echo "FAIL: $modulo carries its own copy of the core:"
  echo "$definidos"
  exit 1
fi
nm -D --undefined-only "$modulo" | grep -Eq "$nucleo" ||
  { echo "FAIL: $modulo takes nothing of the core from the executable"; exit 1; }
for simbolo in _ZN2vc9GLogLevelE _ZN2vc8LogError; do
  nm -D --defined-only "$exe" | grep -q "$simbolo" ||
    { echo "FAIL: $exe does not export $simbolo to the module"; exit 1; }
done
echo "ok"
