// KELDOR demo: a small stand-in for the business server, so the launcher can
// be developed and tested without KELDOR.exe. It serves a login, a dashboard
// and a handful of pages that exercise what the launcher has to get right
// (popups, self-closing pages, titles, downloads, permission prompts).

#include "compat_http.h"
#include "factura.h"
#include "impresion_demo.h"
#include "menu_demo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <functional>

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

using Estado = QHttpServerResponder::StatusCode;

// _cookie_sesion writes this name and _token looks for it, so both sides change together.
constexpr char NOMBRE_COOKIE[] = "keldor_sesion";
// Used when neither --puerto nor puerto.txt gives a port; USO repeats the number as plain text and
// has to be kept in step.
constexpr quint16 PUERTO_POR_DEFECTO = 5000;
// Exit codes: 1 when the port could not be opened, 2 when the command line or the port file holds
// something unusable. Help and a normal quit give 0.
constexpr int CODIGO_SIN_ESCUCHA = 1;
constexpr int CODIGO_USO_INCORRECTO = 2;
// Keeps a pasted novel in the user field from ending up in every page.
constexpr int LARGO_MAXIMO_USUARIO = 80;

// Both icon paths rely on the route registered for each file in :/estatico, so renaming the
// resource means renaming it here too.
const QString ICONO_GENERAL = QStringLiteral("/estatico/icono.png");
const QString ICONO_DOCUMENTO = QStringLiteral("/estatico/icono-documento.png");
const QString TEXTO_FALTAN_DATOS = QStringLiteral("Usuario y clave obligatorios");

// Pages whose content never changes; title nullptr means "no <title> at all".
struct PaginaFija
{
    // These strings go through QString::fromLatin1, so a UTF-8 accent typed here would come out
    // garbled.
    const char *ruta;
    const char *titulo;
    const char *fragmento;
};

// A new row is enough to add a page behind the login, provided :/paginas holds its fragment;
// without it the first visit ends the process in _leer_recurso.
const PaginaFija PAGINAS_FIJAS[] = {
    {"/ventanas", "Ventanas - KELDOR", "ventanas"},
    {"/autocierre", "Autocierre - KELDOR", "autocierre"},
    {"/titulo-largo", "Informe detallado de ventas por region y trimestre - KELDOR", "titulo-largo"},
    {"/sin-titulo", nullptr, "sin-titulo"},
    {"/descarga", "Descarga - KELDOR", "descarga"},
    {"/permisos", "Permisos - KELDOR", "permisos"},
    {"/emergente", "Emergente - KELDOR", "emergente"},
    {"/factura", "Factura F-2026-0042 - KELDOR", "factura"},
};

QByteArray _leer_recurso(const QString &ruta)
{
    // Resources are part of the program, so a missing one is fatal: qFatal ends the process and
    // callers need no error path.
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::ReadOnly))
        qFatal("Falta el recurso %s", qPrintable(ruta));
    return fichero.readAll();
}

QString _fragmento(const QString &nombre)
{
    return QString::fromUtf8(_leer_recurso(QStringLiteral(":/paginas/%1.html").arg(nombre)));
}

// Single pass over {{marcas}}: text inserted for one mark is never scanned
// again, so a user name like "{{contenido}}" stays literal. Values are HTML.
QString _rellenar(const QString &plantilla, const QHash<QString, QString> &valores)
{
    // Only lowercase letters and underscores form a mark; {{Titulo}} or {{n1}} stays in the output
    // as written.
    static const QRegularExpression marca(QStringLiteral("\\{\\{([a-z_]+)\\}\\}"));
    QString salida;
    qsizetype desde = 0;
    auto coincidencias = marca.globalMatch(plantilla);
    while (coincidencias.hasNext()) {
        const auto m = coincidencias.next();
        // Copies the literal text since the previous mark. With "Hola {{usuario}}!" and usuario =
        // Ana, the mark spans 5 to 16: "Hola " is copied, then "Ana", and the tail from 16 adds
        // "!".
        salida += QStringView(plantilla).mid(desde, m.capturedStart() - desde);
        // A mark without a value becomes empty text, so a forgotten key leaves a gap in the page
        // and not an error.
        salida += valores.value(m.captured(1));
        desde = m.capturedEnd();
    }
    salida += QStringView(plantilla).mid(desde);
    return salida;
}

