#!/usr/bin/env bash
# scripts/fuzz reports every target, and fails only on a finding or on a
# target that did not run. A copy of the scripts runs in a scratch tree on
# stand-in targets that write what libFuzzer writes; installing and building
# are stood in for.
#   prueba_fuzz.sh <sources>
set -euo pipefail
fuentes="$1"

fallo() { echo "FALLO: $*" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
arbol="$tmp/arbol"
fuzz="$tmp/build-fuzz"
mkdir -p "$arbol/scripts" "$arbol/fuzz" "$arbol/node_modules" "$fuzz" "$tmp/ordenes"
cp "$fuentes/scripts/comun.sh" "$fuentes/scripts/fuzz" "$arbol/scripts/"
touch "$arbol/package-lock.json"
touch -d '+1 hour' "$arbol/node_modules/.package-lock.json"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$tmp/ordenes/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$tmp/ordenes/cmake"
chmod +x "$tmp/ordenes/"*

# objetivo <name> <script body>: a target in the build and its source in the tree.
objetivo() {
  touch "$arbol/fuzz/$1.cpp"
  printf '#!/bin/sh\n%s\n' "$2" >"$fuzz/$1"
  chmod +x "$fuzz/$1"
}
SEMILLA='echo "INFO: Seed: 1234"'
objetivo fuzz_a_bien "$SEMILLA
echo 'Done 1234 runs in 1 second(s)'
echo 'stat::number_of_executed_units: 1234'"
objetivo fuzz_b_sin_estadisticas "$SEMILLA
echo 'Done 5 runs in 1 second(s)'"
objetivo fuzz_c_hallazgo "$SEMILLA
echo '==7==ERROR: AddressSanitizer: heap-buffer-overflow'
exit 1"
# Listed in the tree but never built.
touch "$arbol/fuzz/fuzz_d_ausente.cpp"
objetivo fuzz_e_despues "$SEMILLA
sleep 1
echo 'stat::number_of_executed_units: 99'"

correr() {
  rc=0
  salida="$(PATH="$tmp/ordenes:$PATH" LANZADOR_FUZZ_BUILD="$fuzz" bash "$arbol/scripts/fuzz" 1 "$@" 2>&1)" || rc=$?
  echo "$salida"
}
contiene() { grep -q "^$1" <<<"$salida" || fallo "falta la linea '$1'"; }

correr
contiene "fuzz_a_bien: 1234 ejecuciones en 1 s, sin hallazgos"
contiene "fuzz_b_sin_estadisticas: sin hallazgos"
contiene "fuzz_c_hallazgo: HALLAZGO"
contiene "fuzz_d_ausente: NO SE HA EJECUTADO"
contiene "fuzz_e_despues: 99 ejecuciones en 1 s, sin hallazgos"
[ "$rc" -ne 0 ] || fallo "un hallazgo y un objetivo sin ejecutar no hacen fallar"

correr fuzz_b_sin_estadisticas fuzz_e_despues fuzz_a_bien
[ "$rc" -eq 0 ] || fallo "sin hallazgos, termino con $rc"
contiene "fuzz_e_despues: 99 ejecuciones"
contiene "fuzz_a_bien: 1234 ejecuciones"

correr fuzz_d_ausente
[ "$rc" -ne 0 ] || fallo "un objetivo que no se ejecuto no hace fallar"

# One that ends well without ever starting libFuzzer did not run either.
objetivo fuzz_f_mudo 'exit 0'
correr fuzz_a_bien fuzz_f_mudo
contiene "fuzz_f_mudo: NO SE HA EJECUTADO"
[ "$rc" -ne 0 ] || fallo "un objetivo mudo no hace fallar"
echo "bien"
