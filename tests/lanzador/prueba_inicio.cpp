#include "arranque/ajustes.h"
#include "arranque/informe.h"
#include "arranque/instancia.h"
#include "arranque/registro.h"
#include "lanzador/inicio.h"
#include "ventana/entrada.h"
#include "util/dialogos.h"
#include "util/paginas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace lanzador;

namespace {

const QByteArray VARIABLE_MOTOR = "QTWEBENGINE_CHROMIUM_FLAGS";
// The window's part as this test links it, in place of the library that the
// executable loads.
const CargaMotor MOTOR_ENLAZADO = [](QString *) { return &_abrir_ventana; };

// Restores an environment variable as it was when the test began.
class VariableGuardada
{
public:
    explicit VariableGuardada(const char *nombre)
        : nombre_(nombre), estaba_(qEnvironmentVariableIsSet(nombre)), valor_(qgetenv(nombre))
    {
    }
    ~VariableGuardada()
    {
        if (estaba_)
            qputenv(nombre_, valor_);
        else
            qunsetenv(nombre_);
    }

private:
    const char *nombre_;
    bool estaba_;
    QByteArray valor_;
};

void escribir(const QString &ruta, const QByteArray &contenido)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

// What the start reads when one hive holds only Servidor, as text.
Politicas politicas_con_servidor(plataforma::ColmenaPolitica donde, const QString &servidor)
{
    return _leer_politicas([donde, servidor](plataforma::ColmenaPolitica colmena, const QString &nombre) {
        plataforma::ValorPolitica v;
        if (colmena == donde && nombre == "Servidor") {
            v.tipo = plataforma::ValorPolitica::Tipo::Texto;
            v.texto = servidor;
        }
        return v;
    });
}

void quitar_traductores()
{
    for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// Started as "prueba_inicio --fallo ALMACEN": a session that installs the
// crash report on that storage folder, as the start does, and crashes.
int fallar(const QString &almacen)
{
    _instalar_informe_de_fallo(almacen);
    volatile int *volatile nulo = nullptr;
    *nulo = 1;
    return 0;
}

// One whole start on the folder of tmp, up to its main window, which is
// closed once the report's box has come and gone, or once it has been up
// for a while without one. Answers the start's exit code.
int arrancar_hasta_la_ventana(const QString &app, lanzador::pruebas::DialogoVisto *visto)
{
    // The log as the whole start installs it.
    RegistroInstalado registro(_carpeta_registro(_storage()));
    registro.registro().aplazar_carpeta();
    // Ends with this start: the next start's box is not this one's.
    const QPointer<QTimer> vigia = lanzador::pruebas::cerrar_dialogo_al_aparecer(visto, 60000);
    QTimer sondeo;
    QElapsedTimer mostrada;
    QObject::connect(&sondeo, &QTimer::timeout, &sondeo, [&] {
        QMainWindow *ventana = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<QMainWindow *>(w); v && v->isVisible())
                ventana = v;
        if (!ventana || lanzador::pruebas::caja_a_la_vista())
            return;
        if (!mostrada.isValid())
            mostrada.start();
        // The box comes at once from the event loop; 3 s with none shows
        // that none comes.
        if (visto->visto || mostrada.elapsed() > 3000)
            ventana->close();
    });
    sondeo.start(20);
    const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO, _detectar_ubicacion(app));
    delete vigia.data();
    return codigo;
}

} // namespace

