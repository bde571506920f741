#!/bin/sh
# Stops the private CUPS scheduler of the printing tests (by the pid that
# cups_preparar.sh wrote) and drops the cups-pdf settings it added.
# Usage: cups_retirar.sh <carpeta> <instancia>
set -u
CARPETA="$1"
INSTANCIA="$2"
if [ -f "$CARPETA/cupsd.pid" ]; then
  pid="$(cat "$CARPETA/cupsd.pid")"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  fi
  rm -f "$CARPETA/cupsd.pid"
fi
rm -f "/etc/cups/cups-pdf-$INSTANCIA.conf"
exit 0
