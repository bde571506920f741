// The launcher's own menu at the right end of the tab bar: its entries as
// the options give them, the About box and its copy for support, F1 and
// F12, clearing what the pages keep (a real page's cookies, storage and
// databases), the log's folder handed to the desktop, and how the menu and
// the box look in both themes.
#include "arranque/politicas.h"
#include "arranque/registro.h"
#include "util/dialogos.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "util/teclas.h"
#include "ventana/barra_pestanas.h"
#include "ventana/iconos.h"
#include "ventana/menu.h"
#include "ventana/navegador.h"
#include "ventana/opciones.h"
#include "ventana/tema.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(lanzador::Renderizado)

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// The desktop's opener, played by a script first on PATH that writes each
// argument it gets as a line of a file; made once per process (the desktop
// service looks it up once). `sin_programa` takes its execute bit away, as
// a desktop with nothing to open folders with.
class AbridorEnPath
{
public:
    static AbridorEnPath &uno()
    {
        static AbridorEnPath abridor;
        return abridor;
    }
    bool valido() const { return !m_guion.isEmpty(); }
    QStringList pedidos() const
    {
        QFile f(m_carpeta.filePath(QStringLiteral("pedidos.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void olvidar() { QFile::remove(m_carpeta.filePath(QStringLiteral("pedidos.txt"))); }
    void sin_programa(bool quitar)
    {
        QFile::setPermissions(m_guion, quitar ? QFile::ReadOwner | QFile::WriteOwner
                                              : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    AbridorEnPath()
        : m_carpeta(QStringLiteral(LANZADOR_BUILD "/abridor-XXXXXX"))
    {
        if (!m_carpeta.isValid())
            return;
        const QString bin = m_carpeta.filePath(QStringLiteral("bin"));
        const QString runtime = m_carpeta.filePath(QStringLiteral("runtime"));
        QDir().mkpath(bin);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile guion(QDir(bin).filePath(QStringLiteral("xdg-open")));
        if (!guion.open(QIODevice::WriteOnly))
            return;
        guion.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                    + QFile::encodeName(m_carpeta.filePath(QStringLiteral("pedidos.txt"))) + "'; done\n");
        guion.close();
        m_guion = guion.fileName();
        sin_programa(false);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + (path.isEmpty() ? QByteArray("/usr/bin:/bin") : path));
        if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    QTemporaryDir m_carpeta;
    QString m_guion;
};

QAction *accion(const Navegador &n, const QString &texto)
{
    for (QAction *a : n.opciones()->menu()->actions())
        if (a->text() == texto)
            return a;
    return nullptr;
}

QDialog *caja_acerca()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *caja = qobject_cast<QDialog *>(w); caja && caja->isVisible() && caja->windowTitle() == TEXTO_ACERCA_DE)
            return caja;
    return nullptr;
}

QPushButton *boton_de(QWidget *caja, const QString &texto)
{
    for (QPushButton *b : caja->findChildren<QPushButton *>())
        if (b->text() == texto)
            return b;
    return nullptr;
}

// The developer tools windows on screen.
QList<QWebEngineView *> herramientas_abiertas()
{
    QList<QWebEngineView *> abiertas;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<QWebEngineView *>(w); v && v->isVisible() && v->windowTitle() == TITULO_HERRAMIENTAS)
            abiertas << v;
    return abiertas;
}

// Opens the menu as the user does, by clicking the button, and runs `hacer`
// while it is open and drawn; the menu is closed afterwards. The click
// returns once the menu has closed.
bool con_menu_abierto(Navegador &n, const std::function<void(QMenu *)> &hacer)
{
    QMenu *menu = n.opciones()->menu();
    bool hecho = false;
    int vistas = 0;
    QTimer sondeo;
    sondeo.setInterval(50);
    QObject::connect(&sondeo, &QTimer::timeout, menu, [&] {
        // A few ticks on screen, so that what is grabbed is drawn.
        if (!menu->isVisible() || ++vistas < 4)
            return;
        sondeo.stop();
        hacer(menu);
        hecho = true;
        menu->close();
    });
    sondeo.start();
    QTest::mouseClick(n.opciones()->boton(), Qt::LeftButton);
    return hecho || QTest::qWaitFor([&] { return hecho; }, 10000);
}

int pixeles_de(const QImage &imagen, const QColor &color)
{
    int cuantos = 0;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x) {
            const QColor p = imagen.pixelColor(x, y);
            if (qAbs(p.red() - color.red()) <= 12 && qAbs(p.green() - color.green()) <= 12
                && qAbs(p.blue() - color.blue()) <= 12)
                ++cuantos;
        }
    return cuantos;
}

// What a page of the origin finds stored, in one line: its cookies as
// scripts see them, localStorage, the databases, Cache Storage and service
// workers.
QString almacenado(QWebEnginePage *pagina)
{
    evaluar_js_sincrono(pagina, QStringLiteral(R"((function () {
        window.__almacenado = undefined;
        Promise.all([
            indexedDB.databases().then(d => d.map(b => b.name).sort().join(',')),
            caches.keys().then(k => k.sort().join(',')),
            navigator.serviceWorker.getRegistrations().then(r => r.length),
        ]).then(([bases, cajas, trabajadores]) => {
            window.__almacenado = 'cookie=' + document.cookie + ' local=' + localStorage.length
                + ' bases=' + bases + ' caches=' + cajas + ' sw=' + trabajadores;
        }, e => { window.__almacenado = 'error ' + e; });
        return true;
    })())"));
    if (!esperar_js(pagina, QStringLiteral("window.__almacenado !== undefined")))
        return QStringLiteral("sin respuesta");
    return evaluar_js_sincrono(pagina, QStringLiteral("window.__almacenado")).toString();
}

