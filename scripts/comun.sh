# Shared by the project's scripts: installs what is missing and builds.
# shellcheck shell=bash
set -euo pipefail

RAIZ="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LANZADOR_BUILD:-$RAIZ/build}"

PAQUETES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-pdf-dev qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qt6-translations-l10n
  libqt6opengl6-dev
  libx11-dev libxcb1-dev
  libbenchmark-dev vmtouch
  xvfb xauth xdotool openbox x11-utils imagemagick poppler-utils openssl
  nodejs npm
  g++-mingw-w64-x86-64 wine64 msitools wixl
  qt6-l10n-tools
  cups printer-driver-cups-pdf
  hunspell-es
)
# Only on the host: what makes and enters the Debian 13 root (scripts/qt68).
PAQUETES_ANFITRION=(debootstrap iproute2 util-linux)
# Only for scripts/bench: the browser its figures are measured against.
PAQUETES_BENCH=(chromium)

# Arguments: packages wanted beyond those.
instalar_dependencias() {
  local faltan=()
  local p
  for p in "${PAQUETES[@]}" "${PAQUETES_ANFITRION[@]}" "$@"; do
    # A Node.js build from elsewhere carries its own npm, and Debian's npm
    # package conflicts with it: the command is what counts.
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
  done
  if [ "${#faltan[@]}" -gt 0 ]; then
    echo "Instalando: ${faltan[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltan[@]}"
  fi
  instalar_npm
}

# The icon font package, at the version of package-lock.json. Its install
# script is never run: the build only reads its files.
instalar_npm() {
  local marca="$RAIZ/node_modules/.package-lock.json"
  if [ ! -f "$marca" ] || [ "$RAIZ/package-lock.json" -nt "$marca" ]; then
    (cd "$RAIZ" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
}

construir() {
  local tipo="${1:-RelWithDebInfo}"
  shift || true
  cmake -S "$RAIZ" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$tipo" "$@" >/dev/null
  cmake --build "$BUILD" --parallel "$(nproc)"
}

# The engine refuses its sandbox as root; only scripts ever turn it off.
preparar_motor() {
  if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
  fi
}

# Starts the demo server that this build made ($BUILD/ejecutable/KELDOR.exe),
# unless something already listens on its port, and waits until it listens.
# Each build keeps its own demo: a KELDOR.exe of another build (the Qt 6.8
# one of the Debian 13 root) would not even load here. Like the real server,
# it goes on running after the launcher ends.
arrancar_demo() {
  local carpeta="$BUILD/ejecutable"
  local demo="$carpeta/KELDOR.exe"
  local puerto=5000
  if [ -f "$carpeta/puerto.txt" ]; then
    puerto="$(tr -d '[:space:]' <"$carpeta/puerto.txt")"
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null; then
    echo "Ya escucha un servidor en 127.0.0.1:$puerto: el lanzador usa ese."
    return 0
  fi
  if [ ! -x "$demo" ]; then
    echo "Falta la demo de esta construccion: $demo" >&2
    return 1
  fi
  local registro="$carpeta/KELDOR.log"
  : >"$registro"
  # A session of its own, as the launcher starts the server: closing the
  # terminal or the launcher does not end it.
  (cd "$carpeta" && exec setsid "$demo" >"$registro" 2>&1 </dev/null) &
  local pid=$!
  local i
  for ((i = 0; i < 200; i++)); do
    if grep -q "escuchando en" "$registro"; then
      echo "Demo arrancada: $demo en 127.0.0.1:$puerto (pid $pid)"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "La demo no ha arrancado ($demo):" >&2
  cat "$registro" >&2
  return 1
}
