// The notices of the downloads the profile accepts without a question.
#include "util/entorno.h"
#include "util/teclas.h"
#include "ventana/avisos.h"
#include "ventana/descargas.h"
#include "ventana/navegador.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

class PruebaDescargas : public PruebaConHojas
{
    Q_OBJECT

private slots:
    void aviso_de_descarga()
    {
        entorno_.almacen().desviar_home();
        entorno_.rehacer_perfil();
        RespuestaHttp fichero;
        fichero.tipo = "text/plain";
        fichero.cuerpo = "uno;dos\n";
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"informe.txt\"");
        entorno_.servidor().servir("/informe.txt", fichero);
        Navegador &n = abrir(0);
        QStringList abiertas;
        n.avisos_descarga()->fijar_abrir_carpeta([&](const QString &c) {
            abiertas << c;
            return QString();
        });
        Aviso *aviso = n.avisos_descarga()->aviso();
        QVERIFY(!aviso->isVisible());

        evaluar_js_sincrono(vista_en(n, 0)->page(), "location.href = '/informe.txt'; true");
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isVisible(), 20000);
        QCOMPARE(aviso->texto()->text(), QStringLiteral("Descarga completada: informe.txt"));
        QCOMPARE(aviso->boton()->text(), QStringLiteral("Abrir carpeta"));
        QVERIFY(aviso->boton_cerrar());
        QCOMPARE(aviso->boton_cerrar()->text(), QStringLiteral("Cerrar"));
        QVERIFY(n.rect().contains(aviso->geometry()));
        QVERIFY(aviso->geometry().bottom() > n.height() / 2);

        QTest::mouseClick(aviso->boton(), Qt::LeftButton);
        const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QCOMPARE(abiertas.size(), 1);
        QCOMPARE(QDir::cleanPath(abiertas.first()), QDir::cleanPath(carpeta));
        QVERIFY(QFile::exists(QDir(carpeta).filePath("informe.txt")));
        QVERIFY(!aviso->isVisible());
    }

    void aviso_de_descarga_fallida()
    {
        entorno_.almacen().desviar_home();
        entorno_.rehacer_perfil();
        RespuestaHttp fichero;
        fichero.tipo = "application/octet-stream";
        fichero.cuerpo = QByteArray(4096, 'x');
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"grande.bin\"");
        entorno_.servidor().servir("/grande.bin", fichero);
        Navegador &n = abrir(0);
        // A download folder that cannot be made: a file stands in its way.
        const QString estorbo = entorno_.almacen().ruta() + "/estorbo";
        QFile f(estorbo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        n.perfil()->setDownloadPath(estorbo + "/descargas");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Creating download path failed"));
        Aviso *aviso = n.avisos_descarga()->aviso();
        int abiertas = 0;
        n.avisos_descarga()->fijar_abrir_carpeta([&](const QString &) {
            ++abiertas;
            return QString();
        });
        evaluar_js_sincrono(vista_en(n, 0)->page(),
                            "location.href = '/grande.bin'; true");
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isVisible(), 20000);
        QCOMPARE(aviso->texto()->text(), QStringLiteral("No se ha podido descargar grande.bin."));
        QVERIFY(!aviso->boton()->isVisible());
        QTest::mouseClick(aviso->boton_cerrar(), Qt::LeftButton);
        QVERIFY(!aviso->isVisible());
        QCOMPARE(abiertas, 0);
    }
};

QTEST_MAIN(PruebaDescargas)
#include "prueba_descargas.moc"
