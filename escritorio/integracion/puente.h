#pragma once

#include "arranque/ajustes.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QWebEnginePage;

namespace lanzador {

// The signing bridge: saves a page's PDF in the temporary folder, opens it
// with the desktop's PDF program, and later reads the signed file back. One
// instance per run, shared by every tab; pages reach it only through their
// own PuertaPuente. Failures never reach the page as script errors: they
// come back as texts that begin with "ERROR:".
class Puente : public QObject
{
    Q_OBJECT

public:
    explicit Puente(QObject *parent, const QString &carpeta_temporal = QDir::tempPath());

    // The full native path of the written file, or "ERROR:" and why.
    Q_INVOKABLE QString abrirParaFirmar(const QString &nombre, const QString &base64pdf);
    // The file's bytes in one-line Base64, for paths that abrirParaFirmar
    // handed out in this run only; "ERROR:" and why otherwise.
    Q_INVOKABLE QString leerFirmado(const QString &ruta);

private:

    QString _carpeta;
    QSet<QString> _rutas_entregadas;
};

// What the documents of one page see as window.puente. The engine's channel
// offers its transport to every document the page's top frame loads,
// whatever its origin, and never says which document called; so each page
// gets its own gate, published only while the page is on the server's
// origin, which checks the origin again on every call (navigation and the
// page's own channel set-up can cross) before it hands the call on.
class PuertaPuente : public QObject
{
    Q_OBJECT

public:
    PuertaPuente(QWebEnginePage *pagina, Puente *puente, const Ajustes &ajustes, QObject *parent);

    Q_INVOKABLE QString abrirParaFirmar(const QString &nombre, const QString &base64pdf);
    Q_INVOKABLE QString leerFirmado(const QString &ruta);

private:
    bool _abierta() const;

    QPointer<QWebEnginePage> _pagina;
    QPointer<Puente> _puente;
    const Ajustes _ajustes;
};

} // namespace lanzador