class PruebaInicio : public QObject
{
    Q_OBJECT

private slots:
    // The chain the start runs before the application object: the policy
    // from the registry, the remote session, the engine's switches.
    void banderas_del_motor_data()
    {
        QTest::addColumn<bool>("presente");
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<int>("directiva");   // RenderizadoSoftware; -1: none
        QTest::addColumn<bool>("remota");
        QTest::addColumn<QByteArray>("despues");
        QTest::newRow("ausente") << false << QByteArray() << -1 << false << QByteArray("--lang=es");
        QTest::newRow("ausente, sin directiva, sesion remota")
            << false << QByteArray() << -1 << true << QByteArray("--lang=es --disable-gpu");
        QTest::newRow("ausente, directiva 1") << false << QByteArray() << 1 << false << QByteArray("--lang=es --disable-gpu");
        QTest::newRow("ausente, directiva 0, sesion remota") << false << QByteArray() << 0 << true << QByteArray("--lang=es");
        QTest::newRow("ausente, directiva 2, local") << false << QByteArray() << 2 << false << QByteArray("--lang=es");
        QTest::newRow("ausente, directiva 2, sesion remota")
            << false << QByteArray() << 2 << true << QByteArray("--lang=es --disable-gpu");
        QTest::newRow("ausente, directiva fuera de rango, local") << false << QByteArray() << 7 << false << QByteArray("--lang=es");
        // What the user set is left whole, even where software was chosen.
        QTest::newRow("vacia") << true << QByteArray("") << -1 << false << QByteArray("");
        QTest::newRow("vacia, directiva 1") << true << QByteArray("") << 1 << false << QByteArray("");
        QTest::newRow("con otro valor") << true << QByteArray("--disable-gpu") << -1 << false << QByteArray("--disable-gpu");
        QTest::newRow("con otro idioma, sesion remota") << true << QByteArray("--lang=en") << 2 << true << QByteArray("--lang=en");
    }
    void banderas_del_motor()
    {
        QFETCH(bool, presente);
        QFETCH(QByteArray, antes);
        QFETCH(int, directiva);
        QFETCH(bool, remota);
        QFETCH(QByteArray, despues);
        VariableGuardada guarda(VARIABLE_MOTOR.constData());
        if (presente)
            qputenv(VARIABLE_MOTOR, antes);
        else
            qunsetenv(VARIABLE_MOTOR);
        if (directiva > 2)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Directiva RenderizadoSoftware de HKLM ignorada"));
        const Politicas politicas = _leer_politicas([directiva](plataforma::ColmenaPolitica colmena, const QString &nombre) {
            plataforma::ValorPolitica v;
            if (directiva >= 0 && colmena == plataforma::ColmenaPolitica::Maquina && nombre == "RenderizadoSoftware") {
                v.tipo = plataforma::ValorPolitica::Tipo::Numero;
                v.numero = quint32(directiva);
            }
            return v;
        });
        _fijar_banderas_motor(
            _elegir_renderizado(politicas.renderizado_software, [remota] { return remota; }, [] { return false; }));
        QVERIFY(qEnvironmentVariableIsSet(VARIABLE_MOTOR.constData()));
        QCOMPARE(qgetenv(VARIABLE_MOTOR), despues);
    }

