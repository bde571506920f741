#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace lanzador {

// Name shared by the lock file and the local server of the launchers that
// use one web storage folder. Two processes on one folder lock each other's
// files and can lose stored data, so the folder, not the user name, is what
// makes an instance one of a kind; it is per user, since the folder is.
QString _nombre_instancia(const QString &almacen);

// One launcher per web storage folder. The first process takes a lock file
// in the temporary folder and listens on a local server; a later one finds
// the lock held, asks the first to bring its windows to the front and
// should end. The lock names its process, so the lock of a launcher that
// was killed is found stale and taken over.
class InstanciaUnica : public QObject
{
    Q_OBJECT

public:
    explicit InstanciaUnica(const QString &almacen, QObject *parent = nullptr);
    ~InstanciaUnica() override;

    // True when this process is now the one instance, or when the lock
    // cannot be made or its name cannot be listened on (which must not keep
    // the user out: it then runs unguarded, holding no lock, and says so on
    // the console); false when another holds it, after handing over to it.
    // Touches nothing but the lock file and the local server. While it waits
    // for a busy holder, events go on being processed.
    bool reclamar();

    // The request line a later start sends, and the answer it waits for.
    static constexpr const char *PETICION = "activar\n";
    static constexpr const char *RESPUESTA = "ok\n";

signals:
    // Another start asked for this one; its windows are already raised.
    void activacion_pedida();

private:
    // False, and nothing listening, when the name cannot be listened on.
    bool _escuchar();
    void _atender();
    // One attempt to reach the holder and have its answer.
    bool _entregar();

    QString _nombre;
    std::unique_ptr<QLockFile> _cerrojo;
    QLocalServer *_servidor = nullptr;
};

// Brings the application's visible top-level windows to the front,
// restoring a minimised one to the state it had.
void _traer_al_frente();

} // namespace lanzador
