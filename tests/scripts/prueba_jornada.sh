#!/usr/bin/env bash
# scripts/jornada runs a tiny day against this build and prints every figure
# it promises, each as "name: number". What the figures say is not judged
# here: the day is a benchmark.
#   prueba_jornada.sh <sources> <build folder>
set -euo pipefail
fuentes="$1" build="$2"

salida="$(mktemp)"
trap 'rm -f "$salida"' EXIT
fallo() { echo "FALLO: $*" >&2; tail -n 40 "$salida" >&2; exit 1; }

# What the launcher wrote goes to a file of this run, never over a real day's.
figuras="$(LANZADOR_BUILD="$build" JORNADA_SALIDA="$salida" JORNADA_PESTANAS=20 JORNADA_LOTE=5 JORNADA_IMPRESIONES=1 \
  JORNADA_FIRMAS=2 JORNADA_MUERTES=1 JORNADA_REINICIOS=1 JORNADA_CARGANDO=2 \
  JORNADA_ESPERA_RECUPERACION_MS=3000 JORNADA_PAUSA_SERVIDOR_MS=500 \
  bash "$fuentes/scripts/jornada" --sin-construir)" || fallo "scripts/jornada ha fallado"
echo "$figuras"

for nombre in jornada-rss-growth-mb-per-1000-tabs jornada-fd-growth jornada-thread-growth \
              jornada-crashes jornada-error-pages-left jornada-recovery-s jornada-log-mb \
              jornada-recovery-s-suelo jornada-impresiones jornada-firmas; do
  grep -Eq "^$nombre: -?[0-9]+(\.[0-9]+)?$" <<<"$figuras" || fallo "falta la figura $nombre"
done
# Only figures on standard output.
if grep -Evq '^[a-z0-9-]+: -?[0-9]+(\.[0-9]+)?$' <<<"$figuras"; then
  fallo "linea que no es una figura: $(grep -Ev '^[a-z0-9-]+: -?[0-9]+(\.[0-9]+)?$' <<<"$figuras" | head -1)"
fi
echo "scripts/jornada: todas las figuras"
