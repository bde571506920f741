#pragma once

// The dashboard's menu as the launcher understands it: the document that the
// menu service answers, worked out into a model of the bar before a single
// widget is touched, and the tables the bar is drawn with.

#include "ventana/iconos.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lanzador {

struct ColorNombrado {
    const char *nombre;
    const char *color;
};

// Colour names an item may give; any other text takes the theme's default.
inline constexpr ColorNombrado _COLORES_HEX[] = {
    {"indigo", "#7986cb"}, {"green", "#81c784"},  {"teal", "#4db6ac"},
    {"gold", "#ffd54f"},   {"amber", "#ffd54f"},  {"blue", "#64b5f6"},
    {"purple", "#ba68c8"}, {"cyan", "#4dd0e1"},   {"orange", "#ffb74d"},
    {"red", "#e57373"},    {"brown", "#a1887f"},
};
inline constexpr char _COLOR_DEFAULT_OSCURO[] = "#cfd8dc";
inline constexpr char _COLOR_DEFAULT_CLARO[] = "#546e7a";

// The colour of a name of _COLORES_HEX, compared exactly; no value otherwise.
std::optional<QString> _color_hex(const QString &nombre);

// Where the menu service lives on an origin of the server.
inline constexpr char _RUTA_MENU[] = "/web-permisos/api/menu";

// A function for the dashboard's main world, called with the service's
// absolute address: fetches the menu with the page's own cookies and leaves
// the answer as JSON text in window.__KELDOR_MENU_JSON, or a failure object
// that says whose it was: "servidor" when the service answered no menu
// document, "pagina" when no answer came (the request could not be made, or
// the network failed). Returns at once.
inline constexpr char _SCRIPT_PEDIR_MENU[] = R"JS((function (direccion) {
    window.__KELDOR_MENU_JSON = null;
    var fallo = function (quien, e) {
        window.__KELDOR_MENU_JSON = JSON.stringify({ success: false, error: String(e), fallo: quien });
    };
    try {
        fetch(direccion, { credentials: 'same-origin' }).then(function (respuesta) {
            if (!respuesta.ok) {
                fallo('servidor', new Error('http ' + respuesta.status));
                return;
            }
            return respuesta.json().then(function (menu) {
                window.__KELDOR_MENU_JSON = JSON.stringify(menu);
            }, function (e) {
                fallo('servidor', e);
            });
        }, function (e) {
            fallo('pagina', e);
        });
    } catch (e) {
        fallo('pagina', e);
    }
}))JS";
inline constexpr char _SCRIPT_LEER_MENU[] = "window.__KELDOR_MENU_JSON || null";

// The longest text of the document that reaches a widget of the bar, in
// UTF-16 units: laying out megabytes of one name freezes the window.
inline constexpr qsizetype LARGO_TEXTO_MENU = 200;

// A text of the document (an area name, an item title) as the bar shows it:
// cut to LARGO_TEXTO_MENU with "..." after it, and on one line, line breaks
// and tabs made blanks (a break makes the bar as tall as the text; a tab
// would push the rest into a menu item's shortcut column).
QString _texto_visible(const QString &texto);

// One entry of the service's menu. A field of the wrong type counts as
// absent: texts are empty then, and a title that is absent (not merely
// empty) never picks up options.
struct ItemMenu {
    std::optional<QString> title;
    QString icon;
    QString color;
    QString url;
    QString js;

    QString texto() const { return title.value_or(QString()); }
};

struct EntradaMenu {
    enum Tipo { Accion, Separador, Submenu };
    Tipo tipo = Accion;
    ItemMenu item;              // Accion, Submenu
    QList<ItemMenu> opciones;   // Submenu: the options group folded into it
};

// One drop-down menu of the bar: its groups laid out, the separators between
// shown groups placed, the options groups folded into their items.
struct AreaMenu {
    QString nombre;
    QList<EntradaMenu> entradas;
};

struct ModeloMenu {
    enum Lectura {
        Ilegible,   // not one JSON value: the page has not answered yet
        Fallo,      // not an object, or no true `success`: nothing changes
        Menu,       // build the bar from `areas`
    };
    Lectura lectura = Ilegible;
    QList<AreaMenu> areas;
};

// The whole bar worked out from the text that the request script left in the
// page. Never fails on any input: what has the wrong shape counts as absent,
// so a document either gives a complete bar or changes nothing.
ModeloMenu _modelo_menu(const QByteArray &json);

struct PeticionIcono {
    JuegoFa juego = JuegoFa::Solido;
    QString nombre;
};

// The set and name of a Font Awesome class list ("fas fa-user"): the set by
// the first word ("far", "fab", anything else solid), the name from the
// first word that begins with "fa-". No value when there is no such name.
std::optional<PeticionIcono> _peticion_icono(const QString &fa_class);

} // namespace lanzador
