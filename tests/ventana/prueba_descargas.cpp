// The downloads the window accepts, as rows over the bottom of the window:
// real files from loopback servers into real folders.
#include "util/disco_lleno.h"
#include "util/entorno.h"
#include "util/servidores_prueba.h"
#include "util/teclas.h"
#include "ventana/avisos.h"
#include "ventana/descargas.h"
#include "ventana/navegador.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// The bottom of the window with the list over it, for a person to look at.
void capturar(Navegador &n, const QString &nombre)
{
    // The list's rectangle grows by 40 pixels to the left, right and top and by 12 below, then `&`
    // clips it to the window, so the grab has no area outside it.
    const QRect zona = n.avisos_descarga()->geometry().adjusted(-40, -40, 40, 12) & n.rect();
    // Sections 0 to 1 keep major and minor only, so "6.5.2" becomes "6.5" and captures taken with
    // different Qt minors get different file names.
    const QString version = QStringLiteral(QT_VERSION_STR).section(QLatin1Char('.'), 0, 1);
    // A failed QVERIFY here marks the running test as failed but returns only from this helper;
    // the caller goes on with its next line.
    QVERIFY(n.grab(zona).save(carpeta_capturas() + QStringLiteral("/descargas_%1_qt%2.png").arg(nombre, version)));
}

// An answer for ServidorLento: a file to save under `nombre`, of `largo`
// bytes when that is known.
QByteArray cabeza_de_fichero(const QByteArray &nombre, qint64 largo)
{
    // The attachment disposition makes the engine download the answer instead of showing it, and
    // its file name is the one the rows are later looked up by. `nombre` goes between quotes
    // unescaped, so it must hold no quote itself.
    QByteArray cabeza = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Disposition: attachment; filename=\"" + nombre + "\"\r\n";
    // A negative `largo` leaves the header out, so the engine learns no total and the end of the
    // body is the end of the connection. Zero would still be announced as a length.
    if (largo >= 0)
        cabeza += "Content-Length: " + QByteArray::number(largo) + "\r\n";
    return cabeza + "Connection: close\r\n\r\n";
}

