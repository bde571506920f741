#include "util/entorno.h"

#include <QRegularExpression>
#include <QtTest>

namespace lanzador::pruebas {

QString pagina_html(const QString &titulo, const QString &cuerpo, const QString &cabecera)
{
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
    soltar_perfil(m_perfil);
    m_servidor.reset();
    m_almacen.reset();
}

void EntornoVentana::rehacer_perfil()
{
    soltar_perfil(m_perfil);
    m_perfil = perfil_de_prueba();
}

Ajustes EntornoVentana::ajustes() const
{
    return ajustes_de_prueba(m_servidor->base());
}

} // namespace lanzador::pruebas
