#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace lanzador::pruebas {

// One GET with the event loop running; the status (0 when there was no
// answer) and, when cuerpo is given, the body.
int obtener_http(const QUrl &url, QByteArray *cuerpo = nullptr, int limite_ms = 5000);

// Drives another process's pages through the engine's DevTools endpoint
// (QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:puerto), as an end-to-end test
// would click through them. Calls block with the event loop running.
class DevTools
{
public:
    explicit DevTools(quint16 puerto) : puerto_(puerto) {}

    // The page targets (/json/list entries of type "page"); empty when the
    // endpoint does not answer.
    QJsonArray paginas() const;
    // The first page whose title is titulo, or an empty object.
    QJsonObject pagina_con_titulo(const QString &titulo) const;

    // Runtime.evaluate in the page, as from a user gesture, awaiting
    // promises; the result's value, or undefined on any failure.
    QJsonValue evaluar(const QJsonObject &pagina, const QString &expresion, int limite_ms = 10000) const;
    // Any DevTools command in the page (Input.dispatchMouseEvent...); the
    // answer's result, or nothing when there was no answer or an error.
    std::optional<QJsonObject> orden(const QJsonObject &pagina, const QString &metodo,
                                     const QJsonObject &parametros, int limite_ms = 10000) const;

    // The demo's login page filled in and sent as a user does (it takes any
    // name and password), once its form is there; true once sent.
    bool entrar_en_la_demo(const QJsonObject &acceso) const;

private:
    quint16 puerto_;
};

} // namespace lanzador::pruebas
