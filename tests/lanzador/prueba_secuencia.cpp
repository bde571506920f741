// The start-up as a user meets it, watched from outside on the X display:
// the splash during the server wait, then the main window.
#include "util/lanzador_proceso.h"
#include "util/paginas.h"
#include "util/ventanas_x11.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace lanzador::pruebas;

const QRgb FONDO = qRgb(0x1e, 0x1e, 0x1e);

VentanaX splash_visible(const ProcesoLanzador &l)
{
    for (const VentanaX &v : l.ventanas_visibles())
        if (v.es_splash())
            return v;
    return {};
}

int posicion(const QList<RegistroMapas::Suceso> &sucesos, quint32 id, bool mapeada)
{
    for (int i = 0; i < sucesos.size(); ++i)
        if (sucesos.at(i).id == id && sucesos.at(i).mapeada == mapeada)
            return i;
    return -1;
}

} // namespace

class PruebaSecuencia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "hace falta una pantalla X (xvfb-run)");
    }

    void splash_durante_la_espera_y_ventana_despues()
    {
        RegistroMapas registro;
        // 127.0.0.2 is loopback but not a local address for the launcher, so
        // it only waits; the server says 503 until the test lets it answer.
        ServidorPaginas servidor;
        QVERIFY(servidor.escuchar(QHostAddress("127.0.0.2")));
        RespuestaHttp ocupado;
        ocupado.estado = 503;
        servidor.servir("/", ocupado);
        const QString direccion = QStringLiteral("http://127.0.0.2:%1").arg(servidor.puerto());

        QTemporaryDir tmp;
        const Arbol arbol = montar_arbol(tmp.path(), false);
        escribir_fichero(arbol.distribucion + "/servidor.txt", direccion.toUtf8() + "\n");
        escribir_fichero(arbol.distribucion + "/version.json", R"({"version": "4.5.6"})");
        ProcesoLanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");

        QTRY_VERIFY_WITH_TIMEOUT(servidor.veces_pedida("/") >= 1, 30000);
        // By the first probe the splash was already on the screen.
        const QList<RegistroMapas::Suceso> al_primer_sondeo = registro.sucesos();
        VentanaX splash;
        QTRY_VERIFY_WITH_TIMEOUT((splash = splash_visible(l)).id != 0, 10000);
        QVERIFY(posicion(al_primer_sondeo, splash.id, true) >= 0);

        // It stays up, painted and turning, while the wait goes on, and it
        // is the only window.
        QTRY_VERIFY_WITH_TIMEOUT(servidor.veces_pedida("/") >= 3, 30000);
        QCOMPARE(l.ventanas_visibles().size(), 1);
        QImage antes;
        QTRY_VERIFY_WITH_TIMEOUT((antes = captura_ventana(splash.id)).pixel(5, 5) == FONDO, 5000);
        QCOMPARE(antes.size(), QSize(480, 300));
        QVERIFY(antes.pixel(240, 94) != FONDO);   // the logo
        const QRect spinner(221, 225, 38, 38);
        QTRY_VERIFY_WITH_TIMEOUT(captura_ventana(splash.id).copy(spinner) != antes.copy(spinner), 5000);

        RespuestaHttp panel;
        panel.cuerpo = "<html><head><title>Panel</title></head><body>ok</body></html>";
        servidor.servir("/", panel);
        const VentanaX ventana = l.esperar_ventana();
        QVERIFY2(ventana.id != 0, l.salida.constData());
        QTRY_VERIFY_WITH_TIMEOUT(splash_visible(l).id == 0, 10000);

        // The main window came up before the splash went away.
        const QList<RegistroMapas::Suceso> sucesos = registro.sucesos();
        const int splash_sale = posicion(sucesos, splash.id, false);
        const int ventana_entra = posicion(sucesos, ventana.id, true);
        QVERIFY(ventana_entra >= 0);
        QVERIFY(splash_sale >= 0);
        QVERIFY2(ventana_entra < splash_sale, qPrintable(QString("%1 %2").arg(ventana_entra).arg(splash_sale)));

        QCOMPARE(l.salida, ("[lanzador] Servidor: " + direccion + "   Version: 4.5.6\n"
                            "[lanzador] Cache purgada (epoch 1)\n").toUtf8());
        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaSecuencia)
#include "prueba_secuencia.moc"
