#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

namespace lanzador {

// The three Font Awesome 5 Free sets, by their folder under the resource root.
enum class JuegoFa { Solido, Regular, Marcas };

// Draws Font Awesome 5 Free glyphs as icons. The build embeds the package's
// SVGs under :/fontawesome/<solid|regular|brands>/<name>.svg; a set knows a
// name exactly when its file is there. Without the package nothing is
// embedded and the renderer is not available.
//
// Icons are vectors underneath: each one draws itself at whatever pixel size
// it is asked for, so menus stay sharp at any device pixel ratio. Every
// (set, name, colour) is made once, its pixmap for the menus drawn right
// away, and the same icon is handed out again afterwards.
class RenderizadorFa
{
public:
    explicit RenderizadorFa(const QString &raiz = QStringLiteral(":/fontawesome"));

    // The launcher's renderer; whether it is available is settled at its
    // first use, once for the whole run.
    static RenderizadorFa &compartido();

    bool disponible() const { return m_disponible; }

    // The glyph in colour ("#" and six hexadecimal digits); no value when
    // the renderer is not available, the set lacks the name or the colour
    // is not of that form.
    std::optional<QIcon> icono(JuegoFa juego, const QString &nombre, const QString &color);

    qsizetype en_cache() const { return m_cache.size(); }

private:
    QString m_raiz;
    bool m_disponible = false;
    int m_lado_menu = 16;
    QHash<QString, QIcon> m_cache;   // a null icon records a name the set lacks
};

} // namespace lanzador
