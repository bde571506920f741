#pragma once

#include "arranque/ajustes.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

class QAuthenticator;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWidget;

namespace lanzador {

class Navegador;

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
    PaginaTalvora(QWebEngineProfile *perfil, const Ajustes &ajustes, Navegador *navegador,
                  QObject *parent = nullptr);

    void _traducir_acciones();

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // From 6.8 the engine also emits the old per-feature signal for the same
    // request; only this one is answered, so each request gets one answer.
    void _conceder_permiso(QWebEnginePermission permiso);
#else
    void _conceder_permiso(const QUrl &origen, QWebEnginePage::Feature feature);
#endif

    // Not owned; null once the window has gone (a page kept for its dialog
    // can outlive it).
    QPointer<Navegador> _navegador;

    // The page's own dialogs (alert, confirm, prompt, the leave-this-page
    // question of beforeunload, the file chooser) each run a nested event
    // loop, and their box belongs to the view: until the last one has ended,
    // neither the page nor its view may be destroyed.
    bool _en_dialogo() const { return _dialogos_abiertos > 0; }
    // How many dialogs the page has opened so far.
    int _dialogos_mostrados() const { return _dialogos_vistos; }

    // Whether the engine still works on the page's warm-up PDF (a blank
    // window before 6.8): the engine dies if the page is destroyed before
    // it answers, so the page, and its view, wait for the answer.
    bool _preparando() const { return _preparacion_pendiente; }

Q_SIGNALS:
    // The last open dialog of the page has ended; its loop has returned.
    void _dialogo_terminado();
    // The engine has answered the warm-up PDF.
    void _preparada();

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
    QWidget *_padre_de_caja() const;

    template <typename Dialogo>
    auto _en_dialogo_propio(Dialogo &&dialogo);

#if QTWEBENGINECORE_VERSION < QT_VERSION_CHECK(6, 8, 0)
    void _preparar_ventana_en_blanco();
#endif

    const Ajustes _ajustes;
    bool _preparacion_pendiente = false;
    int _dialogos_abiertos = 0;
    int _dialogos_vistos = 0;
};

} // namespace lanzador
