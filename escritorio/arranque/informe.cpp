#include "arranque/informe.h"

#include "arranque/globales.h"
#include "arranque/registro.h"
#include "plataforma/plataforma.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace lanzador {

namespace {

QString _ruta_registro(const QString &almacen)
{
    return QDir(_carpeta_registro(almacen)).filePath(FICHERO_REGISTRO);
}

} // namespace

void _instalar_informe_de_fallo(const QString &almacen)
{
    plataforma::instalar_informe_de_fallo(_carpeta_registro(almacen), _ruta_registro(almacen));
}

void _avisar_informe_de_fallo(const QString &almacen, QWidget *ventana)
{
    const QString informe = plataforma::recoger_informe_de_fallo(_carpeta_registro(almacen), _ruta_registro(almacen));
    if (informe.isEmpty())
        return;
    qCWarning(registro_cat).noquote() << "La sesion anterior se cerro de forma inesperada; informe:" << informe;
    // From the event loop, over the window the user now sees.
    QTimer::singleShot(0, ventana, [ventana = QPointer<QWidget>(ventana), informe] {
        if (ventana)
            QMessageBox::information(ventana, TITULO, TEXTO_INFORME_DE_FALLO + informe);
    });
}

} // namespace lanzador
