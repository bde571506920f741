#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QMainWindow;
class QWebEnginePage;
class QTimer;

// The window chrome follows the dashboard's light or dark theme: two colour
// tables, the style sheet filled from them, and the close-cross images that
// the style sheet names.
namespace lanzador {

class Pestanas;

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
// when needed and replacing any earlier file, whole or not at all (an
// earlier file stays as it was when writing fails). Returns the full path
// with forward slashes, for the style sheet; an empty text when the file
// could not be written.
QString _escribir_svg(const QString &carpeta, const QString &nombre, const QString &color);

// The theme of one window: the close-icon files, the flag (dark at first),
// the style sheet and page backgrounds it selects, and the probe that asks
// the dashboard for its theme.
class Tema : public QObject
{
    Q_OBJECT

public:
    // Writes the four close-icon files into `carpeta` and styles the window
    // once, dark. Where a file could not be written, the tab bar draws the
    // same cross from memory. The probe does not run until empezar_sonda().
    Tema(QMainWindow *ventana, Pestanas *pestanas, const QString &carpeta);

    // The repeating probe, every INTERVALO_SONDA_TEMA_MS, for the life of
    // the window.
    void empezar_sonda();

    bool oscuro() const { return _tema_oscuro; }
    // The palette in force, for reading only.
    const Paleta &_paleta() const;
    // A page made for a tab gets the theme's background, as the open ones
    // have it.
    void vestir(QWebEnginePage *pagina) const;
    // Close-icon files under "dark", "dark_hover", "light", "light_hover";
    // an empty path where a file could not be written.
    const QMap<QString, QString> &iconos_cierre() const { return _svg; }

    // One probe of the dashboard's theme; the answer comes later.
    void _comprobar_tema();

Q_SIGNALS:
    // The flag changed and the window has been restyled from it.
    void cambiado(bool oscuro);
    // A probe's answer has been weighed (after the restyle it caused, if any).
    void sonda_respondida();

private:
    // The whole window restyled from the flag: sheet, pages, title bar.
    void _aplicar_tema();

    QMainWindow *_ventana;    // the parent
    Pestanas *_pestanas;      // the window's; the dashboard is probed
    QMap<QString, QString> _svg;
    // True means dark. Starts dark; only the probe's answers change it.
    bool _tema_oscuro = true;
    QTimer *_timer_tema = nullptr;
};

} // namespace lanzador
