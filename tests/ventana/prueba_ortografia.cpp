// Spanish spelling in the pages' fields: the dictionary the build converts
// is found where the engine looks, the profile asks for it, and a real page
// gets a misspelt word reported with its suggestions in the context menu.
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/navegador.h"
#include "ventana/ortografia.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// What the build put beside the launcher; the tests run from elsewhere, so
// the engine is pointed at it (before it starts, in main).
const QString DICCIONARIOS = QStringLiteral(LANZADOR_BIN "/qtwebengine_dictionaries");

// One word per line, each line 60 px high from the field's top at y = 10.
const QString PAGINA = QStringLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notas</title></head>"
    "<body style=\"margin:0\"><textarea id=\"notas\" style=\"position:absolute; left:10px; top:10px;"
    " width:600px; height:200px; margin:0; padding:0; border:0; font:40px monospace;"
    " line-height:60px\">documento\nortografia</textarea></body></html>");
const QPoint PALABRA_CORRECTA(70, 40);
const QPoint PALABRA_MAL(70, 100);

struct MenuContextual {
    QString mal_escrita;
    QStringList sugerencias;
    QStringList textos;   // of the menu's actions, as shown
    QPointer<QMenu> menu;
};

// A right click where a user would make it; the menu the launcher shows for
// it, and what the engine told about the word under the pointer. The engine
// fills the same request object at every menu: it is this click's once it
// names this point.
MenuContextual _clic_derecho(QWebEngineView *vista, const QPoint &punto)
{
    MenuContextual resultado;
    QWidget *destino = vista->focusProxy() ? vista->focusProxy() : vista;
    QTest::mouseClick(destino, Qt::RightButton, {}, punto);
    if (!esperar_que([&] {
            return qobject_cast<QMenu *>(QApplication::activePopupWidget()) && vista->lastContextMenuRequest()
                   && vista->lastContextMenuRequest()->position() == punto;
        }, 10000))
        return resultado;
    resultado.menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (QWebEngineContextMenuRequest *peticion = vista->lastContextMenuRequest()) {
        resultado.mal_escrita = peticion->misspelledWord();
        resultado.sugerencias = peticion->spellCheckerSuggestions();
    }
    for (QAction *accion : resultado.menu->actions())
        resultado.textos << accion->text();
    return resultado;
}

void _cerrar(MenuContextual &m)
{
    if (m.menu)
        m.menu->close();
    esperar_que([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
}

} // namespace

class PruebaOrtografia : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void diccionario_data();
    void diccionario();
    void diccionarios_del_motor_data();
    void diccionarios_del_motor();
    void palabras_de_una_pagina();

private:
    EntornoVentana m_entorno;
};

void PruebaOrtografia::init()
{
    QVERIFY(m_entorno.preparar());
    m_entorno.servidor().servir_html(QStringLiteral("/"), PAGINA);
}

void PruebaOrtografia::cleanup()
{
    m_entorno.soltar_perfil();
    qputenv("QTWEBENGINE_DICTIONARIES_PATH", DICCIONARIOS.toLocal8Bit());
    m_entorno.retirar();
}

void PruebaOrtografia::diccionario_data()
{
    QTest::addColumn<bool>("con_diccionario");
    QTest::newRow("con el diccionario") << true;
    QTest::newRow("sin el diccionario") << false;
}

// Without the dictionary the profile is left alone: the engine would only
// complain of a language it cannot load.
void PruebaOrtografia::diccionario()
{
    QFETCH(bool, con_diccionario);
    QVERIFY(QFile::exists(DICCIONARIOS + QStringLiteral("/es-ES.bdic")));
    QTemporaryDir vacia;
    const QString carpeta = con_diccionario ? DICCIONARIOS : vacia.path();
    qputenv("QTWEBENGINE_DICTIONARIES_PATH", carpeta.toLocal8Bit());

    QCOMPARE(_carpeta_diccionarios(), con_diccionario ? QDir::cleanPath(DICCIONARIOS) : QString());
    QWebEngineProfile perfil;
    QCOMPARE(_activar_ortografia(&perfil), con_diccionario);
    QCOMPARE(perfil.isSpellCheckEnabled(), con_diccionario);
    QCOMPARE(perfil.spellCheckLanguages(), con_diccionario ? QStringList{QStringLiteral("es-ES")} : QStringList());
}

void PruebaOrtografia::diccionarios_del_motor_data()
{
    QTest::addColumn<bool>("desarrollo");
    QTest::addColumn<bool>("lleva_diccionario");
    // The variable as the user's session has it: "-" not set, "otra" a
    // folder with the dictionary, "debian" one with Debian's files (es_ES).
    QTest::addColumn<QByteArray>("del_usuario");
    QTest::addColumn<bool>("fijada");
    QTest::newRow("instalado") << false << true << QByteArray("-") << true;
    QTest::newRow("desarrollo") << true << true << QByteArray("-") << true;
    QTest::newRow("vacia cuenta como no puesta") << false << true << QByteArray("") << true;
    QTest::newRow("la del usuario con el diccionario manda") << false << true << QByteArray("otra") << false;
    QTest::newRow("la de Debian no lo tiene") << false << true << QByteArray("debian") << true;
    QTest::newRow("sin diccionario propio") << false << false << QByteArray("-") << false;
    QTest::newRow("sin diccionario propio, la de Debian") << false << false << QByteArray("debian") << false;
}

