# Signs a file (the launcher's executable, then the MSI) with Authenticode
# and an RFC 3161 time stamp, so that the signature stays valid after the
# certificate expires; unsigned installers meet SmartScreen's warning.
#
#   windows\firmar.ps1 -Fichero lanzador.msi -Pfx certificado.pfx -ClavePfx ...
param(
    [Parameter(Mandatory = $true)] [string] $Fichero,
    [Parameter(Mandatory = $true)] [string] $Pfx,
    [string] $ClavePfx = "",
    [string] $SelloDeTiempo = "http://timestamp.digicert.com"
)
$ErrorActionPreference = "Stop"
Set-StrictMode -Version Latest

$orden = Get-Command signtool.exe -ErrorAction SilentlyContinue
if ($orden) {
    $signtool = $orden.Source
} else {
    # Outside a developer shell: the newest x64 signtool of the Windows SDK.
    $hallado = Get-ChildItem "${env:ProgramFiles(x86)}\Windows Kits\10\bin\*\x64\signtool.exe" |
        Sort-Object FullName | Select-Object -Last 1
    if (-not $hallado) { throw "Falta signtool (Windows SDK)" }
    $signtool = $hallado.FullName
}
& $signtool sign /fd SHA256 /f $Pfx /p $ClavePfx /tr $SelloDeTiempo /td SHA256 /d "KELDOR" $Fichero
if ($LASTEXITCODE -ne 0) { throw "signtool sign termino con $LASTEXITCODE" }
& $signtool verify /pa $Fichero
if ($LASTEXITCODE -ne 0) { throw "signtool verify termino con $LASTEXITCODE" }
