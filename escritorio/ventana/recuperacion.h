#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QWebEnginePage;
class QWebEngineView;

namespace lanzador {

class Pestanas;

inline const QString TEXTO_PAGINA_CAIDA = QStringLiteral("Esta pagina ha dejado de funcionar.");
inline const QString TEXTO_RECARGAR = QStringLiteral("Recargar");

// A dashboard whose renderer dies again and again is reloaded by itself at
// most once in this time; otherwise it waits for the user.
inline constexpr qint64 PAUSA_RECARGA_AUTOMATICA_MS = 60000;

// Whether a crashed dashboard may reload by itself now: never before
// (ultima_ms < 0), or the pause has passed since the last time. Times are
// of one monotonic clock.
bool _recarga_automatica_permitida(qint64 ultima_ms, qint64 ahora_ms);

// Gives a view whose renderer died a fresh page, set into the view and
// wired like every tab's page; null when the view must keep its page.
using RenovarPagina = std::function<QWebEnginePage *(QWebEngineView *)>;

// Watches the renderer of the view's page. When it ends other than normally
// (crashed, killed, out of memory), the view gets a notice with a button to
// reload; the dashboard of tabs reloads by itself
// as long as _recarga_automatica_permitida allows. A reload after such an
// end loads the page's last address into the page that renovar gives, or
// reloads the old one when it gives none. Everything happens from the event
// loop, after the engine's signal has returned. The watch is a child of the
// view and goes with it.
void _vigilar_renderizador(QWebEngineView *vista, Pestanas *tabs, RenovarPagina renovar = {});

// Reloads the view as its reload button would: into a fresh page when its
// renderer has died, otherwise in place.
void _recargar_vista(QWebEngineView *vista);

} // namespace lanzador
