#pragma once

#include <QIcon>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace lanzador {

// Where the launcher stands. Packaged: the executable's folder is the
// distribution folder and _internal beside it holds the program files.
// Development: the launcher's own folder is the source tree's escritorio and
// the project root (its parent) is the distribution folder.
struct Ubicacion {
    bool empaquetado = true;
    QString carpeta_ejecutable;   // folder of the executable
    QString carpeta_propia;       // _internal, or escritorio
};

// Name of the file a development build writes beside its executable; its
// first line is the absolute path of the source tree's escritorio folder.
inline const QString MARCA_DESARROLLO = QStringLiteral("lanzador.desarrollo");

// A folder joined with path parts, ".." steps resolved and separators made
// uniform; and a folder's parent in the same form.
QString _unir_ruta(const QString &carpeta, const QStringList &partes);
QString _carpeta_padre(const QString &carpeta);

// Tells the layout from what lies beside the executable: an _internal folder
// means packaged; otherwise a development mark naming an existing folder
// means development; anything else is taken as packaged.
Ubicacion _detectar_ubicacion(const QString &carpeta_ejecutable);

// The layout of this process (from the application's folder), computed on
// first use. Needs the application object.
const Ubicacion &_ubicacion();

QString _carpeta_distribuible(const Ubicacion &u = _ubicacion());
std::optional<QString> _leer_servidor_txt(const Ubicacion &u = _ubicacion());
bool _validar_url(const QString &texto);
QString _normalizar_url(const QString &url);
// The address with the password of its user-info, if any, written as "***"
// ("http://usuario:***@host:5000"), for where it is shown; everything else
// as it stands.
QString _direccion_sin_clave(const QString &direccion);
QJsonObject _leer_version_json(const Ubicacion &u = _ubicacion());
// The "version" member as text: a text as it is, a number as its text, any
// other kind of value as "dev".
QString _texto_version(const QJsonObject &objeto);

std::optional<QString> _buscar_recurso(const QStringList &partes, const Ubicacion &u = _ubicacion());
std::optional<QString> _ruta_icono(const Ubicacion &u = _ubicacion());
// The icon in the file at ruta, decoded once for the whole run: the
// application and every window show the same logo.
QIcon _icono_de_fichero(const QString &ruta);
std::optional<QString> _ruta_logo(const Ubicacion &u = _ubicacion());

} // namespace lanzador