QByteArray _token_nuevo()
{
    // 8 x 32 bits make 256 random bits, 64 characters in hexadecimal. Hex digits need no quoting
    // in a cookie and cannot clash with the ';' that _token splits on.
    quint32 trozos[8];
    // system() draws from the operating system's generator, not from the seeded global one,
    // because knowing a token is all it takes to use a session.
    QRandomGenerator::system()->fillRange(trozos);
    return QByteArray(reinterpret_cast<const char *>(trozos), sizeof(trozos)).toHex();
}

QByteArray _cookie_sesion(const QByteArray &valor, bool borrar)
{
    // Path=/ makes the browser send the cookie to every route, not just those beside /login.
    // Without Max-Age it lasts as long as the browser session.
    QByteArray cookie = NOMBRE_COOKIE + QByteArray("=") + valor
                        + "; Path=/; HttpOnly; SameSite=Lax";
    // The browser replaces a cookie only when name and path match, so deletion reuses the same
    // text and just adds the expiry.
    if (borrar)
        cookie += "; Max-Age=0";
    return cookie;
}

// HTML forms send spaces as '+', which QUrlQuery leaves alone.
QUrlQuery _formulario(const QByteArray &cuerpo)
{
    QByteArray texto = cuerpo;
    // This must happen before percent-decoding, which queryItemValue does later: "Ana+Ruiz%2B"
    // becomes "Ana Ruiz%2B" here and "Ana Ruiz+" there. Swapped, a real plus sign would turn into
    // a space.
    texto.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(texto));
}

