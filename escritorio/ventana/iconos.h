#pragma once

#include <QColor>
#include <QHash>
#include <QSet>
#include <QIcon>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace lanzador {

// The three Font Awesome 5 Free sets, by their folder under the resource root.
enum class JuegoFa { Solido, Regular, Marcas };

// Draws Font Awesome 5 Free glyphs as icons. The build embeds the package's
// SVGs under :/fontawesome/<solid|regular|brands>/<name>.svg; a set knows a
// name exactly when its file is there. Without the package nothing is
// embedded and the renderer is not available.
//
// Icons are vectors underneath: each one draws itself when first painted, at
// whatever pixel size it is asked for, so menus stay sharp at any device pixel
// ratio and a menu that is never opened draws nothing. Every (set, name,
// colour) is made once and handed out again afterwards; each of its sizes is
// drawn once.
class RenderizadorFa
{
public:
    // Whether it is available is settled here, once.
    explicit RenderizadorFa(const QString &raiz = QStringLiteral(":/fontawesome"));

    bool disponible() const { return m_disponible; }

    // The glyph in colour ("#" and six hexadecimal digits); no value when
    // the renderer is not available, the set lacks the name or the colour
    // is not of that form.
    std::optional<QIcon> icono(JuegoFa juego, const QString &nombre, const QString &color);

    qsizetype en_cache() const { return m_cache.size(); }
    // Pixmaps drawn so far by the icons handed out.
    qsizetype dibujados() const { return *m_dibujados; }

private:
    QString m_raiz;
    bool m_disponible = false;
    std::shared_ptr<std::atomic<qsizetype>> m_dibujados;   // shared with icons that outlive the renderer
    struct Clave {
        int juego;
        QString nombre;
        QString color;   // in lower case
        bool operator==(const Clave &otra) const
        {
            return juego == otra.juego && nombre == otra.nombre && color == otra.color;
        }
        friend size_t qHash(const Clave &c, size_t semilla = 0) { return qHashMulti(semilla, c.juego, c.nombre, c.color); }
    };
    QHash<Clave, QIcon> m_cache;   // a null icon records a name the set lacks
    QSet<QString> m_nombres[3];    // each set's names, by JuegoFa, listed at first use
};

} // namespace lanzador
