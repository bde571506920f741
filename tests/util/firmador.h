#pragma once

// The desktop PDF program, played by bin/firmador_prueba: an xdg-open script
// that starts it stands first on PATH (for the rest of the process: the
// desktop service looks xdg-open up once and keeps what it found), and
// while the object lives every document it signs is listed in a file of
// the object's own.

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace lanzador::pruebas {

class FirmadorEnPath
{
public:
    // sin_programa: while the object lives the script cannot be started, as
    // on a desktop without any program for the file.
    explicit FirmadorEnPath(bool sin_programa = false);
    ~FirmadorEnPath();
    FirmadorEnPath(const FirmadorEnPath &) = delete;
    FirmadorEnPath &operator=(const FirmadorEnPath &) = delete;

    bool valido() const { return m_valido; }
    // The paths signed so far, in order.
    QStringList firmados() const;

    // What the stand-in appends to a document.
    static QByteArray firma();

private:
    QTemporaryDir m_dir;
    bool m_valido = false;
    bool m_sin_programa = false;
    std::optional<QByteArray> m_registro;
};

} // namespace lanzador::pruebas
