#pragma once

#include <QMap>
#include <QString>

// The window chrome follows the dashboard's light or dark theme: two colour
// tables, the style sheet filled from them, and the close-cross images that
// the style sheet names. Navegador's theme methods live in tema.cpp too.
namespace lanzador {

// Colour texts ("#rrggbb") under the same twelve keys in both tables.
using Paleta = QMap<QString, QString>;

extern const Paleta _PALETA_OSCURA;
extern const Paleta _PALETA_CLARA;

// Selected tab, pressed menu bar entry, highlighted menu item; both themes.
inline const QString ACENTO = QStringLiteral("#3498db");

// How often the dashboard is asked for its theme.
inline constexpr int INTERVALO_SONDA_TEMA_MS = 2500;

// The window's style sheet, with {{key}} marks for the palette keys plus
// accent, icono_close and icono_close_hover. Each rule ends with "}\n".
extern const QString _QSS_PLANTILLA;

// The close cross, one line with no XML declaration and no final line break;
// %1 is the stroke colour.
extern const QString _SVG_X;

// The template with every mark replaced by its value. A rule that names a
// key without a value, or with an empty one, is left out whole.
QString _rellenar_qss(const QMap<QString, QString> &valores);

// Writes <carpeta>/<nombre>.svg, the cross in `color`, creating the folder
// when needed and replacing any earlier file. Returns the full path with forward
// slashes, for the style sheet; an empty text when the file could not be
// written.
QString _escribir_svg(const QString &carpeta, const QString &nombre, const QString &color);

} // namespace lanzador