// The launcher names its own folder to the engine, beside the executable in
// either layout, and leaves alone a folder named before that holds the
// dictionary.
void PruebaOrtografia::diccionarios_del_motor()
{
    QFETCH(bool, desarrollo);
    QFETCH(bool, lleva_diccionario);
    QFETCH(QByteArray, del_usuario);
    QFETCH(bool, fijada);
    QTemporaryDir ejecutable;
    QVERIFY(QDir(ejecutable.path()).mkpath(QStringLiteral("qtwebengine_dictionaries")));
    const QString propia = ejecutable.path() + QStringLiteral("/qtwebengine_dictionaries");
    if (lleva_diccionario)
        QVERIFY(QFile::copy(DICCIONARIOS + QStringLiteral("/es-ES.bdic"), propia + QStringLiteral("/es-ES.bdic")));
    QTemporaryDir escritorio;
    if (desarrollo) {
        QFile marca(ejecutable.path() + QStringLiteral("/lanzador.desarrollo"));
        QVERIFY(marca.open(QIODevice::WriteOnly));
        marca.write(escritorio.path().toUtf8() + '\n');
    } else {
        QVERIFY(QDir(ejecutable.path()).mkdir(QStringLiteral("_internal")));
    }
    const Ubicacion u = _detectar_ubicacion(ejecutable.path());
    QCOMPARE(u.empaquetado, !desarrollo);
    QTemporaryDir ajena;
    const QString bdic = DICCIONARIOS + QStringLiteral("/es-ES.bdic");
    if (del_usuario == "otra") {
        QVERIFY(QFile::copy(bdic, ajena.path() + QStringLiteral("/es-ES.bdic")));
        del_usuario = QFile::encodeName(ajena.path());
    } else if (del_usuario == "debian") {
        QVERIFY(QFile::copy(bdic, ajena.path() + QStringLiteral("/es_ES.bdic")));
        del_usuario = QFile::encodeName(ajena.path() + QStringLiteral("/"));
    }
    if (del_usuario == "-")
        qunsetenv("QTWEBENGINE_DICTIONARIES_PATH");
    else
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", del_usuario);

    QCOMPARE(_diccionarios_propios(u),
             lleva_diccionario ? std::optional<QString>(QDir::cleanPath(propia)) : std::nullopt);
    QCOMPARE(_fijar_diccionarios_motor(u), fijada);
    const QByteArray esperada =
        fijada ? QFile::encodeName(QDir::toNativeSeparators(QDir::cleanPath(propia))) : del_usuario;
    QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_DICTIONARIES_PATH"), esperada != "-");
    if (esperada != "-")
        QCOMPARE(qgetenv("QTWEBENGINE_DICTIONARIES_PATH"), esperada);
    // What the launcher then finds is what it told the engine.
    if (fijada)
        QCOMPARE(_carpeta_diccionarios(), QDir::cleanPath(propia));
}

void PruebaOrtografia::palabras_de_una_pagina()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QVERIFY(navegador.perfil()->isSpellCheckEnabled());
    QCOMPARE(navegador.perfil()->spellCheckLanguages(), QStringList{QStringLiteral("es-ES")});
    navegador.resize(900, 600);
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    auto *vista = navegador.pestanas()->dashboard();
    QVERIFY(vista);
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Notas"), 20000);

    // Into the field as a user goes; the engine checks it once it has focus,
    // a little later.
    QVERIFY(enfocar_con_clic(vista, QStringLiteral("notas"), PALABRA_CORRECTA));

    // The check runs a little after the field took focus, and nothing
    // tells when: ask again until the word has been looked at.
    MenuContextual mal;
    for (int intento = 0; intento < 120 && mal.mal_escrita.isEmpty(); ++intento) {
        _cerrar(mal);
        QTest::qWait(250);
        mal = _clic_derecho(vista, PALABRA_MAL);
    }
    QCOMPARE(mal.mal_escrita, QStringLiteral("ortografia"));
    QVERIFY2(mal.sugerencias.contains(QStringLiteral("ortograf\u00eda")), qPrintable(mal.sugerencias.join(',')));
    // The suggestions head the menu, beside the engine's actions in Spanish.
    QCOMPARE(mal.textos.value(0), mal.sugerencias.value(0));
    QVERIFY2(mal.textos.contains(QStringLiteral("ortograf\u00eda")), qPrintable(mal.textos.join(',')));
    QVERIFY2(mal.textos.contains(QStringLiteral("&Pegar")), qPrintable(mal.textos.join(',')));

    // Picking the suggestion mends the field.
    QAction *sugerencia = nullptr;
    for (QAction *accion : mal.menu->actions()) {
        if (accion->text() == QStringLiteral("ortograf\u00eda"))
            sugerencia = accion;
    }
    QVERIFY(sugerencia);
    sugerencia->trigger();
    _cerrar(mal);
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluar_js_sincrono(vista->page(), QStringLiteral("document.getElementById('notas').value")).toString(),
        QStringLiteral("documento\nortograf\u00eda"), 20000);

    // The engine has checked the whole field by now: a correct word is not
    // reported.
    MenuContextual bien = _clic_derecho(vista, PALABRA_CORRECTA);
    QVERIFY(bien.menu);
    QCOMPARE(bien.mal_escrita, QString());
    QCOMPARE(bien.sugerencias, QStringList());
    QVERIFY(!bien.textos.contains(QStringLiteral("ortograf\u00eda")));
    _cerrar(bien);
}

int main(int argc, char **argv)
{
    // The engine reads where its dictionaries are once, as it starts. Users
    // never set this: the dictionary beside the installed executable, which
    // it stands in for, is checked as users start the launcher in
    // lanzador/prueba_ortografia_instalada.
    qputenv("QTWEBENGINE_DICTIONARIES_PATH", DICCIONARIOS.toLocal8Bit());
    QApplication app(argc, argv);
    PruebaOrtografia prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_ortografia.moc"
