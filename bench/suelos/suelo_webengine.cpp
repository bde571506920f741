// Floor for the dashboard: a bare QWebEngineView in a bare profile (its own
// fresh storage folder, nothing installed) loading the page given. Prints
// the milliseconds from creating the profile to the first successful load.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QUrl url(QString::fromLocal8Bit(argv[1]));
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
        std::printf("ms: %lld\n", static_cast<long long>(reloj.elapsed()));
        std::fflush(stdout);
        codigo = 0;
        app.quit();
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    vista->showMaximized();
    vista->load(url);
    app.exec();
    delete vista;
    delete perfil;
    return codigo;
}
