#!/bin/sh
# politicas.sh WINE WINESERVER PROGRAM: the Windows core reading the
# launcher's policy key under Wine, in a prefix of its own. PROGRAM first
# reads the key before it exists, then the values that `reg add` writes into
# HKLM and HKCU, as Group Policy would.
set -eu
wine="$1" wineserver="$2" programa="$3"
. "$(dirname "$0")/prefijo.sh"

"$wine" "$programa" vacia || fallo "lectura sin la clave"

clave='SOFTWARE\Policies\NOVARRA\KELDOR'
poner() {
  # poner HIVE NAME TYPE DATA
  "$wine" reg add "$1\\$clave" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 \
    || fallo "reg add $1 $2 $3"
}
largo="http://$(printf '%08000d' 0)"
poner HKLM Servidor REG_SZ 'http://10.0.0.5:5000'
poner HKCU Servidor REG_SZ 'http://usuario.local:5000'
poner HKLM RenderizadoSoftware REG_DWORD 1
poner HKCU RenderizadoSoftware REG_DWORD 4294967295
poner HKLM HerramientasDesarrollo REG_SZ 1
poner HKLM BorrarDatosPermitido REG_BINARY 0100
poner HKCU HerramientasDesarrollo REG_EXPAND_SZ '%WINDIR%\x'
poner HKCU BorrarDatosPermitido REG_MULTI_SZ 'a\0b'
poner HKLM Vacia REG_SZ ''
poner HKLM Larga REG_SZ "$largo"
# What was written, read back by Wine itself, so a failure below is the core's.
"$wine" reg query "HKLM\\$clave" /v Servidor 2>/dev/null | grep -q 'http://10.0.0.5:5000' \
  || fallo "reg query no devuelve lo escrito"

"$wine" "$programa" valores "${#largo}"
