#!/bin/sh
# ejecutar.sh WINE WINESERVER PROGRAM: runs PROGRAM under Wine in a prefix of
# its own, made fresh and removed afterwards, so runs never share state.
set -eu
wine="$1" wineserver="$2" programa="$3"
. "$(dirname "$0")/prefijo.sh"
"$wine" "$programa"