    // GL_RENDERER strings as drivers give them.
    void renderer_por_software_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("swrast") << QByteArray("Mesa X11 swrast") << true;
        QTest::newRow("windows sin controlador") << QByteArray("GDI Generic") << true;
        QTest::newRow("maquina virtual sin tarjeta") << QByteArray("Microsoft Basic Render Driver") << true;
        QTest::newRow("swiftshader") << QByteArray("Google SwiftShader") << true;
        QTest::newRow("sin renderer") << QByteArray("") << true;
        QTest::newRow("solo blancos") << QByteArray("  ") << true;
        QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1650/PCIe/SSE2") << false;
        QTest::newRow("amd") << QByteArray("AMD Radeon(TM) Graphics") << false;
        // A virtual card that the host's GPU draws for is a real one.
        QTest::newRow("virgl") << QByteArray("virgl (Intel(R) UHD Graphics)") << false;
    }
    void renderer_por_software()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(_renderer_por_software(renderer), software);
    }

    void traducciones_de_qt()
    {
        quitar_traductores();
        const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        QVERIFY2(QFile::exists(carpeta + "/qtbase_es.qm"), "faltan los catalogos de qt6-translations-l10n");
        QCOMPARE(_instalar_traducciones(*qobject_cast<QApplication *>(qApp), carpeta), 2);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
        quitar_traductores();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    }

    void traducciones_que_faltan()
    {
        quitar_traductores();
        QTemporaryDir vacia;
        QCOMPARE(_instalar_traducciones(*qobject_cast<QApplication *>(qApp), vacia.path()), 0);
        QVERIFY(qApp->findChildren<QTranslator *>().isEmpty());

        QTemporaryDir solo_base;
        QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_es.qm",
                            solo_base.path() + "/qtbase_es.qm"));
        QCOMPARE(_instalar_traducciones(*qobject_cast<QApplication *>(qApp), solo_base.path()), 1);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
        quitar_traductores();
    }

    // What windeployqt leaves: one qt_es.qm merged from the module catalogues
    // (made by the build with lconvert from the installation's own), alone or
    // beside a module catalogue.
    void traducciones_fusionadas_data()
    {
        QTest::addColumn<QStringList>("modulos");
        QTest::addColumn<int>("instaladas");
        QTest::newRow("solo qt_es") << QStringList{} << 1;
        QTest::newRow("qt_es y qtbase_es") << QStringList{"qtbase_es.qm"} << 2;
    }
    void traducciones_fusionadas()
    {
        QFETCH(QStringList, modulos);
        QFETCH(int, instaladas);
        quitar_traductores();
        QTemporaryDir carpeta;
        QVERIFY2(QFile::exists(LANZADOR_QT_ES_FUSIONADO), LANZADOR_QT_ES_FUSIONADO);
        QVERIFY(QFile::copy(LANZADOR_QT_ES_FUSIONADO, carpeta.path() + "/qt_es.qm"));
        for (const QString &modulo : modulos)
            QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/" + modulo,
                                carpeta.path() + "/" + modulo));
        QCOMPARE(_instalar_traducciones(*qobject_cast<QApplication *>(qApp), carpeta.path()), instaladas);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
        QCOMPARE(QCoreApplication::translate("QWebEnginePage", "Cut"), QString("Cortar"));
        quitar_traductores();
        QCOMPARE(QCoreApplication::translate("QWebEnginePage", "Cut"), QString("Cut"));
    }

    void texto_del_servidor_inalcanzable()
    {
        QCOMPARE(_texto_servidor_inalcanzable("http://10.0.0.5:5000"),
                 QString("No se puede conectar con el servidor KELDOR.\n"
                         "\n"
                         "URL configurada:\n"
                         "    http://10.0.0.5:5000\n"
                         "\n"
                         "Comprueba que el servidor esta encendido y accesible (red, VPN/Tailscale, "
                         "cortafuegos) y vuelve a abrir el programa.\n"
                         "\n"
                         "La URL se configura editando el fichero servidor.txt junto al ejecutable."));

        // The password of the address is not shown, as on the console.
        QCOMPARE(_texto_servidor_inalcanzable("http://usuario:MiClaveSecreta@10.0.0.5:5000").split('\n').at(3),
                 QString("    http://usuario:***@10.0.0.5:5000"));
    }

    void servidor_inalcanzable_largo_se_acorta()
    {
        const QString largo = "http://" + QString(10 * 1000 * 1000, QLatin1Char('a'));
        const QStringList lineas = _texto_servidor_inalcanzable(largo).split(QLatin1Char('\n'));
        QCOMPARE(lineas.size(), 8);
        QCOMPARE(lineas.at(3), "    " + largo.left(80) + "...");
        // A surrogate pair at the cut stays whole.
        const QString con_par = "http://" + QString(72, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600", 1) + "bbb";
        QCOMPARE(_texto_servidor_inalcanzable(con_par).split(QLatin1Char('\n')).at(3), "    " + con_par.left(79) + "...");
    }

    void servidor_que_no_contesta_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("mostrada");
        QTest::newRow("sin clave") << "http://127.0.0.1:1/" << "http://127.0.0.1:1";
        QTest::newRow("con clave") << "http://usuario:MiClaveSecreta@127.0.0.1:1/" << "http://usuario:***@127.0.0.1:1";
    }
    void servidor_que_no_contesta()
    {
        // Nothing listens on port 1; no KELDOR.exe in the tree, so no start.
        QFETCH(QString, linea);
        QFETCH(QString, mostrada);
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        QFile f(tmp.path() + "/app/servidor.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((linea + "\n").toUtf8());
        f.close();
        QDir().mkpath(tmp.path() + "/app/_internal/static/images");
        QVERIFY(QFile::copy(LANZADOR_FUENTES "/static/images/Logo.ico",
                            tmp.path() + "/app/_internal/static/images/Logo.ico"));
        QApplication::setWindowIcon(QIcon());
        VariableGuardada guarda("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", (tmp.path() + "/datos").toUtf8());

        lanzador::pruebas::DialogoVisto visto;
        lanzador::pruebas::cerrar_dialogo_al_aparecer(&visto);
        const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO,
                                      _detectar_ubicacion(tmp.path() + "/app"), 1.0);
        QCOMPARE(codigo, 1);
        QVERIFY(visto.visto);
        QCOMPARE(visto.icono, QMessageBox::Warning);
        QCOMPARE(visto.titulo, QString("KELDOR"));
        QVERIFY(!visto.con_padre);
        QCOMPARE(visto.texto, _texto_servidor_inalcanzable(mostrada));
        QCOMPARE(visto.texto.split('\n').at(3), "    " + mostrada);
        // The logo became the icon of every window, the box included.
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
        QVERIFY(!QDir(tmp.path() + "/datos").exists());
        quitar_traductores();
    }

    // The launcher that holds the storage folder hangs: a stand-in holds its
    // lock and takes every connection, never answering. The second start
    // says so in a box and ends with 1; it reads no settings meanwhile.
    void titular_que_no_responde()
    {
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        VariableGuardada guarda("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", (tmp.path() + "/datos").toUtf8());
        const QString almacen = _storage();
        QVERIFY(QDir().mkpath(almacen));
        QLockFile cerrojo(_ruta_cerrojo_instancia(almacen));
        QVERIFY(cerrojo.tryLock(0));
        QLocalServer mudo;
        QVERIFY(mudo.listen(_direccion_instancia(almacen)));
        QList<QLocalSocket *> atendidas;
        connect(&mudo, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *s = mudo.nextPendingConnection())
                atendidas << s;
        });

        lanzador::pruebas::DialogoVisto visto;
        lanzador::pruebas::cerrar_dialogo_al_aparecer(&visto, 60000);
        const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO, _detectar_ubicacion(tmp.path() + "/app"));
        QCOMPARE(codigo, 1);
        QVERIFY(visto.visto);
        QCOMPARE(visto.icono, QMessageBox::Warning);
        QCOMPARE(visto.titulo, QString("KELDOR"));
        QVERIFY(!visto.con_padre);
        QCOMPARE(visto.texto, QString("KELDOR ya esta abierto pero no responde. Cierrelo desde el Administrador de "
                                      "tareas o espere unos segundos y vuelva a intentarlo."));
        QVERIFY(!atendidas.isEmpty());
        // The holder's lock and folder are as they were.
        QVERIFY(QFile::exists(_ruta_cerrojo_instancia(almacen)));
        quitar_traductores();
    }

    // The policy's address wins: servidor.txt is not even read (a malformed
    // one says nothing), and the box names the policy as its source.
    void servidor_de_la_directiva_data()
    {
        QTest::addColumn<QByteArray>("fichero");
        QTest::newRow("servidor.txt malformado") << QByteArray("ftp://x\n");
        QTest::newRow("servidor.txt con otra direccion") << QByteArray("http://127.0.0.1:5000\n");
        QTest::newRow("sin servidor.txt") << QByteArray();
    }
    void servidor_de_la_directiva()
    {
        QFETCH(QByteArray, fichero);
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        if (!fichero.isNull())
            escribir(tmp.path() + "/app/servidor.txt", fichero);
        VariableGuardada guarda("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", (tmp.path() + "/datos").toUtf8());

        lanzador::pruebas::DialogoVisto visto;
        lanzador::pruebas::cerrar_dialogo_al_aparecer(&visto);
        // Nothing listens on port 1.
        const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO, _detectar_ubicacion(tmp.path() + "/app"),
                                      1.0, politicas_con_servidor(plataforma::ColmenaPolitica::Usuario, "  http://127.0.0.1:1/ "));
        QCOMPARE(codigo, 1);
        QVERIFY(visto.visto);
        QCOMPARE(visto.icono, QMessageBox::Warning);
        QCOMPARE(visto.texto, _texto_servidor_inalcanzable("http://127.0.0.1:1", true));
        QCOMPARE(visto.texto.split('\n').at(3), QString("    http://127.0.0.1:1"));
        QCOMPARE(visto.texto.split('\n').last(),
                 QString("La direccion la fija la directiva de grupo, no el fichero servidor.txt: avise al servicio "
                         "informatico."));
        quitar_traductores();
    }

    void url_malformada_de_la_directiva()
    {
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        escribir(tmp.path() + "/app/servidor.txt", "http://127.0.0.1:5000\n");

        lanzador::pruebas::DialogoVisto visto;
        lanzador::pruebas::cerrar_dialogo_al_aparecer(&visto);
        QTest::ignoreMessage(QtCriticalMsg, "URL malformada en la directiva Servidor: HTTP://usuario:***@host:5000");
        const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO, _detectar_ubicacion(tmp.path() + "/app"),
                                      TIMEOUT_TOTAL_S,
                                      politicas_con_servidor(plataforma::ColmenaPolitica::Maquina,
                                                             "HTTP://usuario:clave@host:5000"));
        QCOMPARE(codigo, 1);
        QVERIFY(visto.visto);
        QCOMPARE(visto.icono, QMessageBox::Critical);
        QCOMPARE(visto.titulo, QString("KELDOR"));
        QCOMPARE(visto.texto, QString("La directiva de grupo Servidor contiene una URL malformada:\n"
                                      "\n"
                                      "    HTTP://usuario:clave@host:5000\n"
                                      "\n"
                                      "Debe ser una linea como:\n"
                                      "    http://192.168.1.10:5000\n"
                                      "    http://100.x.x.x:5000   (Tailscale)\n"
                                      "\n"
                                      "La direccion la fija la directiva de grupo, no el fichero servidor.txt: avise al "
                                      "servicio informatico."));
        quitar_traductores();
    }

    // A Servidor of the wrong type is ignored, with a line in the log, and
    // servidor.txt is read as without policies.
    void servidor_de_tipo_equivocado()
    {
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        escribir(tmp.path() + "/app/servidor.txt", "ftp://x\n");

        QTest::ignoreMessage(QtWarningMsg, "Directiva Servidor de HKLM ignorada: es REG_DWORD y debe ser REG_SZ");
        const Politicas politicas = _leer_politicas([](plataforma::ColmenaPolitica colmena, const QString &nombre) {
            plataforma::ValorPolitica v;
            if (colmena == plataforma::ColmenaPolitica::Maquina && nombre == "Servidor") {
                v.tipo = plataforma::ValorPolitica::Tipo::Numero;
                v.numero = 1;
            }
            return v;
        });
        lanzador::pruebas::DialogoVisto visto;
        lanzador::pruebas::cerrar_dialogo_al_aparecer(&visto);
        const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO, _detectar_ubicacion(tmp.path() + "/app"),
                                      TIMEOUT_TOTAL_S, politicas);
        QCOMPARE(codigo, 1);
        QVERIFY(visto.visto);
        QCOMPARE(visto.texto, _texto_url_malformada("ftp://x"));
        QVERIFY(visto.texto.startsWith("El fichero servidor.txt contiene una URL malformada:"));
        quitar_traductores();
    }

    void url_malformada_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("linea");
        QTest::newRow("ftp") << QByteArray("# oficina\n  ftp://x  \n") << "ftp://x";
        QTest::newRow("esquema en mayusculas") << QByteArray("HTTP://HOST:5000") << "HTTP://HOST:5000";
        QTest::newRow("BOM y blanco en el host") << QByteArray("\xEF\xBB\xBFhttp://host :5000\r\n") << "http://host :5000";
        // One line of 10 MB: checked at once, and shown by its beginning so
        // that the box fits the screen.
        const QByteArray enorme = "http://h " + QByteArray(10 * 1000 * 1000, 'x');
        QTest::newRow("linea de 10 MB") << enorme << QString::fromLatin1(enorme.left(80) + "...");
    }
    void url_malformada()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(QString, linea);
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        QFile f(tmp.path() + "/app/servidor.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenido);
        f.close();

        lanzador::pruebas::DialogoVisto visto;
        lanzador::pruebas::cerrar_dialogo_al_aparecer(&visto);
        const int codigo = _secuencia(*qobject_cast<QApplication *>(qApp), MOTOR_ENLAZADO, _detectar_ubicacion(tmp.path() + "/app"));
        QCOMPARE(codigo, 1);
        QVERIFY(visto.visto);
        QCOMPARE(visto.icono, QMessageBox::Critical);
        QCOMPARE(visto.titulo, QString("KELDOR"));
        QVERIFY(!visto.con_padre);
        QCOMPARE(visto.texto, QString("El fichero servidor.txt contiene una URL malformada:\n"
                                      "\n"
                                      "    ") + linea + QString("\n"
                                      "\n"
                                      "Debe ser una linea como:\n"
                                      "    http://192.168.1.10:5000\n"
                                      "    http://100.x.x.x:5000   (Tailscale)\n"
                                      "\n"
                                      "Corrigela y vuelve a abrir el programa."));
        QCOMPARE(QCoreApplication::applicationName(), QString("KELDOR"));
        quitar_traductores();
    }

    // A start on a storage folder that never saw a crash says nothing; after
    // a session that crashed, the next start names the report in the log and
    // says so once in a box over the window; the start after it says nothing.
    void informe_de_un_fallo_anterior()
    {
        QTemporaryDir tmp;
        QDir().mkpath(tmp.path() + "/app/_internal");
        lanzador::pruebas::ServidorPaginas servidor;
        QVERIFY(servidor.escuchar());
        servidor.servir_html("/", "<html><head><title>Panel</title></head><body>ok</body></html>");
        QFile f(tmp.path() + "/app/servidor.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(servidor.base().toUtf8() + "\n");
        f.close();
        VariableGuardada guarda("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", (tmp.path() + "/datos").toUtf8());
        const QString almacen = _storage();
        const QString registro = QDir(_carpeta_registro(almacen)).filePath(FICHERO_REGISTRO);
        const QString aviso = QStringLiteral("La sesion anterior se cerro de forma inesperada; informe: ");

        lanzador::pruebas::DialogoVisto nada;
        QCOMPARE(arrancar_hasta_la_ventana(tmp.path() + "/app", &nada), 0);
        QVERIFY2(!nada.visto, qPrintable(nada.texto));
        QVERIFY(QFile::exists(registro));

        QProcess sesion;
#ifdef Q_OS_UNIX
        // No core file left behind by the test.
        sesion.setChildProcessModifier([] {
            const rlimit ninguno{0, 0};
            ::setrlimit(RLIMIT_CORE, &ninguno);
        });
#endif
        sesion.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fallo"), almacen});
        QVERIFY(sesion.waitForFinished(60000));
        QCOMPARE(sesion.exitStatus(), QProcess::CrashExit);

        lanzador::pruebas::DialogoVisto visto;
        QCOMPARE(arrancar_hasta_la_ventana(tmp.path() + "/app", &visto), 0);
        QVERIFY(visto.visto);
        QCOMPARE(visto.titulo, QString("KELDOR"));
        QCOMPARE(visto.icono, QMessageBox::Information);
        QVERIFY(visto.con_padre);
        QVERIFY2(visto.texto.startsWith(TEXTO_INFORME_DE_FALLO), qPrintable(visto.texto));
        const QString informe = visto.texto.mid(TEXTO_INFORME_DE_FALLO.size());
        QVERIFY2(QFileInfo(informe).isFile(), qPrintable(informe));
        QCOMPARE(QFileInfo(informe).absolutePath(), QFileInfo(registro).absolutePath());
        const QString log = QString::fromUtf8(pruebas::leer_fichero(registro));
        QCOMPARE(log.count(aviso + informe + "\n"), 1);
        quitar_traductores();

        lanzador::pruebas::DialogoVisto despues;
        QCOMPARE(arrancar_hasta_la_ventana(tmp.path() + "/app", &despues), 0);
        QVERIFY2(!despues.visto, qPrintable(despues.texto));
        QCOMPARE(QString::fromUtf8(pruebas::leer_fichero(registro)).count(aviso), 1);
        quitar_traductores();
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--fallo") == 0)
        return fallar(QFile::decodeName(argv[2]));
    QApplication app(argc, argv);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    PruebaInicio prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "prueba_inicio.moc"
