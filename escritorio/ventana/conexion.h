#pragma once

#include "arranque/ajustes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>

#include <functional>

class QTimer;
class QWebEnginePage;
class QWebEngineView;

namespace lanzador {

class Pestanas;
class Tema;

// Why a load of the server's pages failed, when the server could not be
// reached; Ninguna for every other failure (a stopped load, a certificate,
// a page of the server's that answers 500), which keeps the engine's page.
enum class CausaPerdida { Ninguna, Rechazada, Cortada, Tiempo, Nombre, Ruta, Pasarela };

CausaPerdida _causa_perdida(QWebEngineLoadingInfo::ErrorDomain dominio, int codigo);
// The plain line the launcher's page gives for the cause.
QString _texto_causa(CausaPerdida causa);

// Pause before probe number `intento` (0 for the first) of one wait.
inline constexpr int PAUSAS_SONDEO_MS[] = {1000, 2000, 4000, 8000, 15000};
inline constexpr int PAUSA_SONDEO_MINIMIZADA_MS = 60000;
int _pausa_sondeo_ms(int intento, bool minimizada);

// A tab is loaded again by a recovery at most this often, however often the
// server comes and goes.
inline constexpr int RECARGA_MINIMA_MS = 10000;
// How long a tab last reloaded at `ultima_ms` (negative: never) still has to
// wait at `ahora_ms`; 0 when it may reload now.
qint64 _espera_para_recargar(qint64 ultima_ms, qint64 ahora_ms, qint64 minimo_ms = RECARGA_MINIMA_MS);

// A load of the server's pages with no end after this long asks the server:
// when it does not answer the probe either, the load is given up as timed
// out; a server that answers is only slow (a long report), and is waited for.
inline constexpr int CARGA_CALLADA_MS = 30000;

inline const QString TEXTO_SIN_CONEXION = QStringLiteral("Sin conexion con el servidor. Reintentando...");
inline const QString TEXTO_CONEXION_RECUPERADA = QStringLiteral("Conexion recuperada");
inline constexpr int DURACION_RECUPERADA_MS = 5000;

// The launcher's page for a server that does not answer, from its resource,
// filled in: the address, the cause, the theme's colours. Its body carries
// "dark-mode" in the dark theme, as the dashboard's does, so that the
// theme's probe of the dashboard finds the theme unchanged.
QString _html_sin_conexion(const QString &direccion, CausaPerdida causa, bool oscuro);

// One probe of the address; runs on a thread of its own, so it may block,
// and must not touch the caller's objects.
using SondeoServidor = std::function<bool(const QString &direccion)>;
// The time and the pace of the watcher: ahora_ms is monotonic; every pause
// and the least time between two reloads of a tab are multiplied by escala
// (tests run the same schedule faster).
struct RelojConexion {
    std::function<qint64()> ahora_ms;
    double escala = 1.0;
};

// Whether the address is one of the launcher's pages for a lost server.
bool _es_pagina_propia(const QUrl &url);

// Watches the loads of the window's tabs. A main-frame load of the server's
// origin that fails because the server cannot be reached puts the
// launcher's own page in its tab; while any tab shows it, one probe at a
// time, off the GUI thread, asks the server at growing pauses, and the
// window's notice says so. When the server answers, every tab that shows
// the page loads the address that failed, once; a tab whose document is
// alive is never touched.
class VigilanteConexion : public QObject
{
    Q_OBJECT

public:
    // Watches every tab that `pestanas` gets from now on; `tema` (may be
    // null: dark) colours the page. Without a probe, the start-up's is
    // used; without a clock, the system's monotonic one.
    VigilanteConexion(Pestanas *pestanas, const Ajustes &ajustes, const Tema *tema = nullptr, SondeoServidor sondeo = {},
                      RelojConexion reloj = {}, QObject *parent = nullptr);
    ~VigilanteConexion() override;

    // Watches the loads of `pagina` (a tab's page, or the fresh page put
    // into a tab whose renderer died); once per page.
    void vigilar(QWebEnginePage *pagina);

    // Whether the page shows the launcher's page now.
    bool sin_conexion(const QWebEnginePage *pagina) const;
    // Whether a wait for the server goes on (a probe under way or to come).
    bool esperando() const { return _esperando; }
    // Probes that have been started, for the tests' counts.
    int sondeos() const { return _sondeos; }

    // "Reintentar ahora": a probe at once, unless one is under way.
    void reintentar_ahora();

Q_SIGNALS:
    // For the window's notice: the text and how long it stays (0: until the
    // next); an empty text takes the notice away.
    void aviso(const QString &texto, int duracion_ms);
    void pagina_mostrada(QWebEnginePage *pagina);
    // The next probe comes after this pause (the schedule's, times escala).
    void sondeo_programado(int pausa_ms);
    void sondeo_terminado(bool contesta);
    // The server has answered; the tabs that waited for it are loading.
    void recuperada();
    // A tab showing the page was asked to load its failed address again.
    void recargada(QWebEnginePage *pagina);

protected:
    // The window minimised or brought back: the pause under way is taken
    // again at the new pace.
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    struct Estado {
        QUrl fallida;                 // the address whose load failed
        CausaPerdida causa = CausaPerdida::Ninguna;
        bool mostrando = false;       // the launcher's page is (being) shown
        bool poniendo = false;        // setHtml asked, its load not ended yet
        bool formulario = false;      // the last main-frame navigation was a form's
        bool de_recuperacion = false; // the load under way is a recovery's
        bool pendiente = false;       // a reload waits for the least time between two
        qint64 ultima_recarga = -1;
        QUrl cargando;                // the server's address a load is under way for
        QTimer *callada = nullptr;    // that load's time without an end
        bool por_callada = false;     // waits for the probe's word on that load
    };

    void _carga(QWebEnginePage *pagina, const QWebEngineLoadingInfo &info);
    void _mostrar(QWebEnginePage *pagina, Estado &estado);
    void _empezar_espera();
    void _programar();
    void _sondear();
    void _carga_callada(QWebEnginePage *pagina);
    void _sondeo_hecho(bool contesta);
    void _recuperar();
    void _recargar(QWebEnginePage *pagina);
    void _avisar_cuando(int ms);
    void _revisar_fin();
    bool _alguna_espera() const;
    int _escalado(qint64 ms) const;

    Pestanas *_pestanas;
    const Ajustes _ajustes;
    QPointer<const Tema> _tema;
    SondeoServidor _sondeo;
    RelojConexion _reloj;
    QHash<QWebEnginePage *, Estado> _estados;
    QTimer *_temporizador = nullptr;
    bool _esperando = false;
    bool _sondeando = false;
    bool _aviso_puesto = false;
    int _intento = 0;
    int _sondeos = 0;
};

} // namespace lanzador
