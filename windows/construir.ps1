# The Windows release on a build machine or a Windows CI runner: configure,
# build, test, install (which deploys Qt into the distribution folder), sign
# the executable when a certificate is given, and check the folder.
#
#   windows\construir.ps1 -Qt C:\Qt\6.8.3\msvc2022_64 -Diccionario carpeta
#                         [-Salida carpeta] [-Pfx certificado.pfx -ClavePfx ...]
#                         [-SinPruebas]
#
# -Diccionario names a folder holding Debian's hunspell-es dictionary as that
# package installs it: es_ES.dic and es_ES.aff (from /usr/share/hunspell) and
# its licence, copyright (from /usr/share/doc/hunspell-es). The build turns it
# into the engine's spelling dictionary beside the executable.
#
# Needs Visual Studio 2022 with the C++ tools (its Ninja and signtool come
# with it), Qt 6.8 LTS for MSVC 2022 64-bit with the WebEngine, WebChannel,
# Positioning, Pdf, HttpServer and WebSockets modules, CMake 3.21 or later,
# and npm for the icon font (npm ci --ignore-scripts, as on Linux). The MSI is
# made from the checked folder by windows/construir_msi.sh (msitools).
param(
    [Parameter(Mandatory = $true)] [string] $Qt,
    [Parameter(Mandatory = $true)] [string] $Diccionario,
    [string] $Salida = "carpeta",
    [string] $Build = "build-windows",
    [string] $Pfx = "",
    [string] $ClavePfx = "",
    [switch] $SinPruebas
)
$ErrorActionPreference = "Stop"
Set-StrictMode -Version Latest
$raiz = Split-Path -Parent $PSScriptRoot

function Paso([string] $nombre, [scriptblock] $orden) {
    Write-Host "== $nombre"
    $global:LASTEXITCODE = 0
    & $orden
    if ($LASTEXITCODE -ne 0) { throw "$nombre termino con $LASTEXITCODE" }
}

# Visual Studio 2022's x64 developer shell, unless this one already is.
if (-not (Get-Command cl.exe -ErrorAction SilentlyContinue)) {
    $vswhere = Join-Path ${env:ProgramFiles(x86)} "Microsoft Visual Studio\Installer\vswhere.exe"
    $vs = & $vswhere -latest -products * -version "[17.0,18.0)" `
        -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath
    if (-not $vs) { throw "Falta Visual Studio 2022 con las herramientas de C++" }
    Import-Module (Join-Path $vs "Common7\Tools\Microsoft.VisualStudio.DevShell.dll")
    Enter-VsDevShell -VsInstallPath $vs -SkipAutomaticLocation -DevCmdArguments "-arch=x64 -host_arch=x64"
}

$diccionario = (Resolve-Path $Diccionario).Path
foreach ($f in "es_ES.dic", "es_ES.aff", "copyright") {
    if (-not (Test-Path (Join-Path $diccionario $f))) { throw "Falta $f en $diccionario (hunspell-es)" }
}

if (-not (Test-Path (Join-Path $raiz "node_modules\@fortawesome\fontawesome-free"))) {
    Paso "npm ci" { Push-Location $raiz; try { npm ci --ignore-scripts --no-audit --no-fund } finally { Pop-Location } }
}
Paso "configurar" {
    cmake -S $raiz -B $Build -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=$Qt" -DBUILD_TESTING=ON `
        "-DLANZADOR_HUNSPELL_ES=$diccionario/es_ES.dic" "-DLANZADOR_HUNSPELL_ES_LICENCIA=$diccionario/copyright"
}
Paso "compilar" { cmake --build $Build --parallel }
if (-not $SinPruebas) {
    Paso "probar" { ctest --test-dir $Build --output-on-failure --timeout 300 }
}
if (Test-Path $Salida) { Remove-Item -Recurse -Force $Salida }
Paso "instalar y desplegar" { cmake --install $Build --prefix $Salida }
if ($Pfx) {
    Paso "firmar lanzador.exe" {
        & (Join-Path $PSScriptRoot "firmar.ps1") -Fichero (Join-Path $Salida "lanzador.exe") -Pfx $Pfx -ClavePfx $ClavePfx
    }
}
Paso "comprobar la carpeta" { cmake "-DCARPETA=$Salida" -P (Join-Path $PSScriptRoot "comprobar_carpeta.cmake") }
Write-Host "Carpeta lista: $Salida"
