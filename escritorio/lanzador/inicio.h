#pragma once

#include "arranque/configuracion.h"
#include "arranque/servidor.h"

#include <QString>

class QApplication;

namespace lanzador {

// Engine language flag: "--lang=es" only when the variable is absent (an
// empty value counts as present). Must run before anything of Qt exists.
void _fijar_idioma_motor();

// Loads Qt's Spanish (Spain) catalogues "qtbase" and "qtwebengine" from the
// folder given and installs those that load; when either is missing, also the
// merged catalogue "qt" that a deployed folder holds instead. Answers how many
// catalogues were installed.
int _instalar_traducciones(QApplication &app, const QString &carpeta);

// The box of a start that finds the running launcher not answering.
inline const QString TEXTO_INSTANCIA_SIN_RESPUESTA = QStringLiteral(
    "KELDOR ya esta abierto pero no responde. Cierrelo desde el Administrador de tareas o espere unos "
    "segundos y vuelva a intentarlo.");

QString _texto_url_malformada(const QString &linea);
QString _texto_servidor_inalcanzable(const QString &servidor);

// Everything after the application object exists, up to the end of the
// event loop; answers the process exit code. The server wait lasts
// espera_servidor_s seconds (tests shorten it).
int _secuencia(QApplication &app, const Ubicacion &u, double espera_servidor_s = TIMEOUT_TOTAL_S);

// The whole start: language flag, locale, application object, sequence.
int ejecutar(int argc, char **argv);

} // namespace lanzador
