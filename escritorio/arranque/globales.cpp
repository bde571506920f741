#include "arranque/globales.h"

#include <QDir>
#include <QtGlobal>

#include <cstdio>

namespace lanzador {

QString SERVIDOR = SERVIDOR_DEFAULT;
QString VERSION = QStringLiteral("dev");

QString _storage()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(base + QStringLiteral("/NOVARRA/webengine"));
}

void _consola(const QString &texto)
{
    const QByteArray linea = (QStringLiteral("[lanzador] ") + texto + QLatin1Char('\n')).toUtf8();
    std::fwrite(linea.constData(), 1, static_cast<size_t>(linea.size()), stdout);
    std::fflush(stdout);
}

} // namespace lanzador