// A dashboard that stores something of every kind, and keeps its database
// open as a web application does; window.guardado once all is stored.
QString panel_que_guarda()
{
    return pagina_html(QStringLiteral("Panel"), QStringLiteral(R"(<script>
        document.cookie = 'visible=1; path=/';
        localStorage.setItem('clave', 'valor');
        sessionStorage.setItem('sesion', 'valor');
        const abrir = indexedDB.open('prueba', 1);
        abrir.onupgradeneeded = () => abrir.result.createObjectStore('cosas');
        abrir.onsuccess = async () => {
            window.base = abrir.result;
            await new Promise(r => {
                const t = window.base.transaction('cosas', 'readwrite');
                t.objectStore('cosas').put('valor', 'clave');
                t.oncomplete = r;
            });
            await caches.open('cajon').then(c => c.put('/dato', new Response('dato')));
            await navigator.serviceWorker.register('/sw.js');
            window.guardado = true;
        };
    </script>)"));
}

// Whether a message box comes up within `ms`, closing the one that does
// (into *visto). The whole time is waited for: the box is what must not
// come, and the watch must end before *visto does.
bool caja_en(int ms, DialogoVisto *visto)
{
    cerrar_dialogo_al_aparecer(visto, ms);
    QTest::qWait(ms + 200);
    return visto->visto;
}

const QString LLENO = QStringLiteral("cookie=visible=1 local=1 bases=prueba caches=cajon sw=1");
const QString VACIO = QStringLiteral("cookie= local=0 bases= caches= sw=0");

} // namespace

class PruebaOpciones : public QObject
{
    Q_OBJECT

    EntornoVentana entorno_;
    std::unique_ptr<Navegador> navegador_;

    Navegador &abrir(const OpcionesSoporte &opciones = {}, const Ajustes *ajustes = nullptr,
                     RenderizadorFa *iconos = nullptr)
    {
        navegador_ = std::make_unique<Navegador>(ajustes ? *ajustes : entorno_.ajustes(), entorno_.perfil(), iconos,
                                                 opciones);
        Navegador &n = *navegador_;
        n.resize(1100, 700);
        n.show();
        n.activateWindow();
        if (!QTest::qWaitForWindowActive(&n))
            qWarning("la ventana no se activo");
        return n;
    }

private slots:
    void initTestCase() { QVERIFY(AbridorEnPath::uno().valido()); }
    void init()
    {
        QVERIFY(entorno_.preparar());
        servir_hojas(entorno_.servidor());
    }
    void cleanup()
    {
        navegador_.reset();
        entorno_.retirar();
    }

