#!/bin/sh
# carpeta_buena.sh CMAKE CHECKER DIR: fills DIR with a folder that the
# checker accepts: an empty file at the example path of each of its "si"
# rows, and nothing else.
set -eu
cmake="$1" comprobador="$2" carpeta="$3"
mkdir -p "$carpeta"
"$cmake" -DLISTAR=1 -P "$comprobador" 2>&1 | while IFS='|' read -r clase patron ejemplo que; do
  [ "$clase" = si ] || continue
  mkdir -p "$carpeta/$(dirname "$ejemplo")"
  : > "$carpeta/$ejemplo"
done
