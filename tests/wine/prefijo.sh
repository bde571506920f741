# Sourced by the Wine tests: a Wine prefix of the test's own, made fresh and
# removed on the way out, so runs never share state. Needs $wine and
# $wineserver; leaves the prefix in $WINEPREFIX.
prefijo="$(mktemp -d "${TMPDIR:-/tmp}/lanzador-wine.XXXXXX")"
export WINEPREFIX="$prefijo" WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the fresh prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
terminar() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefijo"
}
trap terminar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Making the prefix talks on stderr; only the test's own lines matter.
"$wine" wineboot >/dev/null 2>&1 || true

fallo() {
  echo "FALLO: $*" >&2
  exit 1
}
