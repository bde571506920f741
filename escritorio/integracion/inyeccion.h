#pragma once

#include "arranque/ajustes.h"

#include <QObject>
#include <QString>
#include <QWebEngineScript>

class QWebChannel;
class QWebEnginePage;

namespace lanzador {

class Puente;

// The page-side half of the web channel, a resource of the WebChannel module.
inline const QString RECURSO_QWEBCHANNEL = QStringLiteral(":/qtwebchannel/qwebchannel.js");

// The channel library's text, decoded as UTF-8 (invalid bytes become
// U+FFFD); empty when it cannot be read.
QString _leer_qwebchannel_js(const QString &recurso = RECURSO_QWEBCHANNEL);

// What every top-level document runs right after the channel library: the
// desktop flag and classes, the rule without backdrop blur, and the
// connection that leaves the bridge in window.puente.
extern const QString _ARRANQUE_PUENTE;

// The pages' way to the launcher: the bootstrap script, made once and given
// to every page, and the one signing bridge, which each page reaches through
// a channel of its own while it is on the server's origin.
class CanalPuente : public QObject
{
    Q_OBJECT

public:
    // recurso is where the channel library is read from; only tests point
    // it elsewhere.
    CanalPuente(const Ajustes &ajustes, QObject *parent, const QString &recurso = RECURSO_QWEBCHANNEL);

    // Gives the page its web channel, a child of the page, on which its gate
    // to the shared bridge is published as "puente"; the page uses it while
    // its URL is on the server's origin, and an empty channel otherwise.
    // Answers the channel with the gate.
    QWebChannel *_canal_puente(QWebEnginePage *pagina);
    // Gives the page the bootstrap script of its top-level documents. Each
    // page holds the script itself, not the profile: the engine hands a
    // profile's scripts to a renderer process once, when it first starts,
    // and a renderer that crashed and was started again never gets them
    // back, while a page's own scripts go to every frame it creates.
    void _arranque_en_pagina(QWebEnginePage *pagina) const;

    Puente *puente() const { return _puente; }

private:
    // Makes the bootstrap script of every top-level document, once; none at
    // all when the channel library cannot be read.
    void _inyectar_puente(const QString &recurso);

    const Ajustes _ajustes;
    QWebEngineScript _script;   // no source when the channel library could not be read
    Puente *_puente;   // child
};

} // namespace lanzador
