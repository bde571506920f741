#pragma once

// What the launcher remembers from one start to the next: the zoom the user
// gave each host's pages and the screen the window was last on, in one small
// file of the storage folder.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QScreen;
class QTimer;
class QWebEngineView;
class QWidget;

namespace lanzador {

class Pestanas;

// Beside the profile's data and cache folders, so the cache-epoch purge,
// which removes only those, leaves it.
inline const QString FICHERO_RECUERDOS = QStringLiteral("recuerdos.json");
inline constexpr int VERSION_RECUERDOS = 1;
// The hosts kept, the most recently used ones.
inline constexpr int MAXIMO_HOSTS_RECORDADOS = 200;
// A burst of changes (Ctrl+plus held down) is written once, this long after
// its first change.
inline constexpr int ESPERA_ESCRITURA_RECUERDOS_MS = 1000;

// A screen as it is remembered: its name and where it stands on the desktop.
struct IdentidadPantalla {
    QString nombre;
    QRect geometria;

    bool operator==(const IdentidadPantalla &otra) const
    {
        return nombre == otra.nombre && geometria == otra.geometria;
    }
};

IdentidadPantalla _identidad_de(const QScreen *pantalla);

// The screen to open on, as a position in `pantallas`: the remembered one
// when a screen with the same name stands at the same place, otherwise the
// primary one (`primaria`). A name alone is not enough: Windows hands
// "\\.\DISPLAY2" to whichever monitor comes second, X to whatever is plugged
// into a port, so after a change of monitors the same name can be another
// panel somewhere else; and where the layout has changed, the primary
// screen is the one place certain to be seen.
int _elegir_pantalla(const std::optional<IdentidadPantalla> &recordada, const QList<IdentidadPantalla> &pantallas,
                     int primaria);

// The key a page's zoom is kept under: the host of an http or https address,
// with its port when one is given; empty for every other page (the
// launcher's own data: pages, about:blank), which neither read nor write it.
QString _host_de_zoom(const QUrl &url);

class Recuerdos : public QObject
{
    Q_OBJECT

public:
    // Whole or not at all, as _escribir_sin_seguir_enlaces.
    using Escritor = std::function<bool(const QString &ruta, const QByteArray &datos, QString *error)>;
    using Reloj = std::function<QDateTime()>;

    // Reads `ruta` at once; a missing file remembers nothing, a broken one
    // likewise with one line in the log. Without an escritor, the file goes
    // through _escribir_sin_seguir_enlaces; without a reloj, the time is the
    // system's.
    explicit Recuerdos(const QString &ruta, Escritor escritor = {}, Reloj reloj = {}, QObject *padre = nullptr);
    // A change still waiting for its write is written now.
    ~Recuerdos() override;

    QString ruta() const { return _ruta; }

    // The zoom remembered for the page's host; none for a host without one
    // and for pages of the launcher's own.
    std::optional<double> zoom(const QUrl &url) const;
    // The user gave the page's host this zoom (kept within the steps), or
    // took it back to normal (none, or 1.0): the entry goes. Announced to
    // the other tabs through zoom_cambiado; nothing for pages of our own.
    void fijar_zoom(const QUrl &url, std::optional<double> factor);
    // A page of the host was shown at its zoom: the host counts as used.
    void usar(const QUrl &url);

    std::optional<IdentidadPantalla> pantalla() const { return _pantalla; }
    void fijar_pantalla(const IdentidadPantalla &pantalla);

    // Writes now what has changed since the last write (the window's close).
    void guardar();

Q_SIGNALS:
    // factor 1.0 when the host's zoom was taken back.
    void zoom_cambiado(const QString &host, double factor);
    // After every write tried; ok false when it failed (the old file stays).
    void escrito(bool ok);

private:
    struct Zoom {
        double factor = 1.0;
        qint64 usado_ms = 0;
    };

    void _leer();
    QByteArray _documento() const;
    void _cambiado();
    void _recortar();

    QString _ruta;
    Escritor _escritor;
    Reloj _reloj;
    QHash<QString, Zoom> _zooms;
    std::optional<IdentidadPantalla> _pantalla;
    bool _pendiente = false;      // changed since the last write
    QTimer *_espera = nullptr;    // child: the write of a burst
};

// The remembered zoom follows the view: each page it commits takes its
// host's zoom (normal for a host without one); pages of our own keep
// whatever zoom the view had.
void _seguir_zoom(QWebEngineView *vista, Recuerdos *recuerdos);

// The zoom the user gave one tab of a host goes to the other tabs showing
// that host, as browsers do.
void _zoom_en_pestanas(Pestanas *pestanas, const QString &host, double factor);

// Puts a window not yet shown on the remembered screen (or the primary one),
// so that showMaximized maximises it there.
void _colocar_en_pantalla(QWidget *ventana, const std::optional<IdentidadPantalla> &recordada);

// Keeps in `recuerdos` the screen of a shown window each time it moves to
// another one.
void _recordar_pantalla(QWidget *ventana, Recuerdos *recuerdos);

} // namespace lanzador
