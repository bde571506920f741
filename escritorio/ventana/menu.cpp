// The dashboard's menu document worked out into the model of the bar.

#include "ventana/menu.h"

#include "arranque/texto.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace lanzador {

namespace {

// The blank at the end is part of the prefix and the comparison is case-sensitive: "Opciones
// Informes" is the options group of the item titled "Informes", while a group named just
// "Opciones" is shown like any other.
const QString PREFIJO_OPCIONES = QStringLiteral("Opciones ");

// Missing, null, false, 0, "", [] and {} are false; everything else true.
bool _verdad(const QJsonValue &valor)
{
    switch (valor.type()) {
    case QJsonValue::Bool:
        return valor.toBool();
    case QJsonValue::Double:
        return valor.toDouble() != 0.0;
    case QJsonValue::String:
        return !valor.toString().isEmpty();
    case QJsonValue::Array:
        return !valor.toArray().isEmpty();
    case QJsonValue::Object:
        return !valor.toObject().isEmpty();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return false;
}

// An empty string in the document comes back as a value, and a missing field or one of another
// type as none; numbers are not converted, so a title of 5 counts as absent.
std::optional<QString> _texto(const QJsonObject &objeto, QLatin1String campo)
{
    const QJsonValue valor = objeto.value(campo);
    if (!valor.isString())
        return std::nullopt;
    return valor.toString();
}

// The objects of an array field; a field that is no array, and elements that
// are no objects, count as absent.
QList<QJsonObject> _objetos(const QJsonObject &objeto, QLatin1String campo)
{
    QList<QJsonObject> objetos;
    const QJsonValue valor = objeto.value(campo);
    if (!valor.isArray())
        return objetos;
    const QJsonArray lista = valor.toArray();
    objetos.reserve(lista.size());
    for (const QJsonValue &elemento : lista) {
        if (elemento.isObject())
            objetos.append(elemento.toObject());
    }
    return objetos;
}

// Keeps the document's order and drops no object: one without any known field still gives an item,
// with no title and empty texts.
QList<ItemMenu> _items(const QJsonObject &grupo)
{
    QList<ItemMenu> items;
    const QList<QJsonObject> objetos = _objetos(grupo, QLatin1String("items"));
    items.reserve(objetos.size());
    for (const QJsonObject &objeto : objetos) {
        ItemMenu item;
        item.title = _texto(objeto, QLatin1String("title"));
        item.icon = _texto(objeto, QLatin1String("icon")).value_or(QString());
        item.color = _texto(objeto, QLatin1String("color")).value_or(QString());
        item.url = _texto(objeto, QLatin1String("url")).value_or(QString());
        item.js = _texto(objeto, QLatin1String("js")).value_or(QString());
        items.append(std::move(item));
    }
    return items;
}

// Goes over the groups twice, first to collect the options groups, then to lay out the others. An
// options group whose key matches no item's title is not shown at all.
AreaMenu _area(const QJsonObject &objeto)
{
    AreaMenu area;
    area.nombre = _texto(objeto, QLatin1String("nombre")).value_or(QString());

    const QList<QJsonObject> grupos = _objetos(objeto, QLatin1String("grupos"));
    // Options groups of this area by key, all of them known before any item
    // is placed: one may stand before or after its item's group, and a later
    // one with the same key wins.
    QHash<QString, QList<ItemMenu>> opciones;
    for (const QJsonObject &grupo : grupos) {
        const QString nombre = _texto(grupo, QLatin1String("nombre")).value_or(QString());
        if (nombre.startsWith(PREFIJO_OPCIONES))
            opciones.insert(nombre.mid(PREFIJO_OPCIONES.size()), _items(grupo));
    }

    bool hay_grupo = false;
    for (const QJsonObject &grupo : grupos) {
        const QString nombre = _texto(grupo, QLatin1String("nombre")).value_or(QString());
        if (nombre.startsWith(PREFIJO_OPCIONES))
            continue;
        // Between shown groups only; an empty group still brings its own.
        if (hay_grupo)
            area.entradas.append(EntradaMenu{EntradaMenu::Separador, {}, {}});
        // Set only by shown groups, so "A", "Opciones X", "B" give A's items, one separator and
        // B's items.
        hay_grupo = true;
        for (ItemMenu &item : _items(grupo)) {
            EntradaMenu entrada;
            entrada.tipo = EntradaMenu::Accion;
            if (item.title) {
                // The title is looked up before the item is moved into its entry below. The table
                // no longer changes in this pass, and items with the same title each get their own
                // list of the options.
                const auto lista = opciones.constFind(*item.title);
                // An empty options group leaves its item a plain action rather than a submenu that
                // opens onto nothing.
                if (lista != opciones.constEnd() && !lista->isEmpty()) {
                    entrada.tipo = EntradaMenu::Submenu;
                    entrada.opciones = *lista;
                }
            }
            entrada.item = std::move(item);
            area.entradas.append(std::move(entrada));
        }
    }
    return area;
}

} // namespace

QString _texto_visible(const QString &texto)
{
    // Cut first, so the loop below only walks a short text. Each character is replaced one for
    // one: a carriage return and line feed become two blanks, and the length stays the same.
    QString visible = _recortado(texto, LARGO_TEXTO_MENU);
    for (QChar &c : visible) {
        switch (c.unicode()) {
        case u'\t': case u'\n': case 0x000B: case 0x000C: case u'\r': case 0x0085: case 0x2028: case 0x2029:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return visible;
}

std::optional<QString> _color_hex(const QString &nombre)
{
    for (const ColorNombrado &fila : _COLORES_HEX) {
        if (nombre == QLatin1String(fila.nombre))
            return QString::fromLatin1(fila.color);
    }
    return std::nullopt;
}

ModeloMenu _modelo_menu(const QByteArray &json)
{
    ModeloMenu modelo;
    // Wrapped in an array so that any one JSON value parses, scalars at the
    // top level included; two values or trailing garbage do not.
    QJsonParseError error;
    // Empty text becomes "[]", with no element, and "1,2" becomes an array of two: both stay
    // Ilegible. The text "null" becomes "[null]", which parses and ends as Fallo.
    const QJsonDocument documento = QJsonDocument::fromJson('[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError || !documento.isArray() || documento.array().size() != 1)
        return modelo;

    modelo.lectura = ModeloMenu::Fallo;
    const QJsonValue raiz = documento.array().first();
    if (!raiz.isObject())
        return modelo;
    const QJsonObject menu = raiz.toObject();
    // Judged by _verdad, so 1 or any non-empty text passes as well as true.
    if (!_verdad(menu.value(QLatin1String("success"))))
        return modelo;

    // From here on the answer is a menu, even when "areas" is missing or empty: the model then has
    // no areas.
    modelo.lectura = ModeloMenu::Menu;
    const QList<QJsonObject> areas = _objetos(menu, QLatin1String("areas"));
    modelo.areas.reserve(areas.size());
    for (const QJsonObject &area : areas)
        modelo.areas.append(_area(area));
    return modelo;
}

std::optional<PeticionIcono> _peticion_icono(const QString &fa_class)
{
    // Words are separated by any white space.
    const QStringView clase(fa_class);
    std::optional<PeticionIcono> peticion;
    bool primera = true;
    qsizetype i = 0;
    while (i < clase.size()) {
        if (clase.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype fin = i;
        while (fin < clase.size() && !clase.at(fin).isSpace())
            ++fin;
        const QStringView palabra = clase.mid(i, fin - i);
        i = fin;
        if (primera) {
            primera = false;
            // Starts as the solid set, which "fas" and unknown words keep. The first word is still
            // tested for a name below, so "fa-user" alone asks for "user" in the solid set.
            peticion.emplace();
            if (palabra == u"far")
                peticion->juego = JuegoFa::Regular;
            else if (palabra == u"fab")
                peticion->juego = JuegoFa::Marcas;
        }
        if (palabra.startsWith(u"fa-")) {
            // A bare "fa-" ends the search: "fas fa- fa-user" gives no value.
            if (palabra.size() == 3)
                return std::nullopt;
            // The name is taken as written; RenderizadorFa::icono checks its form and whether the
            // set has it.
            peticion->nombre = palabra.mid(3).toString();
            return peticion;
        }
    }
    // Reached when no word began with "fa-", so a set alone, such as "far", is no request.
    return std::nullopt;
}

} // namespace lanzador
