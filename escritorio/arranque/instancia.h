#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

namespace lanzador {

// A short name made from one web storage folder. Two processes on one
// folder lock each other's files and can lose stored data, so the folder,
// not the user name, is what makes an instance one of a kind; it is per
// user, since the folder is.
QString _nombre_instancia(const QString &almacen);

// The lock file: in the storage folder itself, which is what it guards, so
// that every start that would use the folder meets it, whatever its
// temporary folder.
inline const QString CERROJO_INSTANCIA = QStringLiteral("lanzador.lock");
QString _ruta_cerrojo_instancia(const QString &almacen);

// Where the holder listens for the starts after it, found from the storage
// folder alone. On Windows a named pipe, which is one for the machine. Else
// a socket file in the storage folder, or, when that path is too long for a
// socket's address, the short name in the temporary folder (two starts with
// different temporary folders then cannot hand over, and the second says
// that the first does not answer: still never two on one folder).
inline const QString SOCKET_INSTANCIA = QStringLiteral("lanzador.sock");
QString _direccion_instancia(const QString &almacen);

// One launcher per web storage folder. The first process takes a lock file
// in the storage folder and listens on a local server; a later one finds
// the lock held, asks the first to bring its windows to the front and
// should end. The lock names its process, so the lock of a launcher that
// was killed is found stale and taken over.
//
// The storage folder is made for the lock when it is missing. A start that
// ends before the server answered leaves the storage as it was, so unless
// conservar_almacen() was called the folders made for the lock go again
// with it (those still empty: another start's lock keeps them).
class InstanciaUnica : public QObject
{
    Q_OBJECT

public:
    explicit InstanciaUnica(const QString &almacen, QObject *parent = nullptr);
    ~InstanciaUnica() override;

    enum class Reclamo {
        // This process is now the one instance, or runs unguarded because
        // the lock cannot be made or its name cannot be listened on (which
        // must not keep the user out: it then holds no lock, and says so
        // on the console).
        Propia,
        // Another holds it, and took the hand-over.
        Entregada,
        // Another holds it and did not answer within LIMITE_ENTREGA_MS.
        SinRespuesta,
    };

    // Touches nothing but the storage folder, the lock file and the local
    // server. While it waits for a busy holder, events go on being processed.
    Reclamo reclamar();

    // From here the start has reached the storage: its folder stays.
    void conservar_almacen();

    // How long a start that finds the lock held tries to reach the holder:
    // the holder listens right after it locks, but may be busy starting.
    static constexpr int LIMITE_ENTREGA_MS = 5000;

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

    QString _almacen;
    QString _nombre;
    std::unique_ptr<QLockFile> _cerrojo;
    QLocalServer *_servidor = nullptr;
    // Folders made for the lock, the deepest first.
    QStringList _creadas;
    bool _conservar = false;
};

// Brings the application's visible top-level windows to the front,
// restoring a minimised one to the state it had.
void _traer_al_frente();

} // namespace lanzador
