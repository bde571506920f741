#!/bin/sh
# ejecutar.sh WINE WINESERVER PROGRAM: runs PROGRAM under Wine in a prefix of
# its own, made fresh and removed afterwards, so runs never share state.
set -eu
wine="$1" wineserver="$2" programa="$3"
prefijo="$(mktemp -d "${TMPDIR:-/tmp}/lanzador-wine.XXXXXX")"
export WINEPREFIX="$prefijo" WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the fresh prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
terminar() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefijo"
}
trap terminar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Making the prefix talks on stderr; only the program's own lines matter.
"$wine" wineboot >/dev/null 2>&1 || true
"$wine" "$programa"
