/*
 * Runs the demo as a separate process and drives its pages by script in a launcher window. The
 * demo is asked for port 0, so init learns the address from the first line it prints and hands it
 * to the test through m_direccion. The test follows one signed file from both ends: on disk, in
 * the redirected temporary folder, and in what the page says it received. Each step waits for the
 * title or element that the next one needs, because loading and signing run on their own time.
 */
#include "util/entorno.h"
#include "util/firmador.h"
#include "util/paginas.h"
#include "ventana/navegador.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWebEngineView>
#include <QWebEngineProfile>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

// The demo's invoice signed as a user does it: log in on the dashboard,
// open the invoice, press the two buttons; the stand-in PDF program signs
// in between.
class PruebaFactura : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firmar_la_factura();

private:
    // Its server stands unused: the demo is the server here.
    EntornoVentana m_entorno;
    QProcess m_demo;
    QString m_direccion;   // the demo's, as it announced it
};

void PruebaFactura::init()
{
    QVERIFY(m_entorno.preparar());
    QVERIFY(m_entorno.desviar_temporal());

    m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_demo.start(QStringLiteral(LANZADOR_DEMO), {QStringLiteral("--puerto"), QStringLiteral("0")});
    QVERIFY(m_demo.waitForStarted());
    // readLine would return whatever has arrived so far, so the test waits for a complete line
    // before it reads the address.
    QTRY_VERIFY_WITH_TIMEOUT(m_demo.canReadLine(), 20000);
    const QString linea = QString::fromUtf8(m_demo.readLine()).trimmed();
    // The address has to end the line: the trailing $ matches because trimmed() has already
    // removed the newline.
    const QRegularExpressionMatch url = QRegularExpression(QStringLiteral("(http://\\S+)$")).match(linea);
    QVERIFY2(url.hasMatch(), qPrintable(linea));
    m_direccion = url.captured(1);
}

void PruebaFactura::cleanup()
{
    m_entorno.soltar_perfil();
    m_demo.terminate();
    // The end of the process is awaited, for up to ten seconds, before the environment is taken
    // down.
    m_demo.waitForFinished(10000);
    m_entorno.retirar();
}

void PruebaFactura::firmar_la_factura()
{
    // Created before the window and so destroyed after it: the signer stays in place for as long
    // as the page can ask for a signature.
    FirmadorEnPath firmador;
    QVERIFY(firmador.valido());
    Navegador navegador(ajustes_de_prueba(m_direccion), m_entorno.perfil());
    auto *dashboard = navegador.pestanas()->dashboard();
    QWebEnginePage *pagina = dashboard->page();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Acceso - KELDOR"), 20000);
    // The title comes with the head; the elements may still be on their way.
    QVERIFY(esperar_js(pagina, QStringLiteral("document.getElementById('entrar') !== null")));

    evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('usuario').value = 'ana';"
                                               " document.getElementById('clave').value = 'x';"
                                               " document.getElementById('entrar').click(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel - KELDOR"), 20000);
    QVERIFY(esperar_js(pagina, QStringLiteral("document.getElementById('ir-factura') !== null")));
    evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('ir-factura').click(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Factura F-2026-0042 - KELDOR"), 20000);
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
    QVERIFY(esperar_js(pagina, QStringLiteral("document.readyState === 'complete'")));

    evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('firmar').click(); true"));
    QVERIFY(esperar_js(pagina, QStringLiteral("!document.getElementById('recoger').disabled")));
    const QString ruta = QDir(m_entorno.temporal()).filePath(QStringLiteral("talvora_firma_Factura F-2026-0042.pdf"));
    // The whole list is compared, so a second signing or another path would fail the test too.
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados(), QStringList{ruta}, 20000);
    QFile firmado(ruta);
    QVERIFY(firmado.open(QIODevice::ReadOnly));
    const QByteArray bytes = firmado.readAll();
    QVERIFY(bytes.startsWith("%PDF-1.4"));
    // The original start and the signature at the end together show that the signature was added
    // to the PDF and did not replace it.
    QVERIFY(bytes.endsWith(FirmadorEnPath::firma()));

    evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('recoger').click(); true"));
    QVERIFY(esperar_js(pagina, QStringLiteral("document.getElementById('estado').className === 'ok'")));
    // Dataset values are strings, so the size is compared as text. Equal sizes mean the page got
    // as many bytes as the disk holds.
    QCOMPARE(evaluar_js_sincrono(pagina, QStringLiteral("document.body.dataset.firmada")).toString(),
             QString::number(bytes.size()));
    QVERIFY(evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('estado').textContent")).toString()
                .startsWith(QLatin1String("Factura firmada recibida")));

    // The user deletes the file before telling the page: the page shows the
    // bridge's refusal as it came.
    QVERIFY(QFile::remove(ruta));
    // The class still reads 'ok' from the first click, so the wait for 'error' cannot be met by
    // the earlier answer.
    evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('recoger').click(); true"));
    QVERIFY(esperar_js(pagina, QStringLiteral("document.getElementById('estado').className === 'error'")));
    QVERIFY(evaluar_js_sincrono(pagina, QStringLiteral("document.getElementById('estado').textContent")).toString()
                .startsWith(QLatin1String("ERROR:")));
}

QTEST_MAIN(PruebaFactura)
#include "prueba_factura.moc"