    void entradas_del_menu_data()
    {
        QTest::addColumn<bool>("herramientas");
        QTest::addColumn<bool>("borrar");
        QTest::addColumn<QStringList>("entradas");
        QTest::newRow("por defecto") << false << true
                                     << QStringList{TEXTO_ACERCA_DE, TEXTO_BORRAR_DATOS, TEXTO_ABRIR_REGISTRO};
        QTest::newRow("sin borrar") << false << false << QStringList{TEXTO_ACERCA_DE, TEXTO_ABRIR_REGISTRO};
        QTest::newRow("con herramientas")
            << true << true
            << QStringList{TEXTO_ACERCA_DE, TEXTO_BORRAR_DATOS, TEXTO_ABRIR_REGISTRO, TEXTO_HERRAMIENTAS};
        QTest::newRow("herramientas sin borrar")
            << true << false << QStringList{TEXTO_ACERCA_DE, TEXTO_ABRIR_REGISTRO, TEXTO_HERRAMIENTAS};
    }
    // The policies the start-up read decide what the menu offers and what
    // the About box says of the drawing.
    void opciones_de_las_directivas_data()
    {
        QTest::addColumn<bool>("herramientas");
        QTest::addColumn<bool>("borrar");
        QTest::addColumn<Renderizado>("renderizado");
        QTest::addColumn<QString>("linea");
        QTest::newRow("sin directivas") << false << true << Renderizado::Acelerado
                                        << QStringLiteral("Renderizado: acelerado");
        QTest::newRow("herramientas, sin borrar, sesion remota")
            << true << false << Renderizado::SoftwarePorSesionRemota
            << QStringLiteral("Renderizado: por software (sesion remota)");
        QTest::newRow("software por directiva") << false << true << Renderizado::SoftwarePorDirectiva
                                                << QStringLiteral("Renderizado: por software (directiva)");
    }
    void opciones_de_las_directivas()
    {
        QFETCH(bool, herramientas);
        QFETCH(bool, borrar);
        QFETCH(Renderizado, renderizado);
        QFETCH(QString, linea);
        Politicas politicas;
        politicas.herramientas_desarrollo = herramientas;
        politicas.borrar_datos_permitido = borrar;
        const Ajustes ajustes = Ajustes(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("dev"), QDir::tempPath(),
                                        politicas)
                                    .con_renderizado(renderizado);
        const OpcionesSoporte opciones = _opciones_de(ajustes);
        QCOMPARE(opciones.herramientas_desarrollo, herramientas);
        QCOMPARE(opciones.borrar_datos, borrar);
        QCOMPARE(opciones.renderizado, linea);
    }

    // What the user meets: the button at the right end of the tab bar, its
    // tooltip, and the menu it opens.
    void entradas_del_menu()
    {
        QFETCH(bool, herramientas);
        QFETCH(bool, borrar);
        QFETCH(QStringList, entradas);
        OpcionesSoporte opciones;
        opciones.herramientas_desarrollo = herramientas;
        opciones.borrar_datos = borrar;
        Navegador &n = abrir(opciones);
        QToolButton *boton = n.opciones()->boton();
        QVERIFY(boton->isVisible());
        QCOMPARE(boton->toolTip(), QStringLiteral("Opciones de KELDOR"));
        QVERIFY(n.pestanas()->cornerWidget(Qt::TopRightCorner)->isAncestorOf(boton));
        // Right of the tabs, at the bar's height.
        const QRect barra = n.pestanas()->tabBar()->geometry();
        const QRect donde(boton->mapTo(n.pestanas(), QPoint(0, 0)), boton->size());
        QVERIFY(donde.left() >= barra.right());
        QVERIFY(donde.top() >= barra.top() - 1 && donde.bottom() <= barra.bottom() + 1);
        QStringList vistas;
        QVERIFY(con_menu_abierto(n, [&](QMenu *menu) {
            for (const QAction *a : menu->actions())
                if (a->isVisible())
                    vistas << a->text();
        }));
        QCOMPARE(vistas, entradas);
        QCOMPARE(accion(n, TEXTO_ACERCA_DE)->shortcut(), QKeySequence(Qt::Key_F1));
        if (herramientas)
            QCOMPARE(accion(n, TEXTO_HERRAMIENTAS)->shortcut(), QKeySequence(Qt::Key_F12));
    }

