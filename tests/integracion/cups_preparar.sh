#!/bin/sh
# Starts a private CUPS scheduler for the printing tests and adds the PDF
# printer "PDF", whose output lands in <carpeta>/salida.
# The scheduler listens on its own unix socket only (no TCP port), so it can
# run beside a scheduler of the machine and beside one in another root.
# Usage: cups_preparar.sh <carpeta> <instancia>
# <instancia> names this build's cups-pdf settings file in /etc/cups, which
# every build on the machine shares.
set -eu

CARPETA="$1"
INSTANCIA="$2"
CONF_PDF="/etc/cups/cups-pdf-$INSTANCIA.conf"

for programa in cupsd lpadmin lpstat; do
  command -v "$programa" >/dev/null 2>&1 || PATH="$PATH:/usr/sbin"
  command -v "$programa" >/dev/null 2>&1 || { echo "falta $programa (paquete cups)" >&2; exit 1; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "falta printer-driver-cups-pdf" >&2; exit 1; }

# A scheduler left by an earlier run is ours only if its pid file says so.
if [ -f "$CARPETA/cupsd.pid" ]; then
  anterior="$(cat "$CARPETA/cupsd.pid")"
  if [ -n "$anterior" ] && kill -0 "$anterior" 2>/dev/null; then
    kill "$anterior" 2>/dev/null || true
    i=0
    while kill -0 "$anterior" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  fi
  rm -f "$CARPETA/cupsd.pid"
fi

rm -rf "$CARPETA"
mkdir -p "$CARPETA/etc/ppd" "$CARPETA/etc/ssl" "$CARPETA/spool/tmp" "$CARPETA/cache" \
         "$CARPETA/estado" "$CARPETA/log" "$CARPETA/salida" "$CARPETA/spool-pdf"
chmod 0755 "$CARPETA" "$CARPETA/salida"
chmod 0710 "$CARPETA/spool"
chmod 1777 "$CARPETA/spool/tmp"
SOCKET="$CARPETA/cups.sock"

cat > "$CARPETA/etc/cupsd.conf" <<CONF
Listen $SOCKET
Browsing No
WebInterface No
DefaultAuthType None
LogLevel warn
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF

cat > "$CARPETA/etc/cups-files.conf" <<CONF
ServerRoot $CARPETA/etc
RequestRoot $CARPETA/spool
TempDir $CARPETA/spool/tmp
CacheDir $CARPETA/cache
StateDir $CARPETA/estado
ErrorLog $CARPETA/log/error_log
AccessLog $CARPETA/log/access_log
PageLog $CARPETA/log/page_log
SystemGroup root
CONF

# cups-pdf reads /etc/cups/cups-pdf-<instance>.conf for a device URI
# cups-pdf:/<instance>; it sends its files to Out.
cat > "$CONF_PDF" <<CONF
Out $CARPETA/salida
Spool $CARPETA/spool-pdf
AnonDirName $CARPETA/salida
Grp root
UserUMask 0022
AnonUMask 0022
LogType 0
CONF

# Detached from CTest's pipes, so the setup step ends while the scheduler runs.
if command -v setsid >/dev/null 2>&1; then desligar=setsid; else desligar=; fi
$desligar cupsd -f -c "$CARPETA/etc/cupsd.conf" -s "$CARPETA/etc/cups-files.conf" \
  </dev/null >"$CARPETA/log/cupsd.out" 2>&1 &
echo $! > "$CARPETA/cupsd.pid"

export CUPS_SERVER="$SOCKET"
i=0
# lpstat -r answers 0 on some CUPS versions while the scheduler is still
# coming up, so the socket must be there as well before anything is asked.
until [ -S "$SOCKET" ] && lpstat -r >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$(cat "$CARPETA/cupsd.pid")" 2>/dev/null; then
    echo "el planificador no arranca:" >&2
    cat "$CARPETA/log/cupsd.out" "$CARPETA/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done

PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
anadir_impresora() {
  lpadmin -p PDF -v "cups-pdf:/$INSTANCIA" -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd -E 2>/dev/null \
    || lpadmin -p PDF -v "cups-pdf:/$INSTANCIA" -P "$PPD" -E
}
# A scheduler that has just bound its socket may still refuse the first
# administrative request; a few more tries cover that start.
i=0
until anadir_impresora; do
  i=$((i + 1))
  [ $i -lt 50 ] || exit 1
  sleep 0.1
done
lpadmin -d PDF
lpstat -p PDF
