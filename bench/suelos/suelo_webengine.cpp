// Floor for the dashboard: a bare QWebEngineView in a bare profile (its own
// fresh storage folder, nothing installed) loading the page given, in a
// window of the size given (the launcher's, so both draw the same area).
// Prints the milliseconds from creating the profile to the first successful
// load, and the window's size then.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSize>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    const QSize tamano(std::atoi(argv[2]), std::atoi(argv[3]));
    QTemporaryDir datos;
    QElapsedTimer reloj;
    reloj.start();
    auto *perfil = new QWebEngineProfile(QStringLiteral("suelo"));
    perfil->setPersistentStoragePath(datos.filePath(QStringLiteral("data")));
    perfil->setCachePath(datos.filePath(QStringLiteral("cache")));
    auto *vista = new QWebEngineView;
    auto *pagina = new QWebEnginePage(perfil, vista);
    vista->setPage(pagina);
    int codigo = 1;
    QObject::connect(vista, &QWebEngineView::loadFinished, &app, [&](bool ok) {
        if (!ok)
            return;
        std::printf("ms: %lld\ntamano: %dx%d\n", static_cast<long long>(reloj.elapsed()), vista->width(),
                    vista->height());
        std::fflush(stdout);
        codigo = 0;
        app.quit();
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    // Not maximised: the view's first load makes the engine create the
    // window anew, which drops that state and leaves a window of no size,
    // where nothing is drawn. A size set by hand survives.
    vista->resize(tamano);
    vista->show();
    vista->load(url);
    app.exec();
    delete vista;
    delete perfil;
    return codigo;
}
