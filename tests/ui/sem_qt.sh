#!/bin/sh
# Usage: sem_qt.sh EXECUTABLE MODULE. The executable links no Qt, X, GL or Wayland library;
# the windows module does link Qt Widgets (so the check looks at the right names).
set -u
exe=$(ldd "$1") || { echo "ldd failed on $1"; exit 1; }
echo "$exe"
if echo "$exe" | grep -Ei 'libqt|libx11|libxcb|libgl|libegl|libwayland|libfontconfig'; then
  echo "FAIL: $1 links display libraries"
  exit 1
fi
ldd "$2" | grep -q 'libQt6Widgets' || { echo "FAIL: $2 does not link Qt Widgets"; exit 1; }
echo "ok"
