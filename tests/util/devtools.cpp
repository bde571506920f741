#include "util/devtools.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>

namespace lanzador::pruebas {

int obtener_http(const QUrl &url, QByteArray *cuerpo, int limite_ms)
{
    QNetworkAccessManager red;
    QNetworkRequest peticion(url);
    // The limit is on time without data moving, not on the whole request. When it expires the
    // reply is aborted, which also emits finished and so ends the loop below.
    peticion.setTransferTimeout(limite_ms);
    QNetworkReply *respuesta = red.get(peticion);
    QEventLoop bucle;
    QObject::connect(respuesta, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    bucle.exec();
    // Only queues the deletion, so the reply can still be read below.
    respuesta->deleteLater();
    if (cuerpo)
        *cuerpo = respuesta->readAll();
    return respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QJsonArray DevTools::paginas() const
{
    QByteArray cuerpo;
    QJsonArray paginas;
    if (obtener_http(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(puerto_)), &cuerpo) != 200)
        return paginas;
    for (const QJsonValue &v : QJsonDocument::fromJson(cuerpo).array())
        if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
            paginas.append(v);
    return paginas;
}

QJsonObject DevTools::pagina_con_titulo(const QString &titulo) const
{
    for (const QJsonValue &v : paginas())
        if (v.toObject().value(QStringLiteral("title")).toString() == titulo)
            return v.toObject();
    return {};
}

QJsonValue DevTools::evaluar(const QJsonObject &pagina, const QString &expresion, int limite_ms) const
{
    const std::optional<QJsonObject> resultado =
        orden(pagina, QStringLiteral("Runtime.evaluate"),
              QJsonObject{{QStringLiteral("expression"), expresion},
                          {QStringLiteral("returnByValue"), true},
                          {QStringLiteral("awaitPromise"), true},
                          {QStringLiteral("userGesture"), true}},
              limite_ms);
    if (!resultado)
        return QJsonValue(QJsonValue::Undefined);
    // The command's result wraps a second object, also named result, that holds the value: `1 + 1`
    // gives {"result": {"type": "number", "value": 2}}.
    return resultado->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool DevTools::entrar_en_la_demo(const QJsonObject &acceso) const
{
    // The script gives up waiting for the form after 10 s, within the 15 s allowed here. Without
    // the button it throws before `return true`, and the answer is then false.
    return evaluar(acceso, QStringLiteral("(async () => {"
                                          "  const t0 = performance.now();"
                                          "  while (!document.querySelector('#entrar') && performance.now() - t0 < 10000)"
                                          "    await new Promise(r => setTimeout(r, 10));"
                                          "  document.querySelector('#usuario').value = 'ana';"
                                          "  document.querySelector('#clave').value = 'x';"
                                          "  document.querySelector('#entrar').click(); return true;"
                                          "})()"),
                   15000)
        .toBool();
}

std::optional<QJsonObject> DevTools::orden(const QJsonObject &pagina, const QString &metodo,
                                           const QJsonObject &parametros, int limite_ms) const
{
    const QUrl url(pagina.value(QStringLiteral("webSocketDebuggerUrl")).toString());
    if (!url.isValid())
        return std::nullopt;
    QWebSocket ws;
    QEventLoop bucle;
    std::optional<QJsonObject> resultado;
    // Nothing can be sent before the socket is connected, so the command goes out from here. The
    // loop is the context of these connections and is destroyed before ws, so the socket's closing
    // cannot call them afterwards.
    QObject::connect(&ws, &QWebSocket::connected, &bucle, [&] {
        const QJsonObject mensaje{{QStringLiteral("id"), 1},
                                  {QStringLiteral("method"), metodo},
                                  {QStringLiteral("params"), parametros}};
        ws.sendTextMessage(QString::fromUtf8(QJsonDocument(mensaje).toJson(QJsonDocument::Compact)));
    });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, &bucle, [&](const QString &texto) {
        const QJsonObject respuesta = QJsonDocument::fromJson(texto.toUtf8()).object();
        // Events that the page sends by itself carry no id, which reads as 0.
        if (respuesta.value(QStringLiteral("id")).toInt() != 1)
            return;
        // An error leaves resultado empty but still ends the wait.
        if (!respuesta.contains(QStringLiteral("error")))
            resultado = respuesta.value(QStringLiteral("result")).toObject();
        bucle.quit();
    });
    QObject::connect(&ws, &QWebSocket::disconnected, &bucle, &QEventLoop::quit);
    // One limit covers both connecting and the answer.
    QTimer::singleShot(limite_ms, &bucle, &QEventLoop::quit);
    ws.open(url);
    bucle.exec();
    ws.close();
    return resultado;
}

} // namespace lanzador::pruebas
