#pragma once

#include <QString>
#include <QTemporaryDir>

namespace lanzador::pruebas {

// A folder on a small file system of its own that the test fills up, as a
// storage folder on a full disk: a tmpfs, mounted in a mount namespace that
// the test process enters before main(), so that the mount never shows
// outside the process and goes with it. Needs root (as the suite runs here
// and in CI); elsewhere valido() is false and razon() says why, for QSKIP.
class DiscoLleno
{
public:
    DiscoLleno();
    ~DiscoLleno();
    DiscoLleno(const DiscoLleno &) = delete;
    DiscoLleno &operator=(const DiscoLleno &) = delete;

    bool valido() const { return m_razon.isEmpty(); }
    QString razon() const { return m_razon; }
    QString ruta() const { return m_punto.path(); }

    // Takes every byte left, so that new files can still be made but not
    // one byte more written, as on a full disk. False when it is not full.
    bool llenar();
    // Gives the room back.
    void vaciar();

private:
    QTemporaryDir m_punto;
    QString m_razon;
    bool m_montado = false;
};

} // namespace lanzador::pruebas