    // F1 opens the box, with every line support asks for; "Copiar" puts the
    // same lines on the clipboard, "Cerrar" closes it.
    void acerca_de()
    {
        QString direccion = entorno_.servidor().base();
        direccion.replace(QStringLiteral("http://"), QStringLiteral("http://soporte:secreta@"));
        const Ajustes ajustes(direccion, QStringLiteral("7.3.1"), entorno_.ajustes().almacen());
        OpcionesSoporte opciones;
        opciones.renderizado = QStringLiteral("Renderizado: por software (sesion remota)");
        Navegador &n = abrir(opciones, &ajustes);
        QWebEngineView *hoja = n.nueva_pestana(entorno_.servidor().url("/hoja1"));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja 1"), 20000);
        // The engine's own word on its version, as pages see it.
        const QString agente = evaluar_js_sincrono(hoja->page(), "navigator.userAgent").toString();
        const QString chromium = QRegularExpression(QStringLiteral("Chrome/([0-9.]+)")).match(agente).captured(1);
        QVERIFY2(!chromium.isEmpty(), qPrintable(agente));

        // From inside the page, as the window's other keys.
        hoja->setFocus();
        QVERIFY(pagina_atiende(n, hoja, false));
        pulsar(n, Qt::Key_F1);
        QTRY_VERIFY_WITH_TIMEOUT(caja_acerca(), 5000);
        QDialog *caja = caja_acerca();
        QCOMPARE(caja->parentWidget(), &n);
        const QString almacen = entorno_.ajustes().almacen();
        const QStringList lineas{
            QStringLiteral("KELDOR"),
            QStringLiteral("Version del lanzador: 7.3.1"),
            QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()),
            QStringLiteral("Chromium: ") + chromium,
            QStringLiteral("Servidor: http://soporte:***@127.0.0.1:%1").arg(entorno_.servidor().puerto()),
            QStringLiteral("Renderizado: por software (sesion remota)"),
            QStringLiteral("Carpeta de datos: ") + QDir::toNativeSeparators(almacen),
            QStringLiteral("Registro: ") + QDir::toNativeSeparators(almacen + QStringLiteral("/registro/lanzador.log")),
        };
        auto *texto = caja->findChild<QLabel *>(QStringLiteral("texto_acerca"));
        QVERIFY(texto);
        QCOMPARE(texto->text().split(QLatin1Char('\n')), lineas);
        QVERIFY(!texto->text().contains(QStringLiteral("secreta")));

