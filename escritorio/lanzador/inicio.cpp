#include "lanzador/inicio.h"

#include "arranque/ajustes.h"
#include "arranque/almacen.h"
#include "arranque/diccionarios.h"
#include "arranque/globales.h"
#include "arranque/informe.h"
#include "arranque/pausa.h"
#include "arranque/instancia.h"
#include "arranque/registro.h"
#include "arranque/servidor.h"
#include "arranque/traza.h"
#include "arranque/splash.h"
#include "arranque/texto.h"
#include "lanzador/motor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace lanzador {

namespace {

const QLocale ESPANOL_ESPANA(QLocale::Spanish, QLocale::Spain);
constexpr int PAUSA_TRAS_SERVIDOR_MS = 1500;
constexpr int CODIGO_ARRANQUE_FALLIDO = 1;
constexpr int LARGO_LEGIBLE = 80;

// A line as a box can show it: a long one is cut to its beginning and "...",
// so that the box still fits the screen.
QString _legible(const QString &linea)
{
    return _recortado(linea, LARGO_LEGIBLE);
}

} // namespace

void _fijar_banderas_motor(Renderizado renderizado)
{
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", _banderas_motor(renderizado));
}

namespace {

bool _instalar_catalogo(QApplication &app, const char *base, const QString &carpeta)
{
    auto *traductor = new QTranslator(&app);
    if (!traductor->load(ESPANOL_ESPANA, QString::fromLatin1(base), QStringLiteral("_"), carpeta)) {
        delete traductor;
        return false;
    }
    QCoreApplication::installTranslator(traductor);
    return true;
}

} // namespace

int _instalar_traducciones(QApplication &app, const QString &carpeta)
{
    int instaladas = 0;
    bool falta_alguno = false;
    for (const char *base : {"qtbase", "qtwebengine"}) {
        if (_instalar_catalogo(app, base, carpeta))
            ++instaladas;
        else
            falta_alguno = true;
    }
    // A deployed Windows folder has no module catalogues: windeployqt merges
    // the ones it deploys into a single qt_es.qm.
    if (falta_alguno && _instalar_catalogo(app, "qt", carpeta))
        ++instaladas;
    return instaladas;
}

QString _texto_url_malformada(const QString &linea, bool de_politica)
{
    return QStringList{
        de_politica ? QStringLiteral("La directiva de grupo Servidor contiene una URL malformada:")
                    : QStringLiteral("El fichero servidor.txt contiene una URL malformada:"),
        QString(),
        QStringLiteral("    ") + _legible(linea),
        QString(),
        QStringLiteral("Debe ser una linea como:"),
        QStringLiteral("    http://192.168.1.10:5000"),
        QStringLiteral("    http://100.x.x.x:5000   (Tailscale)"),
        QString(),
        de_politica ? TEXTO_DIRECCION_DE_POLITICA : QStringLiteral("Corrigela y vuelve a abrir el programa."),
    }.join(QLatin1Char('\n'));
}

QString _texto_servidor_inalcanzable(const QString &servidor, bool de_politica)
{
    return QStringList{
        QStringLiteral("No se puede conectar con el servidor KELDOR."),
        QString(),
        QStringLiteral("URL configurada:"),
        QStringLiteral("    ") + _legible(_direccion_sin_clave(servidor)),
        QString(),
        QStringLiteral("Comprueba que el servidor esta encendido y accesible (red, VPN/Tailscale, "
                       "cortafuegos) y vuelve a abrir el programa."),
        QString(),
        de_politica ? TEXTO_DIRECCION_DE_POLITICA
                    : QStringLiteral("La URL se configura editando el fichero servidor.txt junto al ejecutable."),
    }.join(QLatin1Char('\n'));
}

