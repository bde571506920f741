#include "util/paginas.h"

#include "arranque/globales.h"
#include "ventana/perfil.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace lanzador::pruebas {

namespace {

QByteArray _razon(int estado)
{
    switch (estado) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

RespuestaHttp respuesta_redireccion(const QUrl &destino)
{
    RespuestaHttp respuesta;
    respuesta.estado = 302;
    respuesta.anadir_cabecera("Location", destino.toEncoded());
    return respuesta;
}

ServidorPaginas::ServidorPaginas(QObject *parent)
    : QObject(parent)
{
    connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_servidor.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _leer(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_recibido.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

ServidorPaginas::~ServidorPaginas()
{
    // Connections still open would report their end into a half-destroyed
    // server.
    m_servidor.close();
    const QList<QTcpSocket *> abiertas = m_servidor.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : abiertas) {
        socket->disconnect(this);
        delete socket;
    }
}

bool ServidorPaginas::escuchar(const QHostAddress &direccion, quint16 puerto)
{
    return m_servidor.listen(direccion, puerto);
}

void ServidorPaginas::parar()
{
    m_servidor.close();
    const QList<QTcpSocket *> abiertas = m_servidor.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : abiertas)
        socket->abort();
}

quint16 ServidorPaginas::puerto() const
{
    return m_servidor.serverPort();
}

QString ServidorPaginas::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(puerto());
}

QUrl ServidorPaginas::url(const QString &ruta) const
{
    return QUrl(base() + ruta);
}

void ServidorPaginas::servir(const QString &ruta, const RespuestaHttp &respuesta)
{
    m_respuestas.insert(ruta, respuesta);
}

void ServidorPaginas::servir_html(const QString &ruta, const QString &html)
{
    RespuestaHttp respuesta;
    respuesta.cuerpo = html.toUtf8();
    servir(ruta, respuesta);
}

int ServidorPaginas::veces_pedida(const QString &ruta) const
{
    int veces = 0;
    for (const PeticionHttp &peticion : m_peticiones) {
        if (peticion.ruta == ruta)
            ++veces;
    }
    return veces;
}

void ServidorPaginas::_leer(QTcpSocket *socket)
{
    QByteArray &datos = m_recibido[socket];
    datos += socket->readAll();
    const int fin_cabeceras = datos.indexOf("\r\n\r\n");
    if (fin_cabeceras < 0)
        return;

    const QList<QByteArray> lineas = datos.left(fin_cabeceras).split('\n');
    const QList<QByteArray> partes = lineas.value(0).trimmed().split(' ');
    PeticionHttp peticion;
    peticion.metodo = partes.value(0);
    peticion.url = QUrl(QString::fromUtf8(partes.value(1)));
    peticion.ruta = peticion.url.path();
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const QByteArray linea = lineas.at(i).trimmed();
        const int dos_puntos = linea.indexOf(':');
        if (dos_puntos > 0)
            peticion.cabeceras.insert(linea.left(dos_puntos).trimmed().toLower(),
                                      linea.mid(dos_puntos + 1).trimmed());
    }
    // Bodies (a form's POST) are not needed: wait for them only so the
    // client sees its request through before the answer.
    const int largo = peticion.cabeceras.value("content-length").toInt();
    if (datos.size() < fin_cabeceras + 4 + largo)
        return;

    m_recibido.remove(socket);
    m_peticiones.append(peticion);
    _responder(socket, peticion);
}

void ServidorPaginas::_responder(QTcpSocket *socket, const PeticionHttp &peticion)
{
    RespuestaHttp respuesta;
    const auto encontrada = m_respuestas.constFind(peticion.ruta);
    if (encontrada != m_respuestas.constEnd()) {
        respuesta = *encontrada;
        if (respuesta.sin_respuesta)
            return;
    } else {
        respuesta.estado = 404;
        respuesta.cuerpo = "<html><head><title>404</title></head><body>no encontrado</body></html>";
    }

    QByteArray salida = "HTTP/1.1 " + QByteArray::number(respuesta.estado) + ' ' + _razon(respuesta.estado) + "\r\n";
    salida += "Content-Type: " + respuesta.tipo + "\r\n";
    salida += "Content-Length: " + QByteArray::number(respuesta.cuerpo.size()) + "\r\n";
    salida += "Cache-Control: no-store\r\n";
    salida += "Connection: close\r\n";
    for (const auto &cabecera : respuesta.cabeceras)
        salida += cabecera.first + ": " + cabecera.second + "\r\n";
    salida += "\r\n";
    if (peticion.metodo != "HEAD")
        salida += respuesta.cuerpo;
    socket->write(salida);
    socket->disconnectFromHost();
}

