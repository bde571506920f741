// Stands in for the desktop PDF program in tests, reached through an
// xdg-open script that a test puts first on PATH. It "signs" the document it
// is given (a path or a file:// URL) by appending FIRMA to it, at once, and
// appends the path it signed as one line to the file that FIRMADOR_REGISTRO
// names, when that is set.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>

namespace {

const QByteArray FIRMA = "\n%% firmado por firmador_prueba\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList argumentos = QCoreApplication::arguments();
    if (argumentos.size() < 2)
        return 2;
    QString ruta = argumentos.at(1);
    if (ruta.startsWith(QLatin1String("file:")))
        ruta = QUrl(ruta).toLocalFile();

    QFile documento(ruta);
    if (!documento.open(QIODevice::Append))
        return 1;
    documento.write(FIRMA);
    documento.close();

    const QString registro = qEnvironmentVariable("FIRMADOR_REGISTRO");
    if (!registro.isEmpty()) {
        QFile fichero(registro);
        if (fichero.open(QIODevice::Append))
            fichero.write(ruta.toUtf8() + '\n');
    }
    return 0;
}