        QGuiApplication::clipboard()->clear();
        QPushButton *copiar = boton_de(caja, QStringLiteral("Copiar"));
        QVERIFY(copiar);
        copiar->click();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), lineas.join(QLatin1Char('\n')));
        QVERIFY(caja->isVisible());

        QPushButton *cerrar = boton_de(caja, QStringLiteral("Cerrar"));
        QVERIFY(cerrar);
        QPointer<QDialog> ida(caja);
        cerrar->click();
        QTRY_VERIFY(!ida);
        // The menu's entry opens it again.
        accion(n, TEXTO_ACERCA_DE)->trigger();
        QTRY_VERIFY(caja_acerca());
        caja_acerca()->close();
    }

    // F12 opens the engine's tools for the current tab only where the
    // options allow it: one window per tab, found again by a second F12,
    // closed with its tab.
    void herramientas_de_desarrollo_data()
    {
        QTest::addColumn<bool>("permitidas");
        QTest::newRow("permitidas") << true;
        QTest::newRow("no permitidas") << false;
    }
    void herramientas_de_desarrollo()
    {
        QFETCH(bool, permitidas);
        OpcionesSoporte opciones;
        opciones.herramientas_desarrollo = permitidas;
        Navegador &n = abrir(opciones);
        QTRY_COMPARE_WITH_TIMEOUT(n.pestanas()->dashboard()->title(), QStringLiteral("Panel"), 20000);
        QWebEngineView *hoja = n.nueva_pestana(entorno_.servidor().url("/hoja1"));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja 1"), 20000);
        hoja->setFocus();
        pulsar(n, Qt::Key_F12);
        // Keys go in order: once F1's box is up, F12 has done what it does.
        pulsar(n, Qt::Key_F1);
        QTRY_VERIFY_WITH_TIMEOUT(caja_acerca(), 5000);
        caja_acerca()->close();
        QTRY_VERIFY(!caja_acerca());
        if (!permitidas) {
            QVERIFY(herramientas_abiertas().isEmpty());
            QVERIFY(!accion(n, TEXTO_HERRAMIENTAS));
            return;
        }
        QCOMPARE(herramientas_abiertas().size(), 1);
        QPointer<QWebEngineView> de_la_hoja = herramientas_abiertas().constFirst();
        QCOMPARE(de_la_hoja->page()->inspectedPage(), hoja->page());
        QCOMPARE(hoja->page()->devToolsPage(), de_la_hoja->page());
        QTRY_VERIFY_WITH_TIMEOUT(de_la_hoja->url().scheme() == QLatin1String("devtools"), 20000);

        // Again on the same tab: the same window.
        n.activateWindow();
        pulsar(n, Qt::Key_F12);
        QCOMPARE(herramientas_abiertas().size(), 1);

        // The dashboard gets a window of its own, through the menu's entry.
        n.pestanas()->setCurrentIndex(0);
        accion(n, TEXTO_HERRAMIENTAS)->trigger();
        QCOMPARE(herramientas_abiertas().size(), 2);
        QWebEngineView *del_dashboard = herramientas_abiertas().constFirst() == de_la_hoja
                                            ? herramientas_abiertas().constLast()
                                            : herramientas_abiertas().constFirst();
        QCOMPARE(del_dashboard->page()->inspectedPage(), n.pestanas()->dashboard()->page());

        // Closing the tab closes its tools, and only those.
        n.pestanas()->quitar(hoja);
        QTRY_VERIFY(!de_la_hoja);
        QCOMPARE(herramientas_abiertas().size(), 1);
    }

    // The storage of the server's origin, on a real page: an HttpOnly
    // session cookie from the server and one from the page, localStorage,
    // a database the dashboard keeps open, Cache Storage and a service
    // worker. "Borrar" clears them and reloads the dashboard, with no
    // cookie; "Cancelar", the default, changes nothing. A database that
    // another tab keeps open is said, with what it is.
    void borrar_datos_data()
    {
        QTest::addColumn<bool>("borrar");
        QTest::addColumn<bool>("base_en_otra_pestana");
        QTest::newRow("borrar") << true << false;
        QTest::newRow("cancelar") << false << false;
        QTest::newRow("base abierta en otra pestana") << true << true;
    }
    void borrar_datos()
    {
        QFETCH(bool, borrar);
        QFETCH(bool, base_en_otra_pestana);
        RespuestaHttp panel;
        panel.cuerpo = panel_que_guarda().toUtf8();
        panel.anadir_cabecera("Set-Cookie", "sesion=abc; Path=/; HttpOnly");
        entorno_.servidor().servir("/", panel);
        RespuestaHttp trabajador;
        trabajador.tipo = "application/javascript";
        trabajador.cuerpo = "self.addEventListener('fetch', () => {});";
        entorno_.servidor().servir("/sw.js", trabajador);
        entorno_.servidor().servir_html("/abre", pagina_html("Abre", "<script>const a = indexedDB.open('otra', 1);"
                                                                     " a.onsuccess = () => { window.base = a.result;"
                                                                     " window.abierta = true; };</script>"));
        Navegador &n = abrir();
        QWebEngineView *dashboard = n.pestanas()->dashboard();
        QVERIFY(esperar_js(dashboard, "window.guardado === true"));
        QWebEngineView *hoja = n.nueva_pestana(entorno_.servidor().url(base_en_otra_pestana ? "/abre" : "/hoja1"));
        if (base_en_otra_pestana)
            QVERIFY(esperar_js(hoja, "window.abierta === true"));
        else
            QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja 1"), 20000);
        QVERIFY(entorno_.servidor().peticiones().constLast().cabeceras.value("cookie").contains("sesion=abc"));
        QCOMPARE(almacenado(hoja->page()),
                 base_en_otra_pestana ? QString(LLENO).replace("bases=prueba", "bases=otra,prueba") : LLENO);
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), "sessionStorage.length").toInt(), 1);
        // The reload finds the dashboard without its storing script.
        entorno_.servidor().servir_html("/", pagina_html("Panel", "<script>window.recargado = true;</script>"));
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 1);

        QSignalSpy borrados(n.opciones(), &MenuOpciones::datos_borrados);
        DialogoVisto pregunta;
        QString por_defecto;
        responder_dialogo_al_aparecer(&pregunta, borrar ? QMessageBox::Yes : QMessageBox::Cancel, 0, [&] {
            if (auto *caja = qobject_cast<QMessageBox *>(caja_a_la_vista()); caja && caja->defaultButton())
                por_defecto = caja->defaultButton()->text();
        });
        accion(n, TEXTO_BORRAR_DATOS)->trigger();
        QVERIFY(pregunta.visto);
        // One clearing at a time.
        QCOMPARE(accion(n, TEXTO_BORRAR_DATOS)->isEnabled(), !borrar);
        QCOMPARE(pregunta.titulo, QStringLiteral("KELDOR"));
        QCOMPARE(pregunta.texto, QStringLiteral("Se borraran la cache y los datos que las paginas guardan en este "
                                                "equipo. Las sesiones abiertas se cerraran. Desea continuar?"));
        QCOMPARE(por_defecto, QStringLiteral("Cancelar"));

        if (!borrar) {
            // Nothing may happen: a moment for anything that would.
            QTest::qWait(1000);
            QCOMPARE(borrados.count(), 0);
            QCOMPARE(entorno_.servidor().veces_pedida("/"), 1);
            QCOMPARE(almacenado(hoja->page()), LLENO);
            QCOMPARE(evaluar_js_sincrono(dashboard->page(), "sessionStorage.length").toInt(), 1);
            return;
        }

        QVERIFY(borrados.wait(ESPERA_BORRADO_MS + 10000));
        QVERIFY(accion(n, TEXTO_BORRAR_DATOS)->isEnabled());
        DialogoVisto aviso;
        if (base_en_otra_pestana)
            cerrar_dialogo_al_aparecer(&aviso);
        const QStringList fallos = borrados.constFirst().constFirst().toStringList();
        QVERIFY(esperar_js(dashboard, "window.recargado === true"));
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 2);
        PeticionHttp recarga;
        for (const PeticionHttp &peticion : entorno_.servidor().peticiones())
            if (peticion.ruta == QLatin1String("/"))
                recarga = peticion;
        QVERIFY2(!recarga.cabeceras.contains("cookie"), recarga.cabeceras.value("cookie").constData());
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), "sessionStorage.length").toInt(), 0);
        if (!base_en_otra_pestana) {
            QCOMPARE(fallos, QStringList());
            QCOMPARE(almacenado(hoja->page()), VACIO);
            // No box when all went.
            QVERIFY(!caja_en(1000, &aviso));
            return;
        }
        // The other tab's database stays, and the box says so; the rest went.
        const QString en_uso = QStringLiteral("La base de datos \"otra\" de %1 sigue abierta en otra pestana.")
                                   .arg(entorno_.servidor().base());
        QCOMPARE(fallos, QStringList{en_uso});
        QTRY_VERIFY_WITH_TIMEOUT(aviso.visto, 5000);
        QCOMPARE(aviso.titulo, QStringLiteral("KELDOR"));
        QCOMPARE(aviso.icono, QMessageBox::Warning);
        QCOMPARE(aviso.texto, QStringLiteral("No se han podido borrar todos los datos guardados.\n\n") + en_uso);
        QCOMPARE(almacenado(hoja->page()), QString(VACIO).replace("bases=", "bases=otra"));
    }

    // The log's folder goes to the desktop's opener; without one, a box
    // says so and names the folder.
    void carpeta_del_registro_data()
    {
        QTest::addColumn<bool>("sin_programa");
        QTest::newRow("abierta") << false;
        QTest::newRow("sin programa") << true;
    }
    void carpeta_del_registro()
    {
        QFETCH(bool, sin_programa);
        AbridorEnPath &abridor = AbridorEnPath::uno();
        abridor.olvidar();
        abridor.sin_programa(sin_programa);
        const auto devolver = qScopeGuard([&] { abridor.sin_programa(false); });
        Navegador &n = abrir();
        const QString carpeta = _carpeta_registro(entorno_.ajustes().almacen());
        DialogoVisto aviso;
        cerrar_dialogo_al_aparecer(&aviso, 2000);
        accion(n, TEXTO_ABRIR_REGISTRO)->trigger();
        QVERIFY(QFileInfo(carpeta).isDir());
        // The box, when there is one, has come and gone inside trigger().
        const auto fin_de_la_vigilancia = qScopeGuard([] { QTest::qWait(2200); });
        if (sin_programa) {
            QVERIFY(aviso.visto);
            QCOMPARE(aviso.titulo, QStringLiteral("KELDOR"));
            QVERIFY2(aviso.texto.startsWith(QStringLiteral("No se ha podido abrir la carpeta del registro.\n\n")),
                     qPrintable(aviso.texto));
            QVERIFY2(aviso.texto.endsWith(QDir::toNativeSeparators(carpeta)), qPrintable(aviso.texto));
            QVERIFY(abridor.pedidos().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(abridor.pedidos().size(), 1, 10000);
        QCOMPARE(QUrl(abridor.pedidos().constFirst()).toLocalFile(), carpeta);
        QVERIFY(!aviso.visto);
    }

    // The button, the open menu and the About box in the theme the
    // dashboard asks for, the button following the change from the first
    // (dark) theme. Images for a person to look at go to <build>/capturas
    // (or the folder LANZADOR_CAPTURAS names).
    void en_pantalla_data()
    {
        QTest::addColumn<bool>("oscuro");
        QTest::newRow("oscuro") << true;
        QTest::newRow("claro") << false;
    }
    void en_pantalla()
    {
        QFETCH(bool, oscuro);
        RenderizadorFa iconos;
        if (!iconos.disponible())
            QSKIP("Font Awesome no esta en esta compilacion");
        entorno_.servidor().servir_html(
            "/", pagina_html("Panel", oscuro ? QStringLiteral("<script>document.body.classList.add('dark-mode')</script>")
                                             : QString()));
        OpcionesSoporte opciones;
        opciones.herramientas_desarrollo = true;
        Navegador &n = abrir(opciones, nullptr, &iconos);
        QTRY_COMPARE_WITH_TIMEOUT(n.pestanas()->dashboard()->title(), QStringLiteral("Panel"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(n.tema()->oscuro(), oscuro, 10000);
        const Paleta &paleta = oscuro ? _PALETA_OSCURA : _PALETA_CLARA;
        const QString capturas = carpeta_capturas();
        const QString sufijo = oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro");

        // The strip round the button has the bar's colour; the cog has the
        // menu bar's icon colour.
        QWidget *esquina = n.pestanas()->cornerWidget(Qt::TopRightCorner);
        QTRY_VERIFY(esquina->grab().toImage().pixelColor(1, 1) == QColor(paleta.value("tabbar")));
        const QColor rueda(QLatin1String(oscuro ? _COLOR_DEFAULT_OSCURO : _COLOR_DEFAULT_CLARO));
        QVERIFY(pixeles_de(n.opciones()->boton()->grab().toImage(), rueda) > 10);

        const QRect ventana = n.frameGeometry();
        QImage de_menu;
        QVERIFY(con_menu_abierto(n, [&](QMenu *menu) {
            de_menu = menu->grab().toImage();
            n.screen()->grabWindow(0, ventana.x(), ventana.y(), ventana.width(), 260)
                .save(capturas + QStringLiteral("/opciones_menu_%1.png").arg(sufijo));
        }));
        QCOMPARE(de_menu.pixelColor(de_menu.width() / 2, 2), QColor(paleta.value("menu_bg")));
        QVERIFY(pixeles_de(de_menu, QColor(paleta.value("menu_fg"))) > 50);

        pulsar(n, Qt::Key_F1);
        QTRY_VERIFY_WITH_TIMEOUT(caja_acerca(), 5000);
        QDialog *caja = caja_acerca();
        QVERIFY(QTest::qWaitForWindowExposed(caja));
        QImage de_caja;
        QTRY_VERIFY((de_caja = caja->grab().toImage()).pixelColor(2, 2) == QColor(paleta.value("menu_bg")));
        caja->grab().save(capturas + QStringLiteral("/opciones_acerca_%1.png").arg(sufijo));
        QVERIFY(pixeles_de(de_caja, QColor(paleta.value("menu_fg"))) > 100);
        caja->close();
    }
};

int main(int argc, char **argv)
{
    // Images of the views under Xvfb come out blank on the GPU path.
    anadir_opcion_motor("--disable-gpu");
    QApplication app(argc, argv);
    PruebaOpciones prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "prueba_opciones.moc"
