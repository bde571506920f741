#!/bin/sh
# comprobador.sh CMAKE CHECKER: the folder checker accepts a complete folder
# and rejects, one row at a time, a folder that breaks only that row: for a
# "si" row its example is taken away, for a "no" row its example is added.
# Each rejection must name that row and no other.
set -eu
cmake="$1" comprobador="$2"
aqui="$(cd "$(dirname "$0")" && pwd)"
trabajo="$(mktemp -d "${TMPDIR:-/tmp}/lanzador-comprobador.XXXXXX")"
trap 'rm -rf "$trabajo"' EXIT

fallo() {
  echo "FALLO: $*" >&2
  exit 1
}

sh "$aqui/carpeta_buena.sh" "$cmake" "$comprobador" "$trabajo/buena"
salida="$("$cmake" -DCARPETA="$trabajo/buena" -P "$comprobador" 2>&1)" \
  || fallo "rechaza la carpeta completa:
$salida"

"$cmake" -DLISTAR=1 -P "$comprobador" > "$trabajo/filas" 2>&1
filas=0
while IFS='|' read -r clase patron ejemplo que; do
  filas=$((filas + 1))
  mala="$trabajo/mala$filas"
  cp -R "$trabajo/buena" "$mala"
  case "$clase" in
    si) rm -rf "${mala:?}/$ejemplo"; esperado="FALTA: $patron (" ;;
    no) mkdir -p "$mala/$(dirname "$ejemplo")"; : > "$mala/$ejemplo"; esperado="SOBRA: $patron (" ;;
    *) fallo "fila sin clase: $clase|$patron" ;;
  esac
  if salida="$("$cmake" -DCARPETA="$mala" -P "$comprobador" 2>&1)"; then
    fallo "acepta la carpeta con '$ejemplo' ($clase): $que"
  fi
  informes="$(printf '%s\n' "$salida" | grep -c -e '^FALTA: ' -e '^SOBRA: ' || true)"
  printf '%s\n' "$salida" | grep -qF "$esperado" && [ "$informes" -eq 1 ] \
    || fallo "con '$ejemplo' ($clase) esperaba solo '$esperado...', dice:
$salida"
  rm -rf "$mala"
done < "$trabajo/filas"
[ "$filas" -gt 0 ] || fallo "el comprobador no lista ninguna fila"
echo "ok: carpeta completa aceptada; $filas carpetas malas rechazadas, cada una por su fila"
