/*
 * Puts an xdg-open script on PATH that hands documents to firmador_prueba. The script is made once
 * per process, while each FirmadorEnPath sets its permissions and points FIRMADOR_REGISTRO at a
 * list in its own folder. Both settings hold for the whole process, so two objects alive at once
 * would affect each other.
 */
#include "util/firmador.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace lanzador::pruebas {

namespace {

// The folder of the xdg-open script, made once per process and left until
// it ends.
QString _guion()
{
    // The static runs this once, and a failure is remembered too: later calls get the same empty
    // path.
    static const QString ruta = [] {
        // In the build tree, not the temporary folder, which tests redirect
        // into folders of their own.
        static QTemporaryDir carpeta_comun(QStringLiteral(LANZADOR_BUILD "/firmador-XXXXXX"));
        QTemporaryDir *carpeta = &carpeta_comun;
        if (!carpeta->isValid())
            return QString();
        const QString bin = carpeta->filePath(QStringLiteral("bin"));
        const QString runtime = carpeta->filePath(QStringLiteral("runtime"));
        QDir().mkpath(bin);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile guion(QDir(bin).filePath(QStringLiteral("xdg-open")));
        if (!guion.open(QIODevice::WriteOnly))
            return QString();
        // "$@" passes a path with spaces as one argument, and exec leaves no shell waiting behind
        // the program.
        guion.write("#!/bin/sh\nexec '" LANZADOR_BIN "/firmador_prueba' \"$@\"\n");
        guion.close();
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + (path.isEmpty() ? QByteArray("/usr/bin:/bin") : path));
        // The desktop service wants a runtime folder and warns without one.
        if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return guion.fileName();
    }();
    return ruta;
}

constexpr QFile::Permissions EJECUTABLE = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

FirmadorEnPath::FirmadorEnPath(bool sin_programa)
    : m_sin_programa(sin_programa)
{
    // The optional tells an unset variable from an empty one, so that the destructor can restore
    // either.
    if (qEnvironmentVariableIsSet("FIRMADOR_REGISTRO"))
        m_registro = qgetenv("FIRMADOR_REGISTRO");
    const QString guion = _guion();
    if (!m_dir.isValid() || guion.isEmpty())
        return;
    // The script is created without execute permission, so it is set here for each object, or
    // withheld to make starting it fail.
    QFile::setPermissions(guion, sin_programa ? QFile::ReadOwner | QFile::WriteOwner : EJECUTABLE);
    qputenv("FIRMADOR_REGISTRO", QFile::encodeName(m_dir.filePath(QStringLiteral("firmados.txt"))));
    m_valido = true;
}

FirmadorEnPath::~FirmadorEnPath()
{
    if (m_sin_programa)
        QFile::setPermissions(_guion(), EJECUTABLE);
    if (m_registro)
        qputenv("FIRMADOR_REGISTRO", *m_registro);
    else
        qunsetenv("FIRMADOR_REGISTRO");
}

QStringList FirmadorEnPath::firmados() const
{
    QFile registro(m_dir.filePath(QStringLiteral("firmados.txt")));
    // There is no list until the first document is signed.
    if (!registro.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(registro.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray FirmadorEnPath::firma()
{
    // Must match FIRMA in firmador_prueba.cpp byte for byte, as that is a separate program with
    // its own copy.
    return "\n%% firmado por firmador_prueba\n";
}

} // namespace lanzador::pruebas
