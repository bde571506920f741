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
  libbenchmark-dev
  xvfb xauth xdotool openbox x11-utils imagemagick poppler-utils openssl
)

instalar_dependencias() {
  local faltan=()
  local p
  for p in "${PAQUETES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
  done
  if [ "${#faltan[@]}" -gt 0 ]; then
    echo "Instalando: ${faltan[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltan[@]}"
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