// Chosen by suffix, letter case included. A new kind of static file needs its own line here, or it
// goes out as generic binary data.
QByteArray _tipo_mime(const QString &fichero)
{
    if (fichero.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (fichero.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (fichero.endsWith(QLatin1String(".png")))
        return "image/png";
    return "application/octet-stream";
}

QHttpServerResponse _redirigir(const QByteArray &destino)
{
    // 303 makes the browser follow with a GET even after a POST, so reloading the page after login
    // does not send the form again.
    QHttpServerResponse respuesta(Estado::SeeOther);
    demo::compat::anadirCabecera(respuesta, "Location", destino);
    demo::compat::anadirCabecera(respuesta, "Cache-Control", "no-store");
    return respuesta;
}

class ServidorDemo
{
public:
    // The routes capture this, so the object has to stay at the same address and outlive the event
    // loop that calls them.
    ServidorDemo() { _registrar_rutas(); }

    // Returns the port actually bound (useful with 0), or 0 with *error set.
    quint16 escuchar(const QHostAddress &direccion, quint16 puerto, QString *error)
    {
        // Owned here until enlazar accepts it, so both failure paths delete it by hand, the first
        // one only after reading its error code.
        auto *tcp = new QTcpServer;
        if (!tcp->listen(direccion, puerto)) {
            *error = QStringLiteral("no se pudo escuchar en %1:%2: %3")
                         .arg(direccion.toString())
                         .arg(puerto)
                         .arg(_motivo(tcp->serverError()));
            delete tcp;
            return 0;
        }
        // With puerto 0 the system picks a free port and only the socket knows which. A listening
        // socket never reports 0, which leaves that value free to mean failure.
        const quint16 elegido = tcp->serverPort();
        if (!demo::compat::enlazar(m_http, tcp)) {
            *error = QStringLiteral("no se pudo iniciar el servidor web");
            delete tcp;
            return 0;
        }
        return elegido;
    }

private:
    using Vista = std::function<QHttpServerResponse(const QHttpServerRequest &, const QString &usuario)>;

    // Gives the likely start-up failures a readable text in Spanish; the rest show Qt's numeric
    // code.
    static QString _motivo(QAbstractSocket::SocketError codigo)
    {
        switch (codigo) {
        case QAbstractSocket::AddressInUseError:
            return QStringLiteral("el puerto ya esta en uso");
        case QAbstractSocket::SocketAccessError:
            return QStringLiteral("no hay permiso para usar ese puerto");
        case QAbstractSocket::SocketAddressNotAvailableError:
            return QStringLiteral("la direccion no pertenece a este equipo");
        default:
            return QStringLiteral("error de red (%1)").arg(int(codigo));
        }
    }

    void _registrar_rutas()
    {
        // Both modules receive the session check as a callback, so the session table stays
        // private; an empty name means no session.
        demo::registrar_menu(m_http, [this](const QHttpServerRequest &peticion) { return _usuario(peticion); });
        demo::registrar_impresion(m_http, [this](const QHttpServerRequest &peticion) { return _usuario(peticion); });

        m_http.route(QStringLiteral("/salud"), [] {
            return QHttpServerResponse("text/plain; charset=utf-8", QByteArray("ok"));
        });

        // The folder is listed once, at start-up, and each file gets its own exact route. No
        // resource path is ever built from the request.
        const QStringList estaticos = QDir(QStringLiteral(":/estatico")).entryList(QDir::Files);
        for (const QString &nombre : estaticos) {
            // nombre is captured by value because the handler runs long after the loop variable is
            // gone.
            m_http.route(QStringLiteral("/estatico/") + nombre, [nombre] {
                QHttpServerResponse respuesta(_tipo_mime(nombre),
                                              _leer_recurso(QStringLiteral(":/estatico/") + nombre));
                demo::compat::anadirCabecera(respuesta, "Cache-Control", "no-cache");
                return respuesta;
            });
        }
        // Engines still probe /favicon.ico on pages they have not parsed yet.
        m_http.route(QStringLiteral("/favicon.ico"), [] {
            return QHttpServerResponse("image/png", _leer_recurso(QStringLiteral(":/estatico/icono.png")));
        });

        // Without a session the root itself is the login page (status 200):
        // the launcher probes "/" and must see the server as healthy.
        m_http.route(QStringLiteral("/"), [this](const QHttpServerRequest &peticion) {
            const QString usuario = _usuario(peticion);
            if (usuario.isEmpty())
                return _acceso(QString(), false);
            // _rellenar inserts values as HTML, so the name is escaped first: "<b>" arrives as
            // "&lt;b&gt;".
            return _pagina(QStringLiteral("Panel - KELDOR"), _fragmento(QStringLiteral("panel")),
                           {{QStringLiteral("usuario"), usuario.toHtmlEscaped()}}, usuario);
        });

        m_http.route(QStringLiteral("/login"), [this](const QHttpServerRequest &peticion) {
            // The route takes any method; opening /login by hand goes to the root, which shows the
            // form or the dashboard depending on the session.
            if (peticion.method() != QHttpServerRequest::Method::Post)
                return _redirigir("/");
            const QUrlQuery datos = _formulario(peticion.body());
            // Decoded, then trimmed, then cut to 80. A name made of spaces, sent as "usuario=+++",
            // is therefore empty and counts as missing.
            const QString usuario = datos.queryItemValue(QStringLiteral("usuario"), QUrl::FullyDecoded)
                                        .trimmed()
                                        .left(LARGO_MAXIMO_USUARIO);
            // Not trimmed, unlike the name: a clave of spaces alone counts as present.
            const QString clave = datos.queryItemValue(QStringLiteral("clave"), QUrl::FullyDecoded);
            // Shows the form again with the typed name kept; no session is created or removed.
            if (usuario.isEmpty() || clave.isEmpty())
                return _acceso(usuario, true);

            // A fresh token on every login; the old one, if any, dies.
            m_sesiones.remove(_token(peticion));
            const QByteArray token = _token_nuevo();
            m_sesiones.insert(token, usuario);
            QHttpServerResponse respuesta = _redirigir("/");
            demo::compat::anadirCabecera(respuesta, "Set-Cookie", _cookie_sesion(token, false));
            return respuesta;
        });

        m_http.route(QStringLiteral("/logout"), [this](const QHttpServerRequest &peticion) {
            // Without a cookie the token is empty; no entry has an empty key, since _token_nuevo
            // gives 64 characters, so nothing is removed.
            m_sesiones.remove(_token(peticion));
            QHttpServerResponse respuesta = _redirigir("/");
            // Sent even when the token was unknown, so a stale cookie disappears from the browser
            // as well.
            demo::compat::anadirCabecera(respuesta, "Set-Cookie", _cookie_sesion(QByteArray(), true));
            return respuesta;
        });

        for (const PaginaFija &fija : PAGINAS_FIJAS) {
            // A nullptr title turns into an empty string, which _pagina takes as "no <title>".
            const QString titulo = fija.titulo ? QString::fromLatin1(fija.titulo) : QString();
            const QString fragmento = QString::fromLatin1(fija.fragmento);
            _con_sesion(QString::fromLatin1(fija.ruta),
                        [this, titulo, fragmento](const QHttpServerRequest &, const QString &usuario) {
                            return _pagina(titulo, _fragmento(fragmento), {}, usuario);
                        });
        }

        _con_sesion(QStringLiteral("/documento"), [this](const QHttpServerRequest &peticion,
                                                         const QString &usuario) {
            bool valido = false;
            // A missing, non-numeric or out-of-range n falls back to 1: "7" gives Documento 7,
            // while "abc", "0" and "100000" give Documento 1.
            int numero = peticion.query().queryItemValue(QStringLiteral("n")).toInt(&valido);
            if (!valido || numero < 1 || numero > 99999)
                numero = 1;
            // The text is rebuilt from the number, so "007" shows as 7 and only digits reach the
            // page, which is why n needs no escaping.
            const QString n = QString::number(numero);
            return _pagina(QStringLiteral("Documento %1 - KELDOR").arg(n),
                           _fragmento(QStringLiteral("documento")), {{QStringLiteral("n"), n}},
                           usuario, ICONO_DOCUMENTO);
        });

        _con_sesion(QStringLiteral("/factura.pdf"), [](const QHttpServerRequest &, const QString &) {
            return QHttpServerResponse("application/pdf", demo::pdf_factura());
        });

        _con_sesion(QStringLiteral("/descarga/informe.txt"), [](const QHttpServerRequest &,
                                                                const QString &) {
            QHttpServerResponse respuesta("text/plain; charset=utf-8",
                                          _leer_recurso(QStringLiteral(":/datos/informe.txt")));
            // "attachment" makes the browser save the file; plain text would otherwise open as a
            // page and no download would start.
            demo::compat::anadirCabecera(respuesta, "Content-Disposition",
                                         "attachment; filename=\"informe.txt\"");
            demo::compat::anadirCabecera(respuesta, "Cache-Control", "no-store");
            return respuesta;
        });

        // Answers paths that no route matched, with or without a session: an empty user only drops
        // the menu. The status is 404, not a redirect to the login.
        demo::compat::ponerManejadorSinRuta(m_http, [this](const QHttpServerRequest &peticion) {
            return _pagina(QStringLiteral("Pagina no encontrada - KELDOR"),
                           _fragmento(QStringLiteral("no-encontrada")), {}, _usuario(peticion),
                           ICONO_GENERAL, Estado::NotFound);
        });
    }

    // Every page except login, health and static files needs a session;
    // without one the browser goes back to "/", which shows the login.
    void _con_sesion(const QString &ruta, Vista vista)
    {
        // Looks the user up once and passes it on, so a vista can count on a name that is not
        // empty. The requested path is not remembered: after logging in the browser lands on "/".
        m_http.route(ruta, [this, vista](const QHttpServerRequest &peticion) {
            const QString usuario = _usuario(peticion);
            if (usuario.isEmpty())
                return _redirigir("/");
            return vista(peticion, usuario);
        });
    }

    QHttpServerResponse _acceso(const QString &usuario, bool faltanDatos) const
    {
        // Inserted as raw HTML, which works because the message is a constant without markup.
        const QString error = faltanDatos
            ? QStringLiteral("<p id=\"error\" class=\"error\" role=\"alert\">%1</p>").arg(TEXTO_FALTAN_DATOS)
            : QString();
        // The typed name only refills the field. The user passed to _pagina is empty because
        // nobody has logged in yet, and that hides the menu.
        return _pagina(QStringLiteral("Acceso - KELDOR"), _fragmento(QStringLiteral("login")),
                       {{QStringLiteral("usuario"), usuario.toHtmlEscaped()},
                        {QStringLiteral("error"), error}},
                       QString());
    }

    // Wraps a fragment in the shared layout. An empty title leaves the page
    // without <title>, on purpose: the launcher has to name such tabs itself.
    QHttpServerResponse _pagina(const QString &titulo, const QString &fragmento,
                                const QHash<QString, QString> &valores, const QString &usuario,
                                const QString &icono = ICONO_GENERAL,
                                Estado estado = Estado::Ok) const
    {
        const QString menu = usuario.isEmpty()
            ? QString()
            : _rellenar(_fragmento(QStringLiteral("menu")),
                        {{QStringLiteral("usuario"), usuario.toHtmlEscaped()}});
        // The fragment is filled on its own before it enters the layout, so marks typed into its
        // values are not replaced by the outer pass. The layout's marks and the fragment's can
        // share names without clashing.
        const QString cuerpo = _rellenar(
            _fragmento(QStringLiteral("plantilla")),
            {{QStringLiteral("titulo"),
              titulo.isEmpty() ? QString() : QStringLiteral("<title>%1</title>").arg(titulo.toHtmlEscaped())},
             {QStringLiteral("icono"), icono},
             {QStringLiteral("menu"), menu},
             {QStringLiteral("contenido"), _rellenar(fragmento, valores)}});

        QHttpServerResponse respuesta("text/html; charset=utf-8", cuerpo.toUtf8(), estado);
        // Pages carry the user's name and depend on the session; a stored copy could still be
        // shown after logout.
        demo::compat::anadirCabecera(respuesta, "Cache-Control", "no-store");
        demo::compat::anadirCabecera(respuesta, "X-Content-Type-Options", "nosniff");
        return respuesta;
    }

    static QByteArray _token(const QHttpServerRequest &peticion)
    {
        // The '=' is part of the prefix, so a cookie called keldor_sesion2 does not match.
        const QByteArray prefijo = NOMBRE_COOKIE + QByteArray("=");
        for (const QByteArray &linea : demo::compat::valoresCabecera(peticion, "Cookie")) {
            // "tema=oscuro; keldor_sesion=ab12" splits into two pieces, the second with a leading
            // space that trimmed() removes, and yields "ab12". The first match wins.
            for (const QByteArray &trozo : linea.split(';')) {
                const QByteArray cookie = trozo.trimmed();
                if (cookie.startsWith(prefijo))
                    return cookie.mid(prefijo.size());
            }
        }
        return QByteArray();
    }

    QString _usuario(const QHttpServerRequest &peticion) const
    {
        const QByteArray token = _token(peticion);
        // An unknown token, such as one kept from before a restart, gives an empty name, the same
        // as no cookie. That is unambiguous because /login never stores an empty name.
        return token.isEmpty() ? QString() : m_sesiones.value(token);
    }

    QHttpServer m_http;
    QHash<QByteArray, QString> m_sesiones;  // token -> user; memory only, by design
};

void _escribir(std::FILE *destino, const QString &linea)
{
    std::fputs(qPrintable(linea + QLatin1Char('\n')), destino);
    // Output to a pipe is buffered; without the flush, a process waiting for the start-up line
    // might not see it while the server runs.
    std::fflush(destino);
}

// Printed in place of the parser's own help, so option names and defaults here must follow those
// declared in main.
const char USO[] =
    "Uso: KELDOR.exe [--direccion ADDR] [--puerto N]\n"
    "  --direccion ADDR  direccion IP en la que escuchar (por defecto 127.0.0.1)\n"
    "  --puerto N        puerto TCP (por defecto el de puerto.txt junto al programa, o 5000;\n"
    "                    0 = uno libre cualquiera)\n";

// SIGTERM/SIGINT leave through the event loop, so sockets close properly and
// the exit code is 0. A signal handler may only write(); the notifier does the rest.
#if defined(Q_OS_UNIX)
int g_tuberia_senal[2] = {-1, -1};

void _al_recibir_senal(int)
{
    // The byte's value does not matter and nobody reads it: the notifier reacts to the other end
    // becoming readable.
    const char aviso = 1;
    (void)!::write(g_tuberia_senal[1], &aviso, 1);
}

void _salir_limpio_con_senales(QCoreApplication &app)
{
    // On failure the signals keep their default action and end the process without passing through
    // the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_tuberia_senal) != 0)
        return;
    // The pair and the notifier must exist before sigaction installs the handler, which would
    // otherwise write to descriptor -1. A signal that arrives before exec() is not lost: its byte
    // waits until the loop starts.
    auto *notificador = new QSocketNotifier(g_tuberia_senal[0], QSocketNotifier::Read, &app);
    QObject::connect(notificador, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction accion = {};
    accion.sa_handler = _al_recibir_senal;
    sigemptyset(&accion.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    accion.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &accion, nullptr);
    sigaction(SIGINT, &accion, nullptr);
}
#elif defined(Q_OS_WIN)
BOOL WINAPI _al_cerrar_consola(DWORD)
{
    // Windows runs this handler on a thread of its own, so quit is queued for the application's
    // thread and not called directly.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    // Marks the event as handled, so the default handler, which would end the process, is not
    // called.
    return TRUE;
}

void _salir_limpio_con_senales(QCoreApplication &)
{
    SetConsoleCtrlHandler(_al_cerrar_consola, TRUE);
}
#else
void _salir_limpio_con_senales(QCoreApplication &) {}
#endif

} // namespace

// Settles every option before opening a socket: a bad command line exits with 2 without touching
// the network, and the address is printed only once the server is listening.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KELDOR demo"));
    // Before anything is printed: whoever reads the start-up line may stop
    // us right away and must still get a clean exit.
    _salir_limpio_con_senales(app);

    QCommandLineParser opciones;
    // The descriptions stay empty because USO is the help text.
    const QCommandLineOption ayuda({QStringLiteral("h"), QStringLiteral("ayuda")}, QString());
    const QCommandLineOption direccion(QStringLiteral("direccion"), QString(), QStringLiteral("ADDR"),
                                       QStringLiteral("127.0.0.1"));
    // The launcher starts the server without arguments; a puerto.txt beside
    // the executable moves it off 5000 (tests run several side by side).
    QString puerto_por_defecto = QString::number(PUERTO_POR_DEFECTO);
    QFile fichero_puerto(QCoreApplication::applicationDirPath() + QStringLiteral("/puerto.txt"));
    // The file only replaces the option's default, so --puerto still wins. "5001\n" is trimmed to
    // "5001"; an empty or non-numeric file is caught by the port check below and exits with 2.
    if (fichero_puerto.open(QIODevice::ReadOnly))
        puerto_por_defecto = QString::fromUtf8(fichero_puerto.readAll()).trimmed();
    const QCommandLineOption puerto(QStringLiteral("puerto"), QString(), QStringLiteral("N"),
                                    puerto_por_defecto);
    opciones.addOptions({ayuda, direccion, puerto});

    // parse() returns errors, whereas process() would print its own text and exit. A failure
    // without unknown names means an option lacks its value.
    if (!opciones.parse(QCoreApplication::arguments())) {
        const QStringList desconocidas = opciones.unknownOptionNames();
        _escribir(stderr, desconocidas.isEmpty()
                              ? QStringLiteral("KELDOR demo: falta el valor de una opcion")
                              : QStringLiteral("KELDOR demo: opcion desconocida: %1").arg(desconocidas.join(u' ')));
        std::fputs(USO, stderr);
        return CODIGO_USO_INCORRECTO;
    }
    if (opciones.isSet(ayuda)) {
        std::fputs(USO, stdout);
        return 0;
    }

    QHostAddress ip;
    const QString textoIp = opciones.value(direccion);
    // setAddress accepts only numeric addresses and looks up no names, so localhost is translated
    // here.
    if (textoIp.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        ip = QHostAddress(QHostAddress::LocalHost);
    else if (!ip.setAddress(textoIp)) {
        _escribir(stderr, QStringLiteral("KELDOR demo: direccion no valida: %1").arg(textoIp));
        return CODIGO_USO_INCORRECTO;
    }
    bool puertoValido = false;
    const uint numeroPuerto = opciones.value(puerto).toUInt(&puertoValido);
    // Checked before narrowing to quint16, where 65536 would wrap to 0 and silently mean "any free
    // port". Negative numbers already fail in toUInt.
    if (!puertoValido || numeroPuerto > 65535) {
        _escribir(stderr, QStringLiteral("KELDOR demo: puerto no valido: %1").arg(opciones.value(puerto)));
        return CODIGO_USO_INCORRECTO;
    }

    ServidorDemo servidor;
    QString error;
    const quint16 escuchando = servidor.escuchar(ip, quint16(numeroPuerto), &error);
    if (escuchando == 0) {
        _escribir(stderr, QStringLiteral("KELDOR demo: ") + error);
        return CODIGO_SIN_ESCUCHA;
    }

    // QUrl adds the brackets an IPv6 host needs, so ::1 is written as [::1]. The port is the one
    // actually bound, which is how the reader learns it after --puerto 0.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ip.toString());
    url.setPort(escuchando);
    _escribir(stdout, QStringLiteral("KELDOR demo escuchando en ") + url.toString());
    return app.exec();
}
