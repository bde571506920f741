#pragma once

// Helpers for tests that drive real web pages: a loopback HTTP server that
// serves fixtures by path, synchronous load and script helpers, and a private
// per-user folder so that the web storage of one test is nobody else's.

#include "arranque/ajustes.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace lanzador::pruebas {

struct RespuestaHttp {
    QByteArray cuerpo;
    QByteArray tipo = "text/html; charset=utf-8";
    int estado = 200;
    QList<QPair<QByteArray, QByteArray>> cabeceras;   // extra headers, as sent
    bool sin_respuesta = false;   // a service that hangs: nothing is ever sent back

    void anadir_cabecera(const QByteArray &nombre, const QByteArray &valor)
    {
        cabeceras.append(qMakePair(nombre, valor));
    }
};

// "302 Found" to `destino`, as a server answers that sends the client on.
RespuestaHttp respuesta_redireccion(const QUrl &destino);

struct PeticionHttp {
    QByteArray metodo;
    QString ruta;                             // path without the query
    QUrl url;                                 // path and query as requested
    QHash<QByteArray, QByteArray> cabeceras;  // names in lower case
};

// HTTP/1.1 on loopback, one request per connection. Paths that were given a
// response get it; every other path gets a 404. Every request is recorded.
class ServidorPaginas : public QObject
{
public:
    explicit ServidorPaginas(QObject *parent = nullptr);
    ~ServidorPaginas() override;

    // Listens on a free port of the given address, or on `puerto`; false
    // when it cannot.
    bool escuchar(const QHostAddress &direccion = QHostAddress::LocalHost, quint16 puerto = 0);
    // Goes away as a server that stops does: no more listening, open
    // connections cut. escuchar() on the same port brings it back.
    void parar();
    quint16 puerto() const;
    // "http://127.0.0.1:PUERTO", the form a server address takes (no
    // trailing slash).
    QString base() const;
    // base() plus the path (and query), e.g. url("/pagina?x=1").
    QUrl url(const QString &ruta = QStringLiteral("/")) const;

    void servir(const QString &ruta, const RespuestaHttp &respuesta);
    void servir_html(const QString &ruta, const QString &html);

    QList<PeticionHttp> peticiones() const { return m_peticiones; }
    int veces_pedida(const QString &ruta) const;

private:
    void _leer(QTcpSocket *socket);
    void _responder(QTcpSocket *socket, const PeticionHttp &peticion);

    QTcpServer m_servidor;
    QHash<QString, RespuestaHttp> m_respuestas;
    QHash<QTcpSocket *, QByteArray> m_recibido;
    QList<PeticionHttp> m_peticiones;
};

// A private folder for what the launcher keeps per user: LOCALAPPDATA points
// into it while the object lives (set it BEFORE constructing a Navegador).
// desviar_home() also points HOME there (and clears XDG_CONFIG_HOME), so that
// the engine's default download folder lies inside it too.
// The engine goes on writing into a profile's folders for a while after the
// profile is deleted, so the folder itself is removed only at the end of the
// process, once the engine has shut down.
class AlmacenPrivado
{
public:
    AlmacenPrivado();
    ~AlmacenPrivado();
    AlmacenPrivado(const AlmacenPrivado &) = delete;
    AlmacenPrivado &operator=(const AlmacenPrivado &) = delete;

    bool valido() const { return m_dir->isValid(); }
    QString ruta() const { return m_dir->path(); }
    void desviar_home();

private:
    void _fijar(const char *nombre, const QByteArray &valor);

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_anteriores;
};

// The settings a window under test runs with: the given server, version
// "dev", and the storage folder that LOCALAPPDATA names at the call (the
// AlmacenPrivado's, once one exists).
Ajustes ajustes_de_prueba(const QString &servidor);

// A profile as the start-up makes it, on the storage folder that
// LOCALAPPDATA names at the call; the windows of a test share it.
std::unique_ptr<QWebEngineProfile> perfil_de_prueba();
// Deletes the profile once what the event loop still had to delete has gone:
// a page that waited for its dialog goes before its profile.
void soltar_perfil(std::unique_ptr<QWebEngineProfile> &perfil);

// Appends an option to QTWEBENGINE_CHROMIUM_FLAGS. Only takes effect before
// the application object exists (call it from a test's main()).
void anadir_opcion_motor(const QByteArray &opcion);

// Loads url into the view and waits for loadFinished; answers its result
// (false too when it did not come within the limit). A load already under way
// is let finish first, so its loadFinished is never taken for this one's.
bool cargar_sincrono(QWebEngineView *vista, const QUrl &url, int limite_ms = 20000);

// Sets html with the given base URL (which gives the document its origin)
// and waits for loadFinished, the same way.
bool cargar_html_sincrono(QWebEnginePage *pagina, const QString &html, const QUrl &base,
                          int limite_ms = 20000);

// Runs a script in the page's main world and waits for its result: null,
// bool, number or text as the engine converts it; an invalid QVariant when
// no result came within the limit.
QVariant evaluar_js_sincrono(QWebEnginePage *pagina, const QString &script, int limite_ms = 20000);

// Evaluates the expression again and again, with events running, until it
// is true or the limit passes; answers whether it became true. A page that
// is deleted meanwhile answers false.
bool esperar_js(QWebEnginePage *pagina, const QString &expresion, int limite_ms = 20000);
// The same in whatever page the view holds at each try: the launcher gives a
// view a fresh page when its renderer died, and deletes the old one.
bool esperar_js(QWebEngineView *vista, const QString &expresion, int limite_ms = 20000);

// The whole file, or "<ilegible>" when it cannot be read.
QByteArray leer_fichero(const QString &ruta);

// Where tests leave images for a person to look at: <build>/capturas, or the
// folder LANZADOR_CAPTURAS names; made when missing.
QString carpeta_capturas();

// Moves the mouse over the view until its page sees a move, so that a click
// sent next is not lost: for a moment after a load, Qt 6.8's engine drops
// input that 6.4's delivers.
bool raton_atendido(QWebEngineView *vista);

// Clicks into the view as a user does, at `punto` or else in its middle,
// until the page's element `id` has the focus; answers whether it came to
// have it. The first frames of a new page are not yet hit-testable.
bool enfocar_con_clic(QWebEngineView *vista, const QString &id, std::optional<QPoint> punto = std::nullopt);

// Waits until the condition holds or the limit passes, with the event loop
// running all the while; answers whether it came to hold. Unlike
// QTest::qWaitFor, which sleeps between passes, it answers each of the
// engine's round trips at once, which counts where a run makes thousands.
// Deferred deletes are carried out as they come, as in qWaitFor.
bool esperar_que(const std::function<bool()> &condicion, int limite_ms = 20000);

} // namespace lanzador::pruebas
