// The floor of the 11-tab memory figure: a bare view on a bare profile whose
// page opens the same windows the same way; each new window is a new bare
// view, the newest one shown, as the launcher shows its newest tab.
//   suelo_memoria URL N   prints "listo" once the N windows have loaded.
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

namespace {

int cargadas = 0;
int esperadas = 0;
QWebEngineView *visible = nullptr;

void al_cargar(bool)
{
    if (++cargadas == esperadas + 1)
        QTimer::singleShot(3000, [] {
            std::printf("listo\n");
            std::fflush(stdout);
        });
}

class PaginaDesnuda : public QWebEnginePage
{
public:
    explicit PaginaDesnuda(QWebEngineProfile *perfil) : QWebEnginePage(perfil) {}

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        auto *vista = new QWebEngineView;
        auto *pagina = new PaginaDesnuda(profile());
        vista->setPage(pagina);
        QObject::connect(pagina, &QWebEnginePage::loadFinished, &al_cargar);
        vista->resize(1200, 800);
        if (visible)
            visible->hide();
        vista->show();
        visible = vista;
        return pagina;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    esperadas = QString::fromLocal8Bit(argv[2]).toInt();
    QWebEngineProfile perfil;
    perfil.settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    QWebEngineView vista;
    auto *pagina = new PaginaDesnuda(&perfil);
    vista.setPage(pagina);
    vista.resize(1200, 800);
    vista.show();
    visible = &vista;
    bool abiertas = false;
    QObject::connect(pagina, &QWebEnginePage::loadFinished, [&](bool ok) {
        al_cargar(ok);
        if (!abiertas) {
            abiertas = true;
            pagina->runJavaScript(QStringLiteral("abrir(%1)").arg(esperadas));
        }
    });
    vista.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}
