#!/bin/sh
# construir_msi.sh CARPETA VERSION SALIDA.msi: the MSI of a staged
# distribution folder (what `cmake --install` leaves on Windows), made with
# msitools (wixl, wixl-heat, msibuild). The folder is checked first.
#
#   msiexec /i SALIDA.msi /qn SERVIDOR="http://192.168.1.10:5000"
#
# installs for every user into Program Files\KELDOR, with a Start-menu
# shortcut "KELDOR" and an entry in the list of installed programs, and
# writes the address into servidor.txt. A later version replaces an earlier
# one and keeps the servidor.txt that is there; uninstalling leaves only
# servidor.txt. VERSION is the MSI's version (three numbers), which must grow
# from one release to the next for the upgrade to happen.
set -eu
carpeta="$1" version="$2" salida="$3"
aqui="$(cd "$(dirname "$0")" && pwd)"

case "$version" in
  *[!0-9.]* | "" | .* | *. | *..*) echo "Version no valida para un MSI: $version" >&2; exit 2 ;;
esac
cmake -DCARPETA="$carpeta" -P "$aqui/comprobar_carpeta.cmake"

trabajo="$(mktemp -d "${TMPDIR:-/tmp}/lanzador-msi.XXXXXX")"
trap 'rm -rf "$trabajo"' EXIT
carpeta="$(cd "$carpeta" && pwd)"

# The default address, unless the staged folder brings its own file.
if [ -f "$carpeta/servidor.txt" ]; then
  cp "$carpeta/servidor.txt" "$trabajo/servidor.txt"
else
  printf '# Direccion del servidor KELDOR: la primera linea que no es un comentario.\r\nhttp://127.0.0.1:5000\r\n' \
    > "$trabajo/servidor.txt"
fi

# wixl takes sources relative to the folder it runs in.
ln -s "$carpeta" "$trabajo/carpeta"
cd "$trabajo"

# Every file but the two that lanzador.wxs lists itself. Component GUIDs come
# from the paths, so each file keeps its component from version to version.
(cd carpeta/ && find . -type f) | sed 's|^\./|carpeta/|' | LC_ALL=C sort \
  | grep -v -x -e carpeta/lanzador.exe -e carpeta/servidor.txt \
  | wixl-heat -p carpeta/ --component-group Carpeta --var var.Carpeta \
              --directory-ref INSTALLDIR --win64 > carpeta.wxs

# wixl warns about each attribute it does not know; those that matter are
# put right below.
wixl -a x64 -D Version="$version" -D Carpeta=carpeta -D Servidor=servidor.txt -D Win64=yes \
     -o lanzador.msi "$aqui/lanzador.wxs" carpeta.wxs 2> wixl.log \
  || { cat wixl.log >&2; exit 1; }

# What wixl leaves out:
# - servidor.txt's component: 64-bit (256), never overwritten (128) and kept
#   on uninstall (16);
# - the action that writes SERVIDOR into servidor.txt: an executable in a
#   folder (34), deferred (1024), run by the installer's service rather than
#   the user (2048), after the files are in place; its command line is
#   formatted when the install script is made, so both properties are read
#   there. cmd's echo writes the address and a CR LF;
# - the refusal of an address that cmd would not echo as given (& | < > ^ run
#   or redirect commands, % expands variables): the install stops with an
#   error (19) before anything is written, instead of writing another text;
# - SERVIDOR among the properties that a per-machine install passes on.
msibuild lanzador.msi \
  -q "UPDATE Component SET Attributes = 400 WHERE Component = 'Servidor'" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('EscribirServidor', 3106, 'INSTALLDIR', '\"[System64Folder]cmd.exe\" /d /c >\"[INSTALLDIR]servidor.txt\" echo [SERVIDOR]')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('EscribirServidor', 'SERVIDOR AND NOT REMOVE', 4001)" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('ServidorNoValido', 19, '', 'La direccion SERVIDOR no puede contener ninguno de estos caracteres: & | < > ^ %')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('ServidorNoValido', 'NOT REMOVE AND (SERVIDOR >< \"&\" OR SERVIDOR >< \"|\" OR SERVIDOR >< \"<\" OR SERVIDOR >< \">\" OR SERVIDOR >< \"^\" OR SERVIDOR >< \"%\")', 1)" \
  -q "UPDATE Property SET Value = 'SERVIDOR;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE Property = 'SecureCustomProperties'"

# Check that the tables now say so, and that the action still follows InstallFiles.
msiinfo export lanzador.msi Component | tr -d "\r" | grep -q "^Servidor	.*	400		servidor.txt$" \
  || { echo "servidor.txt no quedo con los atributos 400" >&2; exit 1; }
msiinfo export lanzador.msi InstallExecuteSequence | tr -d "\r" | grep -q "^InstallFiles		4000$" \
  || { echo "InstallFiles no esta en 4000: revisa la secuencia de EscribirServidor" >&2; exit 1; }

cd - >/dev/null
mv "$trabajo/lanzador.msi" "$salida"
echo "MSI: $salida (version $version)"
