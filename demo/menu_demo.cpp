// The menu service of the demo: areas, groups and items as the launcher
// turns them into its menu bar, with an options group folded into an item,
// icons of the three Font Awesome 5 sets, colour names, relative and
// absolute addresses and scripts that open a dialog in the dashboard.

#include "menu_demo.h"

#include "compat_http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace demo {

namespace {

QJsonObject _item(const QString &titulo, const QString &icono, const QString &color,
                  const QString &url, const QString &js = QString())
{
    QJsonObject item{{QStringLiteral("title"), titulo}, {QStringLiteral("icon"), icono}};
    if (!color.isEmpty())
        item.insert(QStringLiteral("color"), color);
    if (!url.isEmpty())
        item.insert(QStringLiteral("url"), url);
    if (!js.isEmpty())
        item.insert(QStringLiteral("js"), js);
    return item;
}

QJsonObject _grupo(const QString &nombre, const QJsonArray &items)
{
    return {{QStringLiteral("nombre"), nombre}, {QStringLiteral("items"), items}};
}

QJsonObject _area(const QString &nombre, const QJsonArray &grupos)
{
    return {{QStringLiteral("nombre"), nombre}, {QStringLiteral("grupos"), grupos}};
}

// A script for the dashboard: its dialog #aviso-menu with this text.
QString _aviso(const QString &texto)
{
    return QStringLiteral("var d = document.getElementById('aviso-menu');"
                          " d.querySelector('#texto-aviso').textContent = '%1'; d.showModal();")
        .arg(texto);
}

QJsonObject _menu(const QString &usuario, const QUrl &base)
{
    // Absolute addresses point back at this server, as the dashboard sees it.
    const auto absoluta = [&base](const QString &ruta) {
        return base.resolved(QUrl(ruta)).toString();
    };
    const QJsonArray areas = {
        _area(QStringLiteral("Ventas"),
              {_grupo(QStringLiteral("Documentos"),
                      {_item(QStringLiteral("Facturas"), QStringLiteral("fas fa-file-invoice-dollar"),
                             QStringLiteral("green"), QStringLiteral("/documento?n=101")),
                       _item(QStringLiteral("Albaranes"), QStringLiteral("fas fa-truck"), QStringLiteral("teal"),
                             QStringLiteral("/documento?n=102")),
                       _item(QStringLiteral("Presupuestos"), QStringLiteral("far fa-file-alt"),
                             QStringLiteral("blue"), QStringLiteral("/documento?n=103"))}),
               _grupo(QStringLiteral("Opciones Facturas"),
                      {_item(QStringLiteral("Nueva factura"), QStringLiteral("fas fa-plus-circle"),
                             QStringLiteral("green"), QStringLiteral("/documento?n=104")),
                       _item(QStringLiteral("Facturas pendientes"), QStringLiteral("far fa-clock"),
                             QStringLiteral("orange"), QStringLiteral("/documento?n=105"))}),
               _grupo(QStringLiteral("Clientes"),
                      {_item(QStringLiteral("Clientes"), QStringLiteral("fas fa-users"), QStringLiteral("indigo"),
                             QStringLiteral("/ventanas")),
                       _item(QStringLiteral("Tienda online"), QStringLiteral("fab fa-shopify"),
                             QStringLiteral("purple"), absoluta(QStringLiteral("/documento?n=106")))})}),
        _area(QStringLiteral("Almacen"),
              {_grupo(QStringLiteral("Existencias"),
                      {_item(QStringLiteral("Articulos"), QStringLiteral("fas fa-boxes"), QStringLiteral("brown"),
                             QStringLiteral("/documento?n=201")),
                       _item(QStringLiteral("Inventario"), QStringLiteral("fas fa-warehouse"),
                             QStringLiteral("amber"), QStringLiteral("/documento?n=202"))}),
               _grupo(QStringLiteral("Informes"),
                      {_item(QStringLiteral("Informe de existencias"), QStringLiteral("far fa-chart-bar"),
                             QStringLiteral("cyan"), QStringLiteral("/descarga")),
                       _item(QStringLiteral("Informe por region"), QStringLiteral("far fa-file"),
                             QStringLiteral("gold"), QStringLiteral("/titulo-largo"))})}),
        _area(QStringLiteral("Herramientas"),
              {_grupo(QStringLiteral("Pruebas del lanzador"),
                      {_item(QStringLiteral("Ventanas"), QStringLiteral("far fa-window-restore"),
                             QStringLiteral("cyan"), QStringLiteral("/ventanas")),
                       _item(QStringLiteral("Autocierre"), QStringLiteral("fas fa-door-open"), QStringLiteral("teal"),
                             QStringLiteral("/autocierre")),
                       _item(QStringLiteral("Permisos"), QStringLiteral("fas fa-user-shield"), QStringLiteral("red"),
                             QStringLiteral("/permisos")),
                       _item(QStringLiteral("Emergente"), QStringLiteral("far fa-window-maximize"),
                             QStringLiteral("orange"), QStringLiteral("/emergente"))}),
               _grupo(QStringLiteral("Panel"),
                      {_item(QStringLiteral("Aviso en el panel"), QStringLiteral("fas fa-bell"), QStringLiteral("gold"),
                             QString(), _aviso(QStringLiteral("Aviso abierto desde el menu del lanzador.")))})}),
        _area(QStringLiteral("Ayuda"),
              {_grupo(QStringLiteral("Ayuda"),
                      {_item(QStringLiteral("Manual"), QStringLiteral("far fa-question-circle"),
                             QStringLiteral("blue"), QStringLiteral("/documento?n=301")),
                       _item(QStringLiteral("Codigo fuente"), QStringLiteral("fab fa-github"), QString(),
                             absoluta(QStringLiteral("/documento?n=302"))),
                       _item(QStringLiteral("Acerca de KELDOR"), QStringLiteral("fas fa-info-circle"),
                             QStringLiteral("indigo"), QString(),
                             _aviso(QStringLiteral("KELDOR demo: servidor de pruebas del lanzador.")))}),
               _grupo(QStringLiteral("Sesion"),
                      {_item(QStringLiteral("Salir (%1)").arg(usuario), QStringLiteral("fas fa-sign-out-alt"),
                             QStringLiteral("red"), QStringLiteral("/logout"))})}),
    };
    return {{QStringLiteral("success"), true}, {QStringLiteral("areas"), areas}};
}

} // namespace

void registrar_menu(QHttpServer &http, std::function<QString(const QHttpServerRequest &)> usuario)
{
    http.route(QStringLiteral("/web-permisos/api/menu"), [usuario](const QHttpServerRequest &peticion) {
        const QString quien = usuario(peticion);
        QHttpServerResponse respuesta =
            quien.isEmpty()
                ? QHttpServerResponse(QJsonObject{{QStringLiteral("success"), false},
                                                  {QStringLiteral("error"), QStringLiteral("Sesion no iniciada")}},
                                      QHttpServerResponder::StatusCode::Unauthorized)
                : QHttpServerResponse(_menu(quien, peticion.url()));
        compat::anadirCabecera(respuesta, "Cache-Control", "no-store");
        return respuesta;
    });
}

} // namespace demo
