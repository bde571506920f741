#pragma once

#include "arranque/ajustes.h"

#include <QElapsedTimer>
#include <QPageLayout>
#include <QPointer>
#include <QUrl>
#include <QColor>
#include <QWebEnginePage>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <functional>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

class QAuthenticator;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace lanzador {

// A script box that comes this soon after the page's previous one ended
// offers to silence the page. Reading and answering a box takes a few
// seconds, so a page in a loop, even one that waits a little between its
// boxes, shows its next box well within it; two boxes that a page shows in
// everyday work seconds apart get the offer too, and an unticked box
// changes nothing.
inline constexpr qint64 CAJAS_SEGUIDAS_MS = 10000;

// How long the renderer of a page that the user silenced or closed under
// its boxes has to answer a trivial script before it counts as hung.
inline constexpr int ESPERA_RENDERIZADOR_MS = 5000;

class PaginaTalvora;

// What a page asks of the window it lives in, given at construction. Either
// may be empty, and either answers nothing once the window has gone (a page
// kept for its dialog can outlive it).
struct VentanaDePagina {
    // A new tab, made current, for a window the page opens: its page, or
    // null when there is none.
    std::function<PaginaTalvora *()> nueva_pestana;
    // The pages of the window's open tabs.
    std::function<QList<PaginaTalvora *>()> paginas;
    // A hold on a tab, and its end (Pestanas::retener, soltar).
    std::function<void(QWebEngineView *)> retener;
    std::function<void(QWebEngineView *)> soltar;
};

// The user silenced `pagina`, or is closing it (`cerrando`), under its
// boxes. A page that loops on them never lets its renderer run anything
// else, and every page sharing that renderer (the dashboard and the windows
// it opened) is frozen with it. Once the box has ended, a trivial script
// goes to a live page of that renderer (the page itself only when it stays);
// with no answer within ESPERA_RENDERIZADOR_MS the renderer is ended, and
// its pages get the usual notice of a renderer that died. An answer, or no
// live page left on that renderer (the engine then ends it by itself),
// changes nothing.
// The window's pages, and the hold on the tab being closed, come from
// `ventana`.
void _comprobar_renderizador(PaginaTalvora *pagina, const VentanaDePagina &ventana, bool cerrando);

struct TextoAccion {
    QWebEnginePage::WebAction accion;
    const char *texto;   // plain ASCII; "&" marks the mnemonic letter
};

// Spanish texts of the engine's own page actions (context menu, editing,
// media controls), applied in this order. Actions not listed keep the
// engine's texts.
inline constexpr TextoAccion _TEXTOS_ACCIONES_ES[] = {
    {QWebEnginePage::Back, "Atras"},
    {QWebEnginePage::Forward, "Adelante"},
    {QWebEnginePage::Stop, "Detener"},
    {QWebEnginePage::Reload, "Recargar"},
    {QWebEnginePage::ReloadAndBypassCache, "Recargar (sin cache)"},
    {QWebEnginePage::Cut, "Cor&tar"},
    {QWebEnginePage::Copy, "&Copiar"},
    {QWebEnginePage::Paste, "&Pegar"},
    {QWebEnginePage::Undo, "&Deshacer"},
    {QWebEnginePage::Redo, "&Rehacer"},
    {QWebEnginePage::SelectAll, "Seleccionar &todo"},
    {QWebEnginePage::PasteAndMatchStyle, "Pegar y mantener estilo"},
    {QWebEnginePage::Unselect, "Deseleccionar"},
    {QWebEnginePage::OpenLinkInThisWindow, "Abrir enlace en esta ventana"},
    {QWebEnginePage::OpenLinkInNewWindow, "Abrir enlace en una ventana nueva"},
    {QWebEnginePage::OpenLinkInNewTab, "Abrir enlace en una pestana nueva"},
    {QWebEnginePage::OpenLinkInNewBackgroundTab, "Abrir enlace en pestana nueva (segundo plano)"},
    {QWebEnginePage::CopyLinkToClipboard, "Copiar direccion del enlace"},
    {QWebEnginePage::DownloadLinkToDisk, "Guardar enlace como..."},
    {QWebEnginePage::CopyImageToClipboard, "Copiar imagen"},
    {QWebEnginePage::CopyImageUrlToClipboard, "Copiar direccion de la imagen"},
    {QWebEnginePage::DownloadImageToDisk, "Guardar imagen como..."},
    {QWebEnginePage::CopyMediaUrlToClipboard, "Copiar direccion del medio"},
    {QWebEnginePage::ToggleMediaControls, "Mostrar / ocultar controles"},
    {QWebEnginePage::ToggleMediaLoop, "Reproducir en bucle"},
    {QWebEnginePage::ToggleMediaPlayPause, "Reproducir / Pausar"},
    {QWebEnginePage::ToggleMediaMute, "Silenciar / Activar sonido"},
    {QWebEnginePage::DownloadMediaToDisk, "Guardar medio como..."},
    {QWebEnginePage::InspectElement, "Inspeccionar"},
    {QWebEnginePage::ExitFullScreen, "Salir de pantalla completa"},
    {QWebEnginePage::SavePage, "Guardar &pagina..."},
    {QWebEnginePage::ViewSource, "Ver codigo fuente"},
};

// The page of every tab. Windows that it opens become tabs of the main
// window; its actions carry Spanish texts; location, camera and microphone
// are granted at once to the server's own origin and everything else is
// denied at once, so the user never sees a prompt.
class PaginaTalvora : public QWebEnginePage
{
    Q_OBJECT

public:
    // A tab's page is a child of the tab's view, and goes with it.
    PaginaTalvora(QWebEngineProfile *perfil, const Ajustes &ajustes, VentanaDePagina ventana = {},
                  QObject *parent = nullptr);

