#include "lanzador/motor.h"

#include "arranque/registro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(opengl)
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

// Qt Gui's own setter of the context that every OpenGL context of the
// process shares with, exported for the web engine, which declares it the
// same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE
#endif

namespace lanzador {

namespace {

#if QT_CONFIG(opengl)
QOpenGLContext *contexto_compartido = nullptr;

void _borrar_contexto_compartido()
{
    if (QOpenGLContext::globalShareContext() == contexto_compartido)
        qt_gl_set_global_share_context(nullptr);
    delete contexto_compartido;
    contexto_compartido = nullptr;
}
#endif

// The engine draws through OpenGL contexts shared with Qt's, and expects
// the one they all share to exist before it is loaded (otherwise it warns
// that it was loaded as a plugin). Qt Gui would make it inside the
// application object when asked for it beforehand, but making it loads the
// system's OpenGL, tens of milliseconds before the splash could paint; so it
// is made here, just before the engine, as the engine itself makes it when it
// is linked.
void _preparar_contexto_compartido()
{
#if QT_CONFIG(opengl)
    if (QOpenGLContext::globalShareContext())
        return;
    contexto_compartido = new QOpenGLContext;
    contexto_compartido->setFormat(QSurfaceFormat::defaultFormat());
    contexto_compartido->create();
    qt_gl_set_global_share_context(contexto_compartido);
    qAddPostRoutine(_borrar_contexto_compartido);
    // Not Qt::AA_ShareOpenGLContexts now that the application object exists
    // (Qt warns): only QOpenGLWidget looks at it, which the launcher does not
    // use; the engine's views, Qt Quick and the window's own composition take
    // the shared context itself.
#endif
}

} // namespace

AbrirVentana _cargar_motor(const QString &carpeta, QString *motivo)
{
    const QString ruta = QDir(carpeta).absoluteFilePath(FICHERO_MOTOR);
    // Without the file QLibrary would try other names and say something vaguer.
    if (!QFileInfo(ruta).isFile()) {
        if (motivo)
            *motivo = QStringLiteral("No existe el fichero %1").arg(QDir::toNativeSeparators(ruta));
        return nullptr;
    }
    _preparar_contexto_compartido();
    QLibrary biblioteca(ruta);
    if (!biblioteca.load()) {
        if (motivo)
            *motivo = biblioteca.errorString();
        return nullptr;
    }
    // Not unloaded when `biblioteca` goes: QLibrary keeps it for the process.
    const auto abrir = reinterpret_cast<AbrirVentana>(biblioteca.resolve(ENTRADA_MOTOR));
    if (!abrir && motivo)
        *motivo = QStringLiteral("%1 no es de esta version del programa (le falta %2)")
                      .arg(QDir::toNativeSeparators(ruta), QLatin1String(ENTRADA_MOTOR));
    return abrir;
}

bool _renderer_por_software(const QByteArray &renderer)
{
    // Mesa's (llvmpipe, softpipe, swrast and its "Software Rasterizer"), the
    // one Windows has without a driver, the one of a virtual machine without
    // a virtual card, Google's and Apple's.
    static const char *const SOFTWARE[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic",
                                           "microsoft basic render driver", "swiftshader", "apple software renderer"};
    const QByteArray nombre = renderer.trimmed().toLower();
    if (nombre.isEmpty())
        return true;
    for (const char *s : SOFTWARE)
        if (nombre.contains(s))
            return true;
    return false;
}

bool _opengl_por_software()
{
#if QT_CONFIG(opengl)
    _preparar_contexto_compartido();
    QOpenGLContext *contexto = QOpenGLContext::globalShareContext();
    QByteArray renderer;
    if (contexto && contexto->isValid()) {
        QOffscreenSurface superficie;
        superficie.setFormat(contexto->format());
        superficie.create();
        if (contexto->makeCurrent(&superficie)) {
            renderer = reinterpret_cast<const char *>(contexto->functions()->glGetString(GL_RENDERER));
            contexto->doneCurrent();
        }
    }
    qCInfo(registro_cat).noquote() << "OpenGL:" << (renderer.isEmpty() ? QByteArray("no disponible") : renderer);
    return _renderer_por_software(renderer);
#else
    return true;
#endif
}

QString _texto_motor_no_cargado(const QString &motivo)
{
    return QStringList{
        QStringLiteral("No se puede cargar %1, que el programa necesita para abrir su ventana.").arg(FICHERO_MOTOR),
        QString(),
        motivo,
        QString(),
        QStringLiteral("Vuelva a instalar KELDOR."),
    }.join(QLatin1Char('\n'));
}

} // namespace lanzador
