#include "arranque/ajustes.h"
#include "arranque/traza.h"
#include "util/paginas.h"
#include "ventana/navegador.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// The trace's lines while one is installed; every other message goes on to
// the handler that was there before.
QStringList g_lineas;
QtMessageHandler g_anterior = nullptr;

void _recoger(QtMsgType tipo, const QMessageLogContext &contexto, const QString &texto)
{
    if (contexto.category && qstrcmp(contexto.category, "lanzador.traza") == 0) {
        g_lineas.append(texto);
        return;
    }
    if (g_anterior)
        g_anterior(tipo, contexto, texto);
}

class Recogida
{
public:
    Recogida()
    {
        g_lineas.clear();
        g_anterior = qInstallMessageHandler(_recoger);
    }
    ~Recogida() { qInstallMessageHandler(g_anterior); }
};

// The step's own line, "<paso>: <ms> ms"; empty when there is none.
QString _linea(const QString &paso)
{
    const QRegularExpression forma(QLatin1Char('^') + QRegularExpression::escape(paso) + QStringLiteral(": \\d+\\.\\d ms$"));
    for (const QString &linea : std::as_const(g_lineas)) {
        if (forma.match(linea).hasMatch())
            return linea;
    }
    return QString();
}

} // namespace

class PruebaTraza : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void apagada_por_defecto();
    void un_paso_por_linea();
    void pasos_de_la_ventana_data();
    void pasos_de_la_ventana();
};

void PruebaTraza::apagada_por_defecto()
{
    QVERIFY(!traza().isInfoEnabled());
    QVERIFY(!traza().isDebugEnabled());
    Recogida recogida;
    {
        PasoTraza paso("uno");
        paso.siguiente("dos");
    }
    _trazar("tres", 1000);
    QCOMPARE(g_lineas, QStringList());
}

void PruebaTraza::un_paso_por_linea()
{
    QLoggingCategory::setFilterRules(QStringLiteral("lanzador.traza=true"));
    Recogida recogida;
    {
        PasoTraza paso("uno");
        paso.siguiente("dos");
        paso.terminar();
        paso.terminar();   // already ended: no second line
        paso.siguiente("tres");
    }
    _trazar("medido aparte", 2500000);
    QCOMPARE(g_lineas.size(), 4);
    QVERIFY(!_linea(QStringLiteral("uno")).isEmpty());
    QVERIFY(!_linea(QStringLiteral("dos")).isEmpty());
    QVERIFY(!_linea(QStringLiteral("tres")).isEmpty());
    QCOMPARE(g_lineas.last(), QStringLiteral("medido aparte: 2.5 ms"));
}

void PruebaTraza::pasos_de_la_ventana_data()
{
    QTest::addColumn<QString>("paso");
    for (const char *paso : {"ventana: titulo e icono", "ventana: perfil",
                             "ventana: puente y guion de arranque", "ventana: pestanas", "ventana: tema",
                             "tema: ficheros svg de cierre", "tema: hoja de estilo",
                             "ventana: barra de menu", "ventana: pestana del dashboard", "pestana: vista", "pestana: pagina",
                             "pestana: canal del puente", "pestana: guion de arranque", "pestana: carga pedida", "ventana: construida",
                             "ventana: primera carga del dashboard, desde el inicio"})
        QTest::newRow(paso) << QString::fromLatin1(paso);
}

// Turned on as support staff would, the window's construction and its first
// load write one line per step.
void PruebaTraza::pasos_de_la_ventana()
{
    QFETCH(QString, paso);
    AlmacenPrivado almacen;
    QVERIFY(almacen.valido());
    ServidorPaginas servidor;
    QVERIFY(servidor.escuchar());
    servidor.servir_html(QStringLiteral("/"), QStringLiteral("<!doctype html><title>Panel</title><p>Panel</p>"));
    QLoggingCategory::setFilterRules(QStringLiteral("lanzador.traza=true"));
    Recogida recogida;
    auto perfil = perfil_de_prueba();
    {
        Navegador navegador(Ajustes(servidor.base(), QStringLiteral("dev"), _storage()), perfil.get());
        QSignalSpy cargas(navegador.pestanas()->dashboard(), &QWebEngineView::loadFinished);
        navegador.show();
        QVERIFY(cargas.wait(20000));
        QVERIFY2(!_linea(paso).isEmpty(), qPrintable(g_lineas.join(QLatin1Char('\n'))));
    }
    soltar_perfil(perfil);
}

QTEST_MAIN(PruebaTraza)
#include "prueba_traza.moc"