namespace {

// Folders of finished tests, removed when the process ends (after main, so
// after the application object and with it the engine are gone).
std::vector<std::unique_ptr<QTemporaryDir>> &_carpetas_al_salir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> carpetas;
    return carpetas;
}

// The engine's threads read the environment at any moment, and glibc moves
// its array of variables when one is added: a variable first added while the
// engine runs can pull the array from under such a read (seen as a SIGSEGV
// in getenv on the engine's GPU thread, right after a test set TMPDIR). The
// variables that tests set while the engine runs therefore exist from before
// main(), holding what their absence means, so that those later changes only
// replace a value.
[[maybe_unused]] const bool _VARIABLES_RESERVADAS = [] {
    if (!qEnvironmentVariableIsSet("TMPDIR"))
        qputenv("TMPDIR", "/tmp");   // what QDir::tempPath() takes without it
    if (!qEnvironmentVariableIsSet("FIRMADOR_REGISTRO"))
        qputenv("FIRMADOR_REGISTRO", QByteArray());   // empty: the stand-in signer keeps no record
    // The desktop service that runs the stand-in signer wants a runtime
    // folder, which the signer's fixture would otherwise add mid-test.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        static QTemporaryDir ejecucion(QDir::tempPath() + QStringLiteral("/lanzador-ejecucion-XXXXXX"));
        if (ejecucion.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ejecucion.path()));
    }
    return true;
}();

} // namespace

AlmacenPrivado::AlmacenPrivado()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    _fijar("LOCALAPPDATA", m_dir->path().toUtf8());
}

AlmacenPrivado::~AlmacenPrivado()
{
    _carpetas_al_salir().push_back(std::move(m_dir));
    for (auto it = m_anteriores.crbegin(); it != m_anteriores.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void AlmacenPrivado::desviar_home()
{
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    _fijar("HOME", home.toUtf8());
    if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        m_anteriores.append(qMakePair(QByteArray("XDG_CONFIG_HOME"), std::optional<QByteArray>(qgetenv("XDG_CONFIG_HOME"))));
        qunsetenv("XDG_CONFIG_HOME");
    }
}

void AlmacenPrivado::_fijar(const char *nombre, const QByteArray &valor)
{
    std::optional<QByteArray> anterior;
    if (qEnvironmentVariableIsSet(nombre))
        anterior = qgetenv(nombre);
    m_anteriores.append(qMakePair(QByteArray(nombre), anterior));
    qputenv(nombre, valor);
}

Ajustes ajustes_de_prueba(const QString &servidor)
{
    return Ajustes(servidor, QStringLiteral("dev"), _storage());
}

std::unique_ptr<QWebEngineProfile> perfil_de_prueba()
{
    return _crear_perfil(ajustes_de_prueba(SERVIDOR_DEFAULT));
}

void soltar_perfil(std::unique_ptr<QWebEngineProfile> &perfil)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    perfil.reset();
}

void anadir_opcion_motor(const QByteArray &opcion)
{
    QByteArray opciones = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!opciones.split(' ').contains(opcion))
        opciones = (opciones + ' ' + opcion).trimmed();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", opciones);
}

namespace {

// A load still under way when a new one is asked (the tab's first page, whose
// script-visible state can be ready before its loadFinished) would otherwise
// answer for the new one.
bool _sin_carga_en_curso(QWebEnginePage *pagina, int limite_ms)
{
    return QTest::qWaitFor([pagina] { return !pagina->isLoading(); }, limite_ms);
}

} // namespace

bool cargar_sincrono(QWebEngineView *vista, const QUrl &url, int limite_ms)
{
    if (!_sin_carga_en_curso(vista->page(), limite_ms))
        return false;
    QSignalSpy terminado(vista, &QWebEngineView::loadFinished);
    vista->load(url);
    if (!terminado.wait(limite_ms))
        return false;
    return terminado.constLast().value(0).toBool();
}

