#!/usr/bin/env bash
# scripts/ejecutar starts the KELDOR.exe that its own build made, and the
# launcher finds it answering. A copy of the scripts runs in a scratch tree
# whose ejecutable/ holds a KELDOR.exe of another build (one that dies at
# once, as the Qt 6.8 build's does on this system); installing and building
# are stood in for, and so is the launcher, which only records what answers.
#   prueba_ejecutar.sh <KELDOR.exe of this build> <build folder> <sources>
set -euo pipefail
demo="$1" build="$2" fuentes="$3"

fallo() { echo "FALLO: $*" >&2; exit 1; }

# This build's demo lives in this build's folder, never in the tree.
case "$demo" in
  "$build"/*) ;;
  *) fallo "la demo se construye fuera de su construccion: $demo" ;;
esac

tmp="$(mktemp -d)"
pid_demo=""
limpiar() {
  [ -n "$pid_demo" ] && kill "$pid_demo" 2>/dev/null || true
  rm -rf "$tmp"
}
trap limpiar EXIT

clon="$tmp/clon"
mkdir -p "$clon/scripts" "$clon/ejecutable" "$clon/build/bin" "$clon/build/ejecutable" "$clon/node_modules" "$tmp/ordenes"
cp "$fuentes/scripts/comun.sh" "$fuentes/scripts/ejecutar" "$clon/scripts/"
touch "$clon/package-lock.json"
touch -d '+1 hour' "$clon/node_modules/.package-lock.json"

# Stand-ins: every package counts as installed, the build is already made.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$tmp/ordenes/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$tmp/ordenes/cmake"
chmod +x "$tmp/ordenes/"*

# The tree's KELDOR.exe belongs to another build: it must never run.
cat >"$clon/ejecutable/KELDOR.exe" <<FIN
#!/bin/sh
touch "$tmp/ajeno-arrancado"
echo "KELDOR.exe: version 'Qt_6.8' not found" >&2
exit 1
FIN
chmod +x "$clon/ejecutable/KELDOR.exe"

# A free port for this run's demo.
puerto=""
for _ in $(seq 50); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
    puerto=$p
    break
  fi
done
[ -n "$puerto" ] || fallo "no hay puerto libre"
cp "$demo" "$clon/build/ejecutable/KELDOR.exe"
echo "$puerto" >"$clon/build/ejecutable/puerto.txt"

# The launcher: records whether the demo answers when it starts.
cat >"$clon/build/bin/lanzador" <<FIN
#!/usr/bin/env bash
{
  printf 'GET /salud HTTP/1.0\r\n\r\n' >&3
  head -n 1 <&3 >"$tmp/respuesta"
} 3<>/dev/tcp/127.0.0.1/$puerto 2>/dev/null || true
FIN
chmod +x "$clon/build/bin/lanzador"

salida="$(PATH="$tmp/ordenes:$PATH" LANZADOR_BUILD="$clon/build" bash "$clon/scripts/ejecutar" 2>&1)" \
  || fallo "scripts/ejecutar termino con error: $salida"
echo "$salida"
pid_demo="$(sed -n 's/.*(pid \([0-9]*\)).*/\1/p' <<<"$salida")"

[ -f "$tmp/respuesta" ] || fallo "nada respondia en 127.0.0.1:$puerto al arrancar el lanzador"
grep -q " 200 " "$tmp/respuesta" || fallo "respuesta inesperada: $(cat "$tmp/respuesta")"
[ ! -e "$tmp/ajeno-arrancado" ] || fallo "se arranco el KELDOR.exe de otra construccion"
[ -n "$pid_demo" ] || fallo "no se sabe que proceso es la demo"
[ "$(readlink "/proc/$pid_demo/exe")" = "$clon/build/ejecutable/KELDOR.exe" ] \
  || fallo "quien escucha no es la demo de esta construccion"

# A second run finds it listening and starts nothing more.
rm -f "$tmp/respuesta"
otra="$(PATH="$tmp/ordenes:$PATH" LANZADOR_BUILD="$clon/build" bash "$clon/scripts/ejecutar" 2>&1)" \
  || fallo "la segunda vez termino con error: $otra"
grep -q "Ya escucha un servidor en 127.0.0.1:$puerto" <<<"$otra" || fallo "segunda vez: $otra"
grep -q " 200 " "$tmp/respuesta" || fallo "la segunda vez nada respondia"
echo "bien"
