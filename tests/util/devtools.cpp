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
    peticion.setTransferTimeout(limite_ms);
    QNetworkReply *respuesta = red.get(peticion);
    QEventLoop bucle;
    QObject::connect(respuesta, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    bucle.exec();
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
    const QUrl url(pagina.value(QStringLiteral("webSocketDebuggerUrl")).toString());
    if (!url.isValid())
        return QJsonValue(QJsonValue::Undefined);
    QWebSocket ws;
    QEventLoop bucle;
    QJsonValue resultado(QJsonValue::Undefined);
    QObject::connect(&ws, &QWebSocket::connected, &bucle, [&] {
        const QJsonObject mensaje{
            {QStringLiteral("id"), 1},
            {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
            {QStringLiteral("params"), QJsonObject{{QStringLiteral("expression"), expresion},
                                                   {QStringLiteral("returnByValue"), true},
                                                   {QStringLiteral("awaitPromise"), true},
                                                   {QStringLiteral("userGesture"), true}}}};
        ws.sendTextMessage(QString::fromUtf8(QJsonDocument(mensaje).toJson(QJsonDocument::Compact)));
    });
    QObject::connect(&ws, &QWebSocket::textMessageReceived, &bucle, [&](const QString &texto) {
        const QJsonObject respuesta = QJsonDocument::fromJson(texto.toUtf8()).object();
        if (respuesta.value(QStringLiteral("id")).toInt() != 1)
            return;
        resultado = respuesta.value(QStringLiteral("result")).toObject()
                        .value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
        bucle.quit();
    });
    QObject::connect(&ws, &QWebSocket::disconnected, &bucle, &QEventLoop::quit);
    QTimer::singleShot(limite_ms, &bucle, &QEventLoop::quit);
    ws.open(url);
    bucle.exec();
    ws.close();
    return resultado;
}

} // namespace lanzador::pruebas
