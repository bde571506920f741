/*
 * Builds and takes down what a window test runs on. The profile goes before the storage folder
 * wherever both are replaced or removed, so order matters in each method here. preparar must have
 * succeeded before ajustes or the accessors that dereference the server and the folder are used.
 */
#include "util/entorno.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace lanzador::pruebas {

QString pagina_html(const QString &titulo, const QString &cuerpo, const QString &cabecera)
{
    // A single arg() call fills all three places at once, so a "%1" inside the page's own text
    // stays as it is.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>%2</head>"
                          "<body>%3</body></html>")
        .arg(titulo, cabecera, cuerpo);
}

bool EntornoVentana::preparar()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Release of profile requested")));
    m_almacen = std::make_unique<AlmacenPrivado>();
    m_servidor = std::make_unique<ServidorPaginas>();
    if (!m_almacen->valido() || !m_servidor->escuchar())
        return false;
    m_servidor->servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Panel")));
    m_perfil = perfil_de_prueba();
    return true;
}

void EntornoVentana::retirar()
{
    // Qualified because the member of the same name hides the free function.
    pruebas::soltar_perfil(m_perfil);
    if (m_temporal) {
        // TMPDIR exists from before main() (see paginas.cpp): put back, never
        // unset.
        qputenv("TMPDIR", m_tmpdir_anterior);
        m_temporal.reset();
    }
    m_servidor.reset();
    m_almacen.reset();
}

void EntornoVentana::rehacer_perfil()
{
    pruebas::soltar_perfil(m_perfil);
    m_perfil = perfil_de_prueba();
}

void EntornoVentana::soltar_perfil()
{
    pruebas::soltar_perfil(m_perfil);
}

void EntornoVentana::almacen_nuevo()
{
    pruebas::soltar_perfil(m_perfil);
    m_almacen.reset();
    m_almacen = std::make_unique<AlmacenPrivado>();
}

bool EntornoVentana::desviar_temporal()
{
    // A second call keeps the first folder, so the diverted TMPDIR is never saved as the one to
    // restore.
    if (!m_temporal) {
        m_temporal = std::make_unique<QTemporaryDir>();
        m_tmpdir_anterior = qgetenv("TMPDIR");
    }
    if (!m_temporal->isValid())
        return false;
    qputenv("TMPDIR", QFile::encodeName(m_temporal->path()));
    return true;
}

Ajustes EntornoVentana::ajustes() const
{
    return ajustes_de_prueba(m_servidor->base());
}

} // namespace lanzador::pruebas