    void _traducir_acciones();

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // From 6.8 the engine also emits the old per-feature signal for the same
    // request; only this one is answered, so each request gets one answer.
    void _conceder_permiso(QWebEnginePermission permiso);
#else
    void _conceder_permiso(const QUrl &origen, QWebEnginePage::Feature feature);
#endif

    // The page's own dialogs (alert, confirm, prompt, the leave-this-page
    // question of beforeunload, the file chooser) each run a nested event
    // loop, and their box belongs to the view: until the last one has ended,
    // neither the page nor its view may be destroyed.
    bool _en_dialogo() const { return _dialogos_abiertos > 0; }
    // How many dialogs the page has opened so far.
    int _dialogos_mostrados() const { return _dialogos_vistos; }

    // Whether the page waits in one of its scripts' boxes (alert, confirm,
    // prompt), which leave the window free.
    bool _en_caja_de_script() const { return _cajas_de_script_abiertas > 0; }
    // Closes the boxes open over the page, answered as cancelled, and lets
    // its scripts show no more until it loads anew: the user closes the
    // page under them.
    void _cerrar_cajas();

    // Whether the engine still works on a PDF of the page (the warm-up of a
    // blank window before 6.8, a print preview): the engine dies if the page
    // is destroyed before it answers, so the page, and its view, wait for
    // the answer.
    bool _preparando() const { return _preparacion_pendiente || _pdfs_pendientes > 0; }
    // A PDF of the page laid out as `disposicion`, for the launcher's own
    // use (the print preview); `_preparada` follows the last answer.
    void _pdf(std::function<void(const QByteArray &)> respuesta, const QPageLayout &disposicion);

    // The colour under a page that paints no background of its own: the
    // window's theme gives it, except while the engine lays the page out for
    // paper (a print, a preview), when it is the paper's white, or a dark
    // window would print such pages on black. Each _poner_papel is matched
    // by one _quitar_papel.
    void _fijar_fondo(const QColor &fondo);
    void _poner_papel();
    void _quitar_papel();

Q_SIGNALS:
    // The last open dialog of the page has ended; its loop has returned.
    void _dialogo_terminado();
    // The engine has answered the warm-up PDF.
    void _preparada();
    // The user chose to stay on the page at its leave-this-page question.
    void _salida_rechazada();

protected:
    void javaScriptAlert(const QUrl &origen, const QString &mensaje) override;
    bool javaScriptConfirm(const QUrl &origen, const QString &mensaje) override;
    bool javaScriptPrompt(const QUrl &origen, const QString &mensaje, const QString &por_defecto,
                          QString *resultado) override;
    QStringList chooseFiles(FileSelectionMode modo, const QStringList &anteriores,
                            const QStringList &tipos) override;

private:
    // A window this page opens: a new tab of the main window.
    void _ventana_pedida(QWebEngineNewWindowRequest &peticion);
    // The engine's login box for HTTP authentication.
    void _credenciales(const QUrl &direccion, QAuthenticator *autenticador);
    // The address whose origin the page's document has: its URL, or, for a
    // blank window that a page opened and has not left, its opener's.
    QUrl _direccion_del_documento() const;
    QWidget *_padre_de_caja() const;

    template <typename Dialogo>
    auto _en_dialogo_propio(Dialogo &&dialogo);
    // A box of the page's scripts: caja(silenciar) shows it, offering the
    // tick box when silenciar is not null.
    template <typename Caja>
    auto _caja_de_script(Caja &&caja);

#if QTWEBENGINECORE_VERSION < QT_VERSION_CHECK(6, 8, 0)
    void _preparar_ventana_en_blanco();
#endif

    const Ajustes _ajustes;
    const VentanaDePagina _ventana;
    // The opener's document, for a window opened blank (written into by its
    // opener, whose origin it has); empty once it has gone anywhere else.
    QUrl _abierta_por;
    // The address the main frame is going to, its redirects followed, until
    // the load ends; empty when none is under way.
    QUrl _navegacion_principal;
    bool _preparacion_pendiente = false;
    int _pdfs_pendientes = 0;
    int _en_papel = 0;
    QColor _fondo;
    int _dialogos_abiertos = 0;
    int _dialogos_vistos = 0;
    int _cajas_de_script_abiertas = 0;
    // The user ticked TEXTO_NO_MAS_AVISOS, or closed the page under its
    // boxes: its scripts' boxes are answered as dismissed (alert returns,
    // confirm is false, prompt null) without a box, until it loads anew.
    bool _silenciada = false;
    // When the page's last script box ended, on _reloj; -1 before the first.
    qint64 _fin_ultima_caja_ms = -1;
    QElapsedTimer _reloj;
};

} // namespace lanzador
