#include "ventana/entrada.h"

#include "arranque/ajustes.h"
#include "ventana/iconos.h"
#include "ventana/navegador.h"
#include "ventana/opciones.h"
#include "ventana/perfil.h"
#include "ventana/recuerdos.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineProfile>

#include <memory>

namespace lanzador {

namespace {

// What the window needs, destroyed in the reverse order of the members: the
// window first, with every page, then the profile, then the icons.
class VentanaPrincipal : public QObject
{
public:
    explicit VentanaPrincipal(const Ajustes &ajustes)
        : perfil(_crear_perfil(ajustes))
        , navegador(ajustes, perfil.get(), &iconos, _opciones_de(ajustes))
    {
    }

    // The menus' icons, drawn once for the whole run.
    RenderizadorFa iconos;
    const std::unique_ptr<QWebEngineProfile> perfil;
    Navegador navegador;
};

} // namespace

void _fijar_renderizado_qt(Renderizado renderizado)
{
    // With the GPU off in the engine the views must be composed by Qt Quick's
    // software renderer too, or a remote session's GL shows them blank. Not
    // Qt::AA_UseSoftwareOpenGL: it needs opengl32sw.dll, which the Windows
    // folder does not carry, and the software scene graph needs no GL at all.
    if (renderizado != Renderizado::Acelerado) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return;
    }
    // What the engine itself chooses when it is loaded before the application
    // object: loaded after it, as the launcher loads it, it leaves Qt Quick's
    // own default, which is not always one it can draw with.
    switch (QQuickWindow::graphicsApi()) {
    case QSGRendererInterface::OpenGL:
    case QSGRendererInterface::Vulkan:
    case QSGRendererInterface::Metal:
    case QSGRendererInterface::Direct3D11:
        break;
    default:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
}

QObject *_abrir_ventana(const Ajustes &ajustes, QWidget **ventana)
{
    _fijar_renderizado_qt(ajustes.renderizado());
    auto *abierta = new VentanaPrincipal(ajustes);
    // Maximised on the screen it was last on, while that one is there.
    _colocar_en_pantalla(&abierta->navegador, abierta->navegador.recuerdos()->pantalla());
    abierta->navegador.showMaximized();
    if (ventana)
        *ventana = &abierta->navegador;
    return abierta;
}

} // namespace lanzador
