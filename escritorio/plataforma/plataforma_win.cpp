/*
 * Gives the launcher its Windows platform calls by turning Qt arguments into standard and Windows
 * types, handing them to the nucleo functions and turning the answers back into Qt types. Paths go
 * through nativa first, so nucleo receives them as wide strings with backslashes. No state is kept
 * between calls. Where Windows needs nothing, or an argument has no use here, the function does
 * nothing or ignores it.
 */
#include "plataforma/plataforma.h"

#include "plataforma/nombres_politicas.h"
#include "plataforma/nucleo_win.h"

#include <QDir>

// Qt types stop here: the Windows calls themselves live in nucleo_win.cpp.
namespace lanzador::plataforma {

namespace {

std::wstring nativa(const QString &ruta)
{
    return QDir::toNativeSeparators(ruta).toStdWString();
}

} // namespace

bool iniciar_proceso_independiente(const QString &programa, const QString &carpeta_trabajo)
{
    return nucleo::iniciar_proceso_independiente(nativa(programa), nativa(carpeta_trabajo));
}

void aplicar_titlebar_oscuro(quintptr hwnd, bool oscuro)
{
    nucleo::aplicar_titlebar_oscuro(static_cast<std::uintptr_t>(hwnd), oscuro);
}

QString abrir_con_programa_asociado(const QString &ruta)
{
    return QString::fromStdWString(nucleo::abrir_con_programa_asociado(nativa(ruta)));
}

QString mostrar_en_carpeta(const QString &ruta)
{
    return QString::fromStdWString(nucleo::mostrar_en_carpeta(nativa(ruta)));
}

void usar_consola_del_padre()
{
    nucleo::usar_consola_del_padre();
}

// Folder and file are ignored: a local socket in Qt is a named pipe on Windows, found by name and
// not by a path on disk.
QString direccion_local(const QString &, const QString &, const QString &nombre)
{
    return nombre;
}

void ceder_primer_plano()
{
    nucleo::ceder_primer_plano();
}

QString leer_fichero_regular(const QString &ruta, QByteArray *contenido)
{
    // Emptied before the read, so a caller that gets an error text never finds old bytes in it.
    contenido->clear();
    std::string leido;
    const std::wstring error = nucleo::leer_fichero_regular(nativa(ruta), leido);
    if (!error.empty())
        return QString::fromStdWString(error);
    *contenido = QByteArray(leido.data(), static_cast<qsizetype>(leido.size()));
    return QString();
}

bool terminar_proceso(qint64 pid)
{
    // The cast to DWORD keeps only the low 32 bits: without the upper bound, 4294967297 would end
    // process 1.
    if (pid <= 0 || pid > qint64(0xFFFFFFFF))
        return false;
    return nucleo::terminar_proceso(static_cast<DWORD>(pid));
}

void devolver_memoria_libre()
{
}

std::filesystem::path ruta_del_sistema(const QString &ruta)
{
    // Built from wide text, the native form of a path here, so no code page can lose characters.
    return std::filesystem::path(nativa(ruta));
}

ValorPolitica leer_politica(ColmenaPolitica colmena, const QString &nombre)
{
    const HKEY raiz = colmena == ColmenaPolitica::Maquina ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const nucleo::ValorPolitica leido = nucleo::leer_valor_politica(raiz, politicas::CLAVE, nombre.toStdWString());
    ValorPolitica valor;
    // An absent value leaves valor as constructed. The meaning of detalle depends on tipo: the
    // registry type for OtroTipo, the error code for Ilegible.
    switch (leido.tipo) {
    case nucleo::ValorPolitica::Tipo::Ausente:
        break;
    case nucleo::ValorPolitica::Tipo::Texto:
        valor.tipo = ValorPolitica::Tipo::Texto;
        valor.texto = QString::fromStdWString(leido.texto);
        break;
    case nucleo::ValorPolitica::Tipo::Numero:
        valor.tipo = ValorPolitica::Tipo::Numero;
        valor.numero = leido.numero;
        break;
    case nucleo::ValorPolitica::Tipo::OtroTipo:
        valor.tipo = ValorPolitica::Tipo::OtroTipo;
        valor.detalle = leido.tipo_registro;
        break;
    case nucleo::ValorPolitica::Tipo::Ilegible:
        valor.tipo = ValorPolitica::Tipo::Ilegible;
        valor.detalle = static_cast<quint32>(leido.error);
        break;
    }
    return valor;
}

bool sesion_remota()
{
    return nucleo::sesion_remota();
}

void instalar_informe_de_fallo(const QString &carpeta, const QString &)
{
    nucleo::instalar_informe_de_fallo(nativa(carpeta));
}

QString recoger_informe_de_fallo(const QString &carpeta, const QString &)
{
    return QString::fromStdWString(nucleo::recoger_informe_de_fallo(nativa(carpeta)));
}

} // namespace lanzador::plataforma
