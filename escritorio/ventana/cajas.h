#pragma once

#include <QString>
#include <QStringList>
#include <QWebEnginePage>

class QAuthenticator;
class QUrl;
class QWidget;

namespace lanzador {

// The boxes a page can make the launcher show, titled like every box of the
// launcher and worded in Spanish; the page's own message is shown as the
// page wrote it.
inline const QString TEXTO_ACEPTAR = QStringLiteral("Aceptar");
inline const QString TEXTO_CANCELAR = QStringLiteral("Cancelar");
inline const QString TEXTO_SALIR = QStringLiteral("Salir");
inline const QString TEXTO_SALIR_DE_LA_PAGINA =
    QStringLiteral("Desea salir de esta pagina? Es posible que los cambios no se guarden.");
inline const QString TITULO_ELEGIR_ARCHIVO = QStringLiteral("Seleccionar archivo - KELDOR");
inline const QString TITULO_ELEGIR_ARCHIVOS = QStringLiteral("Seleccionar archivos - KELDOR");
inline const QString TITULO_ELEGIR_CARPETA = QStringLiteral("Seleccionar carpeta - KELDOR");
inline const QString TITULO_GUARDAR_COMO = QStringLiteral("Guardar como - KELDOR");
inline const QString TEXTO_ABRIR = QStringLiteral("Abrir");
inline const QString TEXTO_BUSCAR_EN = QStringLiteral("Buscar en:");
inline const QString TEXTO_NOMBRE_ARCHIVO = QStringLiteral("Nombre:");
inline const QString TEXTO_TIPO_ARCHIVO = QStringLiteral("Tipo:");
inline const QString TEXTO_ARCHIVOS_ADMITIDOS = QStringLiteral("Archivos admitidos (%1)");
inline const QString TEXTO_GUARDAR = QStringLiteral("Guardar");
inline const QString TEXTO_PIDE_ACCESO = QStringLiteral("%1 pide un usuario y una contrasena.");
inline const QString TEXTO_PIDE_ACCESO_ZONA = QStringLiteral("%1 pide un usuario y una contrasena para \"%2\".");
inline const QString TEXTO_DESCARGAR = QStringLiteral("Descargar");
inline const QString TEXTO_PREGUNTA_DESCARGA =
    QStringLiteral("El sitio %1 quiere guardar el archivo \"%2\" en este equipo.\n\nDesea descargarlo?");
inline const QString TEXTO_USUARIO = QStringLiteral("Usuario:");
inline const QString TEXTO_CONTRASENA = QStringLiteral("Contrasena:");
// Offered from a page's second box in a row: ticked, the page shows no more.
inline const QString TEXTO_NO_MAS_AVISOS = QStringLiteral("No permitir que esta pagina muestre mas avisos");

// Whether a confirm() the engine asks is its own leave-this-page question
// (a beforeunload handler that wants to keep the user).
bool _es_pregunta_de_salida(const QString &mensaje);

// Each runs over `padre` and answers what the user chose; a box closed
// from outside (reject()) answers as cancelled.
// The boxes of a page's scripts (alert, confirm, prompt) leave the window
// free while they wait, so the user can close the page's tab or the window
// under a page that shows box after box. With `silenciar` given, the box
// offers TEXTO_NO_MAS_AVISOS and tells whether it was ticked.
void _caja_aviso(QWidget *padre, const QString &mensaje, bool *silenciar = nullptr);
bool _caja_confirmar(QWidget *padre, const QString &mensaje, bool *silenciar = nullptr);
bool _caja_texto(QWidget *padre, const QString &mensaje, const QString &por_defecto, QString *resultado,
                 bool *silenciar = nullptr);
// The rest are modal.
bool _caja_salir(QWidget *padre);
QStringList _caja_archivos(QWidget *padre, QWebEnginePage::FileSelectionMode modo, const QStringList &anteriores,
                           const QStringList &tipos);
// Whether the user lets a site of another origin save the named file.
bool _caja_descarga(QWidget *padre, const QUrl &sitio, const QString &archivo);
// Fills the authenticator with what the user typed; leaves it null (which
// cancels the request) when the user gives up.
void _caja_credenciales(QWidget *padre, const QUrl &direccion, QAuthenticator *autenticador);

} // namespace lanzador