bool cargar_html_sincrono(QWebEnginePage *pagina, const QString &html, const QUrl &base, int limite_ms)
{
    if (!_sin_carga_en_curso(pagina, limite_ms))
        return false;
    QSignalSpy terminado(pagina, &QWebEnginePage::loadFinished);
    pagina->setHtml(html, base);
    if (!terminado.wait(limite_ms))
        return false;
    return terminado.constLast().value(0).toBool();
}

QVariant evaluar_js_sincrono(QWebEnginePage *pagina, const QString &script, int limite_ms)
{
    // Shared with the callback: a result that comes after the limit must
    // still have somewhere to go.
    struct Estado {
        bool listo = false;
        QVariant valor;
    };
    auto estado = std::make_shared<Estado>();
    pagina->runJavaScript(script, [estado](const QVariant &valor) {
        estado->valor = valor;
        estado->listo = true;
    });
    if (!QTest::qWaitFor([estado] { return estado->listo; }, limite_ms))
        return {};
    return estado->valor;
}

namespace {

bool _esperar_js(const std::function<QWebEnginePage *()> &pagina, const QString &expresion, int limite_ms)
{
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < limite_ms) {
        QWebEnginePage *actual = pagina();
        if (!actual)
            return false;
        const int resto = int(limite_ms - reloj.elapsed());
        if (evaluar_js_sincrono(actual, expresion, qMax(resto, 1)).toBool())
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

bool esperar_js(QWebEnginePage *pagina, const QString &expresion, int limite_ms)
{
    // Events run between tries, and the page may go with them.
    const QPointer<QWebEnginePage> vigilada(pagina);
    return _esperar_js([&vigilada] { return vigilada.data(); }, expresion, limite_ms);
}

bool esperar_js(QWebEngineView *vista, const QString &expresion, int limite_ms)
{
    const QPointer<QWebEngineView> vigilada(vista);
    return _esperar_js([&vigilada] { return vigilada ? vigilada->page() : nullptr; }, expresion, limite_ms);
}

QByteArray leer_fichero(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ilegible>");
}

QString carpeta_capturas()
{
    QString carpeta = qEnvironmentVariable("LANZADOR_CAPTURAS");
    if (carpeta.isEmpty())
        carpeta = QStringLiteral(LANZADOR_BUILD "/capturas");
    QDir().mkpath(carpeta);
    return carpeta;
}

bool raton_atendido(QWebEngineView *vista)
{
    evaluar_js_sincrono(vista->page(), QStringLiteral("window.sondas = 0; document.addEventListener('mousemove',"
                                                  " () => ++window.sondas, true); true"));
    int k = 0;
    return QTest::qWaitFor(
        [&] {
            // Into the window's own events, not through the pointer: for a move
            // without buttons QTest moves the display's real pointer, and on a
            // display that other tests share, another window standing over that
            // point takes the move.
            QWidget *destino = vista->focusProxy();
            QWidget *ventana = destino->window();
            if (QWindow *w = ventana->windowHandle())
                QTest::mouseMove(w, destino->mapTo(ventana, QPoint(5 + k++ % 20, 5)));
            return evaluar_js_sincrono(vista->page(), "window.sondas").toInt() > 0;
        },
        20000);
}

bool enfocar_con_clic(QWebEngineView *vista, const QString &id, std::optional<QPoint> punto)
{
    for (int intento = 0; intento < 100; ++intento) {
        QWidget *destino = vista->focusProxy() ? vista->focusProxy() : vista;
        QTest::mouseClick(destino, Qt::LeftButton, {}, punto.value_or(destino->rect().center()));
        if (evaluar_js_sincrono(vista->page(), QStringLiteral("document.activeElement.id")).toString() == id)
            return true;
        QTest::qWait(50);   // a pause between tries, not a wait for the page
    }
    return false;
}

bool esperar_que(const std::function<bool()> &condicion, int limite_ms)
{
    if (condicion())
        return true;
    QEventLoop bucle;
    QTimer sondeo;
    sondeo.setInterval(2);
    QObject::connect(&sondeo, &QTimer::timeout, &bucle, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condicion())
            bucle.quit();
    });
    QTimer::singleShot(limite_ms, &bucle, &QEventLoop::quit);
    sondeo.start();
    bucle.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return condicion();
}

} // namespace lanzador::pruebas
