#!/bin/sh
# msi.sh WINE WINESERVER CMAKE SUSTITUTOS: the MSI under Wine's msiexec, in a
# fresh prefix of its own. The staged folder is one the checker accepts
# (an empty file for each of its rows) whose program, Qt6Core.dll and engine
# helper are the mingw-built stand-ins, so the installed program is run too.
# An address with & refused; silent install with SERVIDOR, the edited
# servidor.txt across an upgrade to a higher version, then uninstalling: only
# servidor.txt stays.
set -eu
wine="$1" wineserver="$2" cmake="$3" programas="$4"
aqui="$(cd "$(dirname "$0")" && pwd)"
windows="$aqui/../../windows"
. "$aqui/../wine/prefijo.sh"
cd "$prefijo"

escenario() {
  version="$1"
  carpeta="$prefijo/carpeta-$version"
  sh "$aqui/carpeta_buena.sh" "$cmake" "$windows/comprobar_carpeta.cmake" "$carpeta"
  cp "$programas/lanzador.exe" "$programas/QtWebEngineProcess.exe" "$programas/Qt6Core.dll" \
    "$programas/lanzador_motor.dll" "$carpeta/"
  printf '{"version": "%s"}\n' "$version" > "$carpeta/version.json"
  sh "$windows/construir_msi.sh" "$carpeta" "$version" "$prefijo/lanzador-$version.msi" >/dev/null
}
escenario 1.0.0
escenario 1.1.0

instalada="$prefijo/drive_c/Program Files/KELDOR"
leer() { tr -d '\r' < "$instalada/$1"; }
# Entries of the list of installed programs named KELDOR. Wine's console
# programs may write UTF-16 into a pipe: the NULs go before grep looks.
productos() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /v DisplayName \
    2>/dev/null | tr -d '\000\r' | grep -c 'DisplayName.*REG_SZ.*KELDOR$' || true
}
accesos() { find "$prefijo/drive_c" -name KELDOR.lnk | wc -l; }

# 0. An address that cmd's echo would not write as given is refused before
# anything is installed (with &, cmd would run the rest as a command).
if "$wine" msiexec /i "$prefijo/lanzador-1.0.0.msi" /qn SERVIDOR="http://10.1.2.3:5000/?a=1&echo" \
    >/dev/null 2>&1; then
  fallo "msiexec acepto un SERVIDOR con &"
fi
[ ! -e "$instalada" ] || fallo "el SERVIDOR rechazado dejo instalado: $(ls "$instalada")"
[ "$(productos)" -eq 0 ] || fallo "el SERVIDOR rechazado dejo una entrada de KELDOR"
echo "ok: un SERVIDOR con & se rechaza sin instalar nada"

# 1. Silent install for every user, with the office's address.
"$wine" msiexec /i "$prefijo/lanzador-1.0.0.msi" /qn SERVIDOR="http://10.1.2.3:5000" \
  || fallo "msiexec /i 1.0.0 termino con $?"
[ "$(leer servidor.txt)" = "http://10.1.2.3:5000" ] \
  || fallo "servidor.txt tras instalar con SERVIDOR: $(leer servidor.txt)"
[ "$(leer version.json)" = '{"version": "1.0.0"}' ] || fallo "version.json: $(leer version.json)"
for f in es-ES.bdic es-ES.licencia.txt; do
  [ -f "$instalada/qtwebengine_dictionaries/$f" ] || fallo "no se instalo qtwebengine_dictionaries/$f"
done
[ "$(productos)" -eq 1 ] || fallo "entradas de desinstalacion de KELDOR: $(productos)
$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>&1 | tr -d '\000\r' | head -40)"
[ "$(accesos)" -eq 1 ] || fallo "accesos KELDOR.lnk en el menu Inicio: $(accesos)"
salida="$("$wine" 'C:\Program Files\KELDOR\lanzador.exe' | tr -d '\r')" \
  || fallo "el programa instalado no arranca: $salida"
case "$salida" in
  *"disposicion: empaquetada"*"servidor: http://10.1.2.3:5000"*"ayudante: 7"*"motor: 6"*) ;;
  *) fallo "el programa instalado dice: $salida" ;;
esac
echo "ok: instalacion silenciosa con SERVIDOR, acceso, entrada de desinstalacion, arranca"

# 2. The office edits the address; the upgrade keeps it.
printf '# cambiado por la oficina\r\nhttp://192.168.7.7:5000\r\n' > "$instalada/servidor.txt"
"$wine" msiexec /i "$prefijo/lanzador-1.1.0.msi" /qn || fallo "msiexec /i 1.1.0 termino con $?"
[ "$(leer version.json)" = '{"version": "1.1.0"}' ] || fallo "la actualizacion no puso 1.1.0: $(leer version.json)"
[ "$(leer servidor.txt)" = "# cambiado por la oficina
http://192.168.7.7:5000" ] || fallo "la actualizacion cambio servidor.txt: $(leer servidor.txt)"
[ "$(productos)" -eq 1 ] || fallo "tras actualizar hay $(productos) entradas de KELDOR"
[ "$(accesos)" -eq 1 ] || fallo "tras actualizar hay $(accesos) accesos"
echo "ok: la actualizacion a 1.1.0 conserva el servidor.txt editado"

# 3. Uninstalling leaves only servidor.txt.
"$wine" msiexec /x "$prefijo/lanzador-1.1.0.msi" /qn || fallo "msiexec /x termino con $?"
quedan="$(cd "$instalada" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
[ "$quedan" = "./servidor.txt " ] || fallo "tras desinstalar quedan: $quedan"
[ "$(productos)" -eq 0 ] || fallo "tras desinstalar sigue la entrada de KELDOR"
[ "$(accesos)" -eq 0 ] || fallo "tras desinstalar sigue el acceso"
echo "ok: la desinstalacion deja solo servidor.txt"

# 4. Without SERVIDOR and without a file there, the MSI's default goes in.
rm -f "$instalada/servidor.txt"
"$wine" msiexec /i "$prefijo/lanzador-1.1.0.msi" /qn || fallo "msiexec /i sin SERVIDOR termino con $?"
leer servidor.txt | grep -qx 'http://127.0.0.1:5000' || fallo "servidor.txt por defecto: $(leer servidor.txt)"
echo "ok: sin SERVIDOR se instala la direccion por defecto"