int _secuencia(QApplication &app, const CargaMotor &cargar_motor, const Ubicacion &u, double espera_servidor_s,
               const Politicas &politicas, const ElegirRenderizado &elegir_renderizado)
{
    // A second start hands over to the running launcher and leaves before it
    // reads, probes or shows anything: two on one storage folder lose data.
    PasoTraza paso("arranque: instancia unica");

    // The logo is every window's icon; the splash has none of its own, so
    // decoding it waits for the splash's first paint, unless a box comes first.
    bool con_icono = false;
    const auto poner_icono = [&u, &con_icono] {
        if (con_icono)
            return;
        con_icono = true;
        if (const auto icono = _ruta_icono(u))
            QApplication::setWindowIcon(_icono_de_fichero(*icono));
    };

    const QString almacen = _storage();
    InstanciaUnica instancia(almacen);
    switch (instancia.reclamar()) {
    case InstanciaUnica::Reclamo::Propia:
        break;
    case InstanciaUnica::Reclamo::Entregada:
        return 0;
    case InstanciaUnica::Reclamo::SinRespuesta:
        // The user would otherwise click the icon again and again.
        qCWarning(registro_cat) << "Otro lanzador tiene el almacen y no responde";
        poner_icono();
        _instalar_traducciones(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        QMessageBox::warning(nullptr, TITULO, TEXTO_INSTANCIA_SIN_RESPUESTA);
        return CODIGO_ARRANQUE_FALLIDO;
    }
    // From here a crash leaves a report for support.
    _instalar_informe_de_fallo(almacen);

    QApplication::setApplicationName(TITULO);

    paso.siguiente("arranque: traducciones");
    _instalar_traducciones(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    paso.siguiente("arranque: ajustes");

    // IT's policy wins over the file, which is then not even read.
    const bool de_politica = politicas.servidor.has_value();
    QString servidor = SERVIDOR_DEFAULT;
    if (const auto linea = de_politica ? politicas.servidor : _leer_servidor_txt(u)) {
        if (!_validar_url(*linea)) {
            qCCritical(registro_cat).noquote() << (de_politica ? "URL malformada en la directiva Servidor:"
                                                               : "URL malformada en servidor.txt:")
                                               << _direccion_sin_clave(*linea);
            poner_icono();
            QMessageBox::critical(nullptr, TITULO, _texto_url_malformada(*linea, de_politica));
            return CODIGO_ARRANQUE_FALLIDO;
        }
        servidor = _normalizar_url(*linea);
    }

    // Read once: from here on everything takes these from this value.
    const Ajustes ajustes(servidor, _texto_version(_leer_version_json(u)), almacen, politicas);

    _consola_inicio(QStringLiteral("Servidor: ") + _direccion_sin_clave(ajustes.servidor()) + QStringLiteral("   Version: ")
                    + ajustes.version());

    paso.siguiente("arranque: splash construido");
    auto splash = std::make_unique<_Splash>(ajustes.version(), ajustes.servidor(), u);
    paso.siguiente("arranque: splash mostrado");
    splash->show();
    QCoreApplication::processEvents();
    paso.siguiente("arranque: icono de la aplicacion");
    poner_icono();

    paso.siguiente("arranque: espera del servidor");

    if (!_esperar_servidor(espera_servidor_s, PAUSA_ENTRE_PINGS_S, ajustes.servidor(), u)) {
        qCCritical(registro_cat).noquote() << "El servidor no responde:" << _direccion_sin_clave(ajustes.servidor());
        splash->close();
        QMessageBox::warning(nullptr, TITULO, _texto_servidor_inalcanzable(ajustes.servidor(), de_politica));
        return CODIGO_ARRANQUE_FALLIDO;
    }
    // A start that failed until here leaves the storage as it was; this one
    // reaches it, and so may the log.
    _permitir_carpeta_registro();
    instancia.conservar_almacen();

    // The engine's library, with all it brings, loads inside the pause that
    // the window waits for anyway, and the splash is on screen meanwhile.
    paso.siguiente("arranque: carga del motor");
    QElapsedTimer pausa;
    pausa.start();
    QString motivo;
    const AbrirVentana abrir_ventana = cargar_motor(&motivo);
    if (!abrir_ventana) {
        qCCritical(registro_cat).noquote() << "No se puede cargar" << FICHERO_MOTOR << "-" << motivo;
        splash->close();
        QMessageBox::critical(nullptr, TITULO, _texto_motor_no_cargado(motivo));
        return CODIGO_ARRANQUE_FALLIDO;
    }

    // The engine's switches wait for the choice; its first profile comes later.
    paso.siguiente("arranque: eleccion del renderizado");
    const Renderizado renderizado = elegir_renderizado();
    qCInfo(registro_cat).noquote() << _linea_renderizado(renderizado);
    _fijar_banderas_motor(renderizado);

    paso.siguiente("arranque: pausa tras el servidor");
    pausa_con_eventos(int(std::max<qint64>(0, PAUSA_TRAS_SERVIDOR_MS - pausa.elapsed())));

    // Before the profile exists: once open, its files are locked on Windows.
    paso.siguiente("arranque: purga");
    _purgar_cache_si_toca(ajustes.almacen());

    paso.siguiente("arranque: ventana mostrada");

    QWidget *ventana = nullptr;
    // Gone before the application object, with the window and its profile.
    const std::unique_ptr<QObject> abierta(abrir_ventana(ajustes.con_renderizado(renderizado), &ventana));
    splash->close();
    // Gone with its timer, which would otherwise tick for the whole session.
    splash.reset();
    paso.terminar();
    // What an earlier crash left, told now that the window is up.
    _avisar_informe_de_fallo(ajustes.almacen(), ventana);

    return app.exec();
}

int ejecutar(int argc, char **argv)
{
    // First: whatever the start writes also lands in the log.
    RegistroInstalado registro(_carpeta_registro(_storage()));
    registro.registro().aplazar_carpeta();
    // IT's policies come before any other setting.
    const Politicas politicas = _leer_politicas();
    QLocale::setDefault(ESPANOL_ESPANA);
    PasoTraza paso("arranque: aplicacion");
    QApplication app(argc, argv);
    // Needs the executable's folder, and must come before the engine starts.
    paso.siguiente("arranque: diccionarios");
    _fijar_diccionarios_motor(_ubicacion());
    paso.terminar();
    const QString carpeta = QCoreApplication::applicationDirPath();
    return _secuencia(app, [&carpeta](QString *motivo) { return _cargar_motor(carpeta, motivo); }, _ubicacion(),
                      TIMEOUT_TOTAL_S, politicas, [&politicas] {
                          return _elegir_renderizado(politicas.renderizado_software, plataforma::sesion_remota,
                                                     _opengl_por_software);
                      });
}

} // namespace lanzador
