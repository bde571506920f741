#include "ventana/perfil.h"

#include "arranque/traza.h"
#include "ventana/ortografia.h"

#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

namespace lanzador {

std::unique_ptr<QWebEngineProfile> _crear_perfil(const Ajustes &ajustes)
{
    PasoTraza paso("perfil: creado");
    auto perfil = std::make_unique<QWebEngineProfile>(QStringLiteral("novarra"));
    paso.siguiente("perfil: carpetas y ajustes");
    const QDir almacen(ajustes.almacen());
    perfil->setPersistentStoragePath(almacen.filePath(QStringLiteral("data")));
    perfil->setCachePath(almacen.filePath(QStringLiteral("cache")));
    // Every start begins without a session.
    perfil->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A named profile would otherwise keep permission answers on disk and stop
    // asking; every request is to be decided afresh by the page.
    perfil->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif
    // PDFs open in the engine's viewer instead of being downloaded (the viewer
    // is a plugin: without plugins the engine downloads them), and the web
    // application opens its windows from scripts without a user gesture.
    perfil->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    perfil->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    perfil->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Without it the engine refuses every page's full-screen request on its own.
    perfil->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    paso.siguiente("perfil: ortografia");
    _activar_ortografia(perfil.get());
    return perfil;
}

} // namespace lanzador