// Hidden files count too, so a partial file left under a dotted name would show up. A folder that
// does not exist also gives an empty list.
QStringList nombres_en(const QString &carpeta)
{
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// `_data` where there is one. The helpers stay outside the slots section so that they are not run
// as tests.
class PruebaDescargas : public PruebaConHojas
{
    Q_OBJECT

    // The server's dashboard asks for `url`: a download of the server's
    // origin, whatever server gives the file.
    void pedir(Navegador &n, const QUrl &url)
    {
        // The trailing `true` gives the script a plain result to hand back. The address is pasted
        // between single quotes, so it must not contain one. As the answer is an attachment, the
        // page stays loaded and can ask for another file afterwards.
        evaluar_js_sincrono(vista_en(n, 0)->page(),
                            QStringLiteral("location.href = '%1'; true").arg(url.toString()));
    }

    // Gives null while no row has that name, which lets a test poll it until the row appears. The
    // name compared is that of the path on disk, so a download saved under another name is not
    // found by the name the server gave.
    FilaDescarga *fila_de(Navegador &n, const QString &nombre)
    {
        for (FilaDescarga *fila : n.avisos_descarga()->filas())
            if (QFileInfo(fila->ruta()).fileName() == nombre)
                return fila;
        return nullptr;
    }

private slots:
    void tamano_legible_data()
    {
        // The column types must match those in QFETCH exactly, hence the `qint64(...)` around
        // plain numbers in the rows.
        QTest::addColumn<qint64>("recibidos");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("texto");
        // A total of -1 and a total of 0 both count as unknown: only the received part is written,
        // without " de ".
        QTest::newRow("nada, total desconocido") << qint64(0) << qint64(-1) << "0 bytes";
        QTest::newRow("bytes sueltos") << qint64(1023) << qint64(0) << "1023 bytes";
        QTest::newRow("un KB justo") << qint64(1024) << qint64(-1) << "1,0 KB";
        // 3355443 / 1048576 is 3.1999998, which rounds to "3,2"; 10485760 is exactly 10 MB and
        // still keeps its decimal. Plain bytes have none.
        QTest::newRow("coma decimal") << qint64(3355443) << qint64(10485760) << "3,2 MB de 10,0 MB";
        // The unit has to be chosen with rounding in mind: 1048575 / 1024 is 1023.999, which would
        // otherwise read "1024,0 KB".
        QTest::newRow("casi 1 MB pasa a MB") << qint64(1048575) << qint64(-1) << "1,0 MB";
        // The cast on the first factor makes the whole product 64 bits wide; 5 * 1024 * 1024 *
        // 1024 is 5368709120, too big for an int.
        QTest::newRow("GB sin separador de miles")
            << qint64(5) * 1024 * 1024 * 1024 << qint64(1000) * 1024 * 1024 * 1024 << "5,0 GB de 1000,0 GB";
        // TB is the last unit, so 5000 TB is not turned into a larger one. The row also shows that
        // each side picks its own unit: bytes on the left, TB on the right.
        QTest::newRow("mas alla de TB") << qint64(3) << qint64(5000) * 1024 * 1024 * 1024 * 1024
                                        << "3 bytes de 5000,0 TB";
    }
    void tamano_legible()
    {
        QFETCH(qint64, recibidos);
        QFETCH(qint64, total);
        QFETCH(QString, texto);
        QCOMPARE(_progreso_descarga(recibidos, total), texto);
    }

    void es_ejecutable_data()
    {
        // The rows pin down that only the type after the last dot decides, whatever its case, once
        // dots and blanks at the end are dropped.
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("ejecutable");
        QTest::newRow("documento") << "factura.pdf" << false;
        QTest::newRow("hoja") << "cuentas.xlsx" << false;
        QTest::newRow("sin tipo") << "LEEME" << false;
        QTest::newRow("nombre que acaba en exe sin punto") << "informe_exe" << false;
        QTest::newRow("programa") << "setup.exe" << true;
        QTest::newRow("mayusculas") << "INSTALAR.MSI" << true;
        QTest::newRow("doble tipo") << "factura.pdf.exe" << true;
        // The counterpart of the row above: "exe" in the middle does not count, because the system
        // opens the file by its last type, "pdf".
        QTest::newRow("programa con tipo de documento detras") << "factura.exe.pdf" << false;
        QTest::newRow("punto final que Windows quita") << "factura.pdf.exe." << true;
        // Dots and blanks alternate here, so dropping first all the dots and then all the blanks
        // would not be enough; both must go in one pass to reach "bat".
        QTest::newRow("blancos y puntos finales") << "factura.bat . . " << true;
        // Nothing stands before the dot, so a check that asks for a base name, or takes the
        // leading dot for a hidden file, would miss this one.
        QTest::newRow("solo el tipo") << ".ps1" << true;
        QTest::newRow("guion js") << "datos.JS" << true;
        // The type is compared whole: "json" begins with "js" but is not that type.
        QTest::newRow("json no es js") << "datos.json" << false;
        QTest::newRow("acceso directo") << "Banco.lnk" << true;
        QTest::newRow("direccion de internet") << "portal.url" << true;
        QTest::newRow("lanzador de Linux") << "programa.desktop" << true;
        QTest::newRow("guion de shell") << "copia.sh" << true;
        QTest::newRow("java") << "firma.jar" << true;
        QTest::newRow("registro") << "ajustes.reg" << true;
        QTest::newRow("panel de control") << "x.cpl" << true;
        QTest::newRow("aplicacion html") << "x.hta" << true;
        for (const char *tipo : {"cmd", "com", "scr", "vbs", "jse", "wsf"})
            QTest::newRow(tipo) << QStringLiteral("a.") + QLatin1String(tipo) << true;
    }
    void es_ejecutable()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, ejecutable);
        QCOMPARE(_es_ejecutable(nombre), ejecutable);
    }

    // Every reason the engine can give reads as a sentence of its own, and
    // only "no reason" gives none.
    void motivo_interrupcion_data()
    {
        // The reason travels as an int because two of the rows use codes that have no enumerator;
        // the test casts it back to the enum.
        QTest::addColumn<int>("motivo");
        QTest::addColumn<QString>("texto");
        using D = QWebEngineDownloadRequest;
        QTest::newRow("disco lleno") << int(D::FileNoSpace) << "No queda espacio en el disco.";
        QTest::newRow("red caida") << int(D::NetworkFailed) << "Se perdio la conexion con el servidor.";
        QTest::newRow("red cortada") << int(D::NetworkDisconnected) << "Se perdio la conexion con el servidor.";
        QTest::newRow("red lenta") << int(D::NetworkTimeout) << "Se perdio la conexion con el servidor.";
        QTest::newRow("servidor") << int(D::ServerFailed) << "Se perdio la conexion con el servidor.";
        QTest::newRow("sin permiso") << int(D::FileAccessDenied) << "No se puede escribir en la carpeta de descargas.";
        QTest::newRow("demasiado grande") << int(D::FileTooLarge) << "El archivo es demasiado grande para el disco.";
        QTest::newRow("no existe en el servidor") << int(D::ServerBadContent) << "El servidor no tiene ese archivo.";
        QTest::newRow("menos de lo anunciado, sin nombre en Qt") << 38 << "Se perdio la conexion con el servidor.";
        QTest::newRow("fichero, sin nombre en Qt") << 4 << "No se ha podido guardar el archivo en el disco.";
        // Walks the enumerators known to the Qt in use, so a reason added by another Qt gets a row
        // without editing the table. The empty text means that only the form of the sentence is
        // checked; the reasons listed above run twice, once for exact words and once for form.
        const QMetaEnum todos = QMetaEnum::fromType<D::DownloadInterruptReason>();
        for (int i = 0; i < todos.keyCount(); ++i)
            QTest::newRow(todos.key(i)) << todos.value(i) << QString();
    }
    void motivo_interrupcion()
    {
        QFETCH(int, motivo);
        QFETCH(QString, texto);
        const QString dicho = _motivo_interrupcion(QWebEngineDownloadRequest::DownloadInterruptReason(motivo));
        if (!texto.isEmpty())
            QCOMPARE(dicho, texto);
        // The form is a capital first, then printable ASCII only, then a full stop. An accented
        // letter, a line break or an empty text fails it.
        QVERIFY(QRegularExpression("^[A-Z][ -~]+\\.$").match(dicho).hasMatch());
        // Comparing the two booleans checks both directions: no real reason may fall back to this
        // sentence, and NoReason must give it.
        QCOMPARE(dicho == QStringLiteral("La descarga se ha detenido sin dar motivo."),
                 motivo == QWebEngineDownloadRequest::NoReason);
    }

    // A file of the server's origin goes to the default folder, and its end
    // row opens it or shows it in its folder through the desktop; a program
    // is only shown.
    void completada_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("se_abre");
        QTest::newRow("documento") << "informe.txt" << true;
        QTest::newRow("programa") << "factura.pdf.exe" << false;
    }
    void completada()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, se_abre);
        // This test sets no download path, so the default folder is in play. Home is diverted
        // first and the profile remade after it, both before the window opens, and the expected
        // path is worked out further down from the same process's DownloadLocation.
        entorno_.almacen().desviar_home();
        entorno_.rehacer_perfil();
        RespuestaHttp fichero;
        fichero.tipo = "application/octet-stream";
        fichero.cuerpo = "uno;dos\n";
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"" + nombre.toUtf8() + "\"");
        entorno_.servidor().servir("/fichero", fichero);
        Navegador &n = abrir(0);
        AvisosDescarga *avisos = n.avisos_descarga();
        QStringList abiertas, mostradas;
        // The seam replaces the desktop: an empty answer means it went well, any other text is the
        // error to show on the row. Both lambdas hold references to lists of this function, so
        // they must not be called once it returns.
        avisos->fijar_abrir([&](const QString &r) {
            abiertas << r;
            return QString();
        });
        avisos->fijar_mostrar_en_carpeta([&](const QString &r) {
            mostradas << r;
            // The size is read after the append: the first call sees 1 and succeeds, the second
            // sees 2 and is refused. That gives both outcomes from one button.
            return mostradas.size() == 1 ? QString() : QStringLiteral("No hay gestor de archivos");
        });
        QVERIFY(!avisos->isVisible());

        pedir(n, entorno_.servidor().url("/fichero"));
        // The size is checked before `first()`, which must not be called on an empty list; the
        // whole condition is evaluated again at each poll.
        QTRY_VERIFY_WITH_TIMEOUT(avisos->filas().size() == 1 && avisos->filas().first()->terminada(), 20000);
        FilaDescarga *fila = avisos->filas().first();
        QVERIFY(avisos->isVisible());
        QVERIFY(n.rect().contains(avisos->geometry()));
        QVERIFY(avisos->geometry().bottom() > n.height() / 2);
        QCOMPARE(fila->texto()->text(), TEXTO_DESCARGA_COMPLETADA.arg(nombre));
        QCOMPARE(fila->boton_abrir()->text(), QStringLiteral("Abrir"));
        QCOMPARE(fila->boton_mostrar()->text(), QStringLiteral("Mostrar en la carpeta"));
        QCOMPARE(fila->boton_abrir()->isVisible(), se_abre);
        QVERIFY(fila->boton_mostrar()->isVisible());
        QVERIFY(!fila->boton_cancelar()->isVisible());
        if (se_abre)
            capturar(n, QStringLiteral("completada"));

        const QString ruta = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(nombre);
        QFile escrito(ruta);
        QVERIFY(escrito.open(QIODevice::ReadOnly));
        QCOMPARE(escrito.readAll(), QByteArray("uno;dos\n"));
        // "Abrir" is hidden on the program's row, so it is clicked only for the document. Showing
        // in the folder is tried for both.
        if (se_abre) {
            QTest::mouseClick(fila->boton_abrir(), Qt::LeftButton);
            QCOMPARE(abiertas, QStringList{ruta});
        }
        QTest::mouseClick(fila->boton_mostrar(), Qt::LeftButton);
        QCOMPARE(mostradas, QStringList{ruta});
        QVERIFY(!fila->detalle()->isVisible());
        // The desktop's refusal is said on the row.
        QTest::mouseClick(fila->boton_mostrar(), Qt::LeftButton);
        QCOMPARE(fila->detalle()->text(), QStringLiteral("No se ha podido abrir: No hay gestor de archivos"));
        QVERIFY(fila->detalle()->isVisible());

        // The spy is made just before the click so that it counts the closing alone: one row
        // removed, one signal. `fila` is not used after this, as its row has left the list.
        QSignalSpy cambios(avisos, &AvisosDescarga::filas_cambiadas);
        QTest::mouseClick(fila->boton_cerrar(), Qt::LeftButton);
        QCOMPARE(cambios.count(), 1);
        QVERIFY(avisos->filas().isEmpty());
        QVERIFY(!avisos->isVisible());
    }

    // Without a seam of the test's own the buttons reach the desktop: the
    // opener, played by a script first on PATH that writes down what it is
    // given, gets the file, and for the folder the file's folder (nothing
    // here selects a file in it).
    void por_el_escritorio()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        const QString pedidos = tmp.filePath(QStringLiteral("pedidos.txt"));
        QVERIFY(QDir().mkpath(bin));
        QFile guion(QDir(bin).filePath(QStringLiteral("xdg-open")));
        QVERIFY(guion.open(QIODevice::WriteOnly));
        // `>>` adds a line per call, so the second request does not wipe the first. The path of
        // the list sits between single quotes in the script and must not contain one.
        guion.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(pedidos) + "'\n");
        // The script is closed before it is made executable and run: its content must be on disk,
        // and Linux refuses to execute a file still open for writing.
        guion.close();
        QVERIFY(guion.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The folder of the script goes in front, so that its `xdg-open` is found before a real
        // one. The variable belongs to the whole process, so the old value is kept and put back at
        // the end.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        // Blanks and a comma in the folder, and a blank in the file name, check that the path
        // survives being turned into a URL: "%20" in what the script wrote must come back as a
        // blank.
        const QString carpeta = tmp.filePath(QStringLiteral("mis descargas, enero"));
        QVERIFY(QDir().mkpath(carpeta));

        RespuestaHttp fichero;
        fichero.tipo = "application/octet-stream";
        fichero.cuerpo = "uno;dos\n";
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"cuentas 1.csv\"");
        entorno_.servidor().servir("/fichero", fichero);
        Navegador &n = abrir(0);
        n.perfil()->setDownloadPath(carpeta);
        AvisosDescarga *avisos = n.avisos_descarga();
        pedir(n, entorno_.servidor().url("/fichero"));
        QTRY_VERIFY_WITH_TIMEOUT(avisos->filas().size() == 1 && avisos->filas().first()->terminada(), 20000);
        FilaDescarga *fila = avisos->filas().first();
        // Gives an empty list until the script has written something, so it can be polled. The
        // text ends in a line break, and SkipEmptyParts drops the empty piece after it;
        // `toLocalFile` undoes the URL encoding.
        const auto leidos = [&] {
            QFile f(pedidos);
            if (!f.open(QIODevice::ReadOnly))
                return QStringList();
            QStringList rutas;
            for (const QString &url : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                rutas << QUrl(url).toLocalFile();
            return rutas;
        };
        QTest::mouseClick(fila->boton_abrir(), Qt::LeftButton);
        // The script runs as a process of its own and may write after the click has returned,
        // hence the wait instead of a plain comparison.
        QTRY_COMPARE_WITH_TIMEOUT(leidos(), QStringList{QDir(carpeta).filePath("cuentas 1.csv")}, 20000);
        QTest::mouseClick(fila->boton_mostrar(), Qt::LeftButton);
        // The second line is awaited first; reading `last()` at once could still give the line of
        // the file from the first click.
        QTRY_COMPARE_WITH_TIMEOUT(leidos().size(), 2, 20000);
        QCOMPARE(leidos().last(), carpeta);
        QVERIFY(!fila->detalle()->isVisible());
        qputenv("PATH", path);
    }

    // Endless downloads get rows that grow, newest on top; "Cancelar" ends
    // one as cancelled, not failed, and leaves no file behind.
    void en_curso_y_cancelada()
    {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        ServidorLento::Guion con_total;
        // 10 * 1024 * 1024 * 1024 is 10737418240 bytes, the "10,0 GB" expected on the row later;
        // the cast keeps the product from overflowing an int.
        con_total.cabeza = cabeza_de_fichero("copia.zip", qint64(10) * 1024 * 1024 * 1024);
        con_total.sin_fin = true;
        con_total.fin_ms = 120000;
        // Copied after the endless settings are in place, so both downloads share them and differ
        // only in the header: this one announces no length.
        ServidorLento::Guion sin_total = con_total;
        sin_total.cabeza = cabeza_de_fichero("registro.log", -1);
        ServidorLento primero(con_total), segundo(sin_total);
        const quint16 p1 = primero.escuchar(), p2 = segundo.escuchar();
        QVERIFY(p1 && p2);
        Navegador &n = abrir(0);
        n.perfil()->setDownloadPath(carpeta.path());
        AvisosDescarga *avisos = n.avisos_descarga();

        pedir(n, QUrl(QStringLiteral("http://127.0.0.1:%1/copia.zip").arg(p1)));
        // The first row must exist before the second download is asked for; otherwise the order of
        // arrival, and with it the order checked below, would be left to chance.
        QTRY_VERIFY_WITH_TIMEOUT(fila_de(n, "copia.zip"), 20000);
        pedir(n, QUrl(QStringLiteral("http://127.0.0.1:%1/registro.log").arg(p2)));
        QTRY_COMPARE_WITH_TIMEOUT(avisos->filas().size(), 2, 20000);
        FilaDescarga *copia = fila_de(n, "copia.zip");
        FilaDescarga *registro = fila_de(n, "registro.log");
        QCOMPARE(avisos->filas(), (QList<FilaDescarga *>{registro, copia}));
        QVERIFY(avisos->isVisible());
        QVERIFY(n.rect().contains(avisos->geometry()));
        for (FilaDescarga *fila : {copia, registro}) {
            QVERIFY(!fila->terminada());
            // While it runs, the row carries the bare file name; the sentences about how it ended
            // come only with the end.
            QCOMPARE(fila->texto()->text(), QFileInfo(fila->ruta()).fileName());
            QCOMPARE(fila->boton_cancelar()->text(), QStringLiteral("Cancelar"));
            QVERIFY(fila->boton_cancelar()->isVisible());
            QVERIFY(!fila->boton_abrir()->isVisible() && !fila->boton_mostrar()->isVisible());
            QVERIFY(!fila->boton_cerrar()->isVisible());
        }
        // The decimal is optional because plain bytes have none. This pattern allows nothing after
        // the unit, so it also proves that no total is made up for the download of unknown length.
        const QRegularExpression bytes(QStringLiteral("^\\d+(,\\d)? (bytes|KB|MB|GB)$"));
        const QRegularExpression de_total(QStringLiteral("^\\d+(,\\d)? (bytes|KB|MB|GB) de 10,0 GB$"));
        QVERIFY2(de_total.match(copia->detalle()->text()).hasMatch(), qPrintable(copia->detalle()->text()));
        QVERIFY2(bytes.match(registro->detalle()->text()).hasMatch(), qPrintable(registro->detalle()->text()));
        const QString antes = copia->detalle()->text();
        // The text is rounded to a tenth of its unit, so it changes only when enough bytes have
        // come in, for example from "1,0 MB" to "1,1 MB".
        QTRY_VERIFY_WITH_TIMEOUT(copia->detalle()->text() != antes, 20000);
        QVERIFY(de_total.match(copia->detalle()->text()).hasMatch());
        capturar(n, QStringLiteral("en_curso"));

        // Kept from before the cancellation, to check later that nothing was left at the path the
        // download had while running.
        const QString ruta_copia = copia->ruta();
        QTest::mouseClick(copia->boton_cancelar(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(copia->terminada(), 20000);
        QCOMPARE(copia->texto()->text(), QStringLiteral("Descarga cancelada: copia.zip"));
        QVERIFY(!copia->detalle()->isVisible());
        QVERIFY(!copia->boton_cancelar()->isVisible() && !copia->boton_abrir()->isVisible());
        QVERIFY(!copia->boton_mostrar()->isVisible());
        QVERIFY(copia->boton_cerrar()->isVisible());
        // Cancelling one download must not touch the other, and the cancelled row keeps its place
        // until it is closed.
        QVERIFY(!registro->terminada());
        QCOMPARE(avisos->filas(), (QList<FilaDescarga *>{registro, copia}));
        capturar(n, QStringLiteral("en_curso_y_cancelada"));

        QTest::mouseClick(registro->boton_cancelar(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(registro->terminada(), 20000);
        QVERIFY(!QFile::exists(ruta_copia));
        // The folder is polled because partial files may take a moment to go after the row has
        // ended; hidden ones count as well.
        QTRY_COMPARE_WITH_TIMEOUT(nombres_en(carpeta.path()), QStringList(), 10000);
    }

    // A download that does not end says why, and leaves no part of the file
    // under its name; a file of that name that was there before stays.
    void interrumpida_data()
    {
        QTest::addColumn<bool>("disco_lleno");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("conexion cortada") << false << "Se perdio la conexion con el servidor.";
        QTest::newRow("disco lleno") << true << "No queda espacio en el disco.";
    }
    void interrumpida()
    {
        QFETCH(bool, disco_lleno);
        QFETCH(QString, motivo);
        DiscoLleno disco;   // before the window, which must go first
        QTemporaryDir temporal;
        QString carpeta = temporal.path();
        if (disco_lleno) {
            // Only this row depends on the small disk. Where it cannot be had, the row is skipped
            // with its reason and the broken connection is still tested.
            if (!disco.valido())
                QSKIP(qPrintable(disco.razon()));
            carpeta = disco.ruta();
        }
        // Half of a big file, then the server goes; or more than the small
        // disk holds.
        ServidorLento::Guion guion;
        // The announced length is 2097152 bytes for the full disk and 4194304 for the broken
        // connection. In the first case the whole body is given, so only the disk can stop it; in
        // the second just 98304 bytes are, three pieces of 32 KB, so the body ends short.
        const qint64 largo = disco_lleno ? 2 * 1024 * 1024 : 4 * 1024 * 1024;
        guion.cabeza = cabeza_de_fichero("datos.bin", largo);
        guion.cuerpo = QByteArray(disco_lleno ? largo : 96 * 1024, 'd');
        guion.cada_ms = 20;
        guion.trozo = 32 * 1024;
        guion.cerrar = true;
        ServidorLento servidor(guion);
        const quint16 puerto = servidor.escuchar();
        QVERIFY(puerto);
        // A file already holds the server's name, which forces the download to take another one.
        // The inner block closes it, and so flushes it, before the download starts.
        const QString de_antes = QDir(carpeta).filePath("datos.bin");
        {
            QFile f(de_antes);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write("de antes"), qint64(8));
        }
        Navegador &n = abrir(0);
        n.perfil()->setDownloadPath(carpeta);
        AvisosDescarga *avisos = n.avisos_descarga();
        // Must come before the download: the warning is then expected, and the test fails if it
        // never arrives. The pattern leaves room between "datos" and "bin" because the name is
        // changed to avoid the file already there, as in "datos (1).bin".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Descarga fallida: datos.*bin"));

        pedir(n, QUrl(QStringLiteral("http://127.0.0.1:%1/datos.bin").arg(puerto)));
        QTRY_VERIFY_WITH_TIMEOUT(avisos->filas().size() == 1 && avisos->filas().first()->terminada(), 30000);
        FilaDescarga *fila = avisos->filas().first();
        const QString nombre = QFileInfo(fila->ruta()).fileName();
        // Without this the checks below could pass on the wrong file: the row has to be about the
        // new name, not the one taken by the older file.
        QVERIFY2(nombre != "datos.bin", qPrintable(nombre));
        QCOMPARE(fila->texto()->text(), TEXTO_DESCARGA_FALLIDA.arg(nombre));
        QCOMPARE(fila->detalle()->text(), motivo);
        QVERIFY(fila->detalle()->isVisible());
        QVERIFY(!fila->boton_abrir()->isVisible() && !fila->boton_mostrar()->isVisible());
        QVERIFY(!fila->boton_cancelar()->isVisible());
        if (!disco_lleno)
            capturar(n, QStringLiteral("interrumpida"));

        QVERIFY(!QFile::exists(fila->ruta()));
        QFile f(de_antes);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("de antes"));
        // The exact list proves two things at once: the older file is still there, and no partial
        // file, hidden or not, stands beside it.
        QCOMPARE(nombres_en(carpeta), QStringList{"datos.bin"});
    }

    // A download folder that cannot be made fails at once: the end row says
    // so, with nothing to open.
    void carpeta_imposible()
    {
        RespuestaHttp fichero;
        fichero.tipo = "application/octet-stream";
        fichero.cuerpo = QByteArray(4096, 'x');
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"grande.bin\"");
        entorno_.servidor().servir("/grande.bin", fichero);
        Navegador &n = abrir(0);
        // A plain file is put where a folder would be needed, so no folder can be made below it.
        // Unlike taking permissions away, this also stops a user who may write everywhere.
        const QString estorbo = entorno_.almacen().ruta() + "/estorbo";
        QFile f(estorbo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        n.perfil()->setDownloadPath(estorbo + "/descargas");
        // Two warnings are expected, one for the folder and one for the failed download; both have
        // to be announced before the request, and the test fails if either is missing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Creating download path failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Descarga fallida: grande.bin"));
        AvisosDescarga *avisos = n.avisos_descarga();
        pedir(n, entorno_.servidor().url("/grande.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(avisos->filas().size() == 1 && avisos->filas().first()->terminada(), 20000);
        FilaDescarga *fila = avisos->filas().first();
        QCOMPARE(fila->texto()->text(), QStringLiteral("No se ha podido descargar grande.bin."));
        // The same sentence as for FileAccessDenied in the table of reasons: a folder that cannot
        // be made reads to the user as one that cannot be written.
        QCOMPARE(fila->detalle()->text(), QStringLiteral("No se puede escribir en la carpeta de descargas."));
        QVERIFY(!fila->boton_abrir()->isVisible() && !fila->boton_mostrar()->isVisible());
        // A failed row can be closed like a completed one, and with the last row gone the list
        // hides.
        QTest::mouseClick(fila->boton_cerrar(), Qt::LeftButton);
        QVERIFY(!avisos->isVisible());
    }
};

// Makes a `main` that builds the application object before the tests run, which the widgets need.
// The include after it brings in the code moc generates for a Q_OBJECT class declared in a .cpp.
QTEST_MAIN(PruebaDescargas)
#include "prueba_descargas.moc"
