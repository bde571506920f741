#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWebEngineDownloadRequest;

namespace lanzador {

class Aviso;

inline const QString TEXTO_DESCARGA_COMPLETADA = QStringLiteral("Descarga completada: %1");
inline const QString TEXTO_DESCARGA_FALLIDA = QStringLiteral("No se ha podido descargar %1.");
inline const QString TEXTO_ABRIR_CARPETA = QStringLiteral("Abrir carpeta");
// A notice nobody closes goes by itself after this long.
inline constexpr int DURACION_AVISO_DESCARGA_MS = 20000;

// Tells the user about the downloads that the profile accepts without a
// question: a notice at the bottom of the window when one ends, naming the
// file with a button that opens its folder, or saying that it failed.
class AvisosDescarga : public QObject
{
    Q_OBJECT

public:
    explicit AvisosDescarga(QWidget *ventana);

    void seguir(QWebEngineDownloadRequest *descarga);

    // What opens a folder on the desktop: an empty answer when it did.
    // The platform's by default; tests put their own.
    void fijar_abrir_carpeta(std::function<QString(const QString &)> abrir) { _abrir_carpeta = std::move(abrir); }

    // The notice at the bottom of the window.
    Aviso *aviso() const { return _aviso; }

private:
    void _terminada(QWebEngineDownloadRequest *descarga);

    std::function<QString(const QString &)> _abrir_carpeta;
    Aviso *_aviso = nullptr;
    QString _carpeta;   // of the file the notice names
};

} // namespace lanzador
