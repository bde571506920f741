#!/bin/sh
# carpeta.sh WINE WINESERVER DIR: the distribution folder's layout under Wine,
# with the stand-ins built into DIR (lanzador.exe, QtWebEngineProcess.exe,
# lanzador_motor.dll and the Qt6Core.dll all three import). The runtime
# beside the executable, with only the program's own data in _internal,
# starts the program and the engine's helper and loads the library; the
# runtime inside _internal keeps the program from starting at all.
set -eu
wine="$1" wineserver="$2" programas="$3"
. "$(dirname "$0")/../wine/prefijo.sh"

# Never from a folder that holds the DLL: Windows also looks in the working
# folder, which would hide a layout that cannot start.
cd "$prefijo"

buena="$prefijo/buena"
mkdir -p "$buena/_internal/static/images"
cp "$programas/lanzador.exe" "$programas/QtWebEngineProcess.exe" "$programas/Qt6Core.dll" \
  "$programas/lanzador_motor.dll" "$buena/"
: > "$buena/_internal/static/images/Logo.ico"
printf '# servidor de la oficina\r\n\r\n   http://10.0.0.7:5000  \r\n' > "$buena/servidor.txt"
salida="$("$wine" "$buena/lanzador.exe" | tr -d '\r')" || fallo "la disposicion elegida no arranca: $salida"
esperada="qt: 6
disposicion: empaquetada
servidor: http://10.0.0.7:5000
ayudante: 7
motor: 6"
[ "$salida" = "$esperada" ] || fallo "la disposicion elegida dice
$salida
en vez de
$esperada"
echo "ok: runtime junto al ejecutable, datos propios en _internal, la biblioteca de la ventana carga"

dentro="$prefijo/dentro"
mkdir -p "$dentro/_internal"
cp "$programas/lanzador.exe" "$dentro/"
cp "$programas/Qt6Core.dll" "$programas/QtWebEngineProcess.exe" "$dentro/_internal/"
if salida="$("$wine" "$dentro/lanzador.exe" 2>&1)"; then
  fallo "con las DLL dentro de _internal arranco: $salida"
fi
case "$salida" in
  *qt:*) fallo "con las DLL dentro de _internal llego a ejecutarse: $salida" ;;
esac
echo "ok: con el runtime dentro de _internal no arranca"
