#pragma once

#include "arranque/configuracion.h"
#include "arranque/politicas.h"
#include "arranque/servidor.h"
#include "lanzador/motor.h"

#include <QString>

#include <functional>

class QApplication;

namespace lanzador {

// The engine's switches (_banderas_motor) in QTWEBENGINE_CHROMIUM_FLAGS, only
// when the variable is absent (an empty value counts as present): what the
// user set there is left whole. Must run before the engine starts (its
// first profile).
void _fijar_banderas_motor(Renderizado renderizado = Renderizado::Acelerado);

// Loads Qt's Spanish (Spain) catalogues "qtbase" and "qtwebengine" from the
// folder given and installs those that load; when either is missing, also the
// merged catalogue "qt" that a deployed folder holds instead. Answers how many
// catalogues were installed.
int _instalar_traducciones(QApplication &app, const QString &carpeta);

// The box of a start that finds the running launcher not answering.
inline const QString TEXTO_INSTANCIA_SIN_RESPUESTA = QStringLiteral(
    "KELDOR ya esta abierto pero no responde. Cierrelo desde el Administrador de tareas o espere unos "
    "segundos y vuelva a intentarlo.");

// The boxes of a malformed address and of a server that does not answer;
// de_politica when the address came from the Servidor policy.
QString _texto_url_malformada(const QString &linea, bool de_politica = false);
QString _texto_servidor_inalcanzable(const QString &servidor, bool de_politica = false);
inline const QString TEXTO_DIRECCION_DE_POLITICA = QStringLiteral(
    "La direccion la fija la directiva de grupo, no el fichero servidor.txt: avise al servicio informatico.");

// Everything after the application object exists, up to the end of the
// event loop; answers the process exit code. The window's part comes from
// cargar_motor once the server has answered (the library beside the
// executable; tests hand in the one they link). The server wait lasts
// espera_servidor_s seconds (tests shorten it). The policies were read
// before; how the pages are drawn is chosen by elegir_renderizado once the
// library has loaded, before the engine starts.
using ElegirRenderizado = std::function<Renderizado()>;
int _secuencia(QApplication &app, const CargaMotor &cargar_motor, const Ubicacion &u,
               double espera_servidor_s = TIMEOUT_TOTAL_S, const Politicas &politicas = {},
               const ElegirRenderizado &elegir_renderizado = [] { return Renderizado::Acelerado; });

// The whole start: policies, engine switches, locale, application object, sequence.
int ejecutar(int argc, char **argv);

} // namespace lanzador
