#pragma once

#include "ventana/entrada.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace lanzador {

// The file of the window's library, beside the executable in both layouts.
#if defined(Q_OS_WIN)
inline const QString FICHERO_MOTOR = QStringLiteral("lanzador_motor.dll");
#else
inline const QString FICHERO_MOTOR = QStringLiteral("lanzador_motor.so");
#endif

// Gives the window's entry, or null with *motivo saying why not, in one line.
using CargaMotor = std::function<AbrirVentana(QString *motivo)>;

// Loads the library in `carpeta` (the executable's) by its full path, never
// through the system's search, and finds its entry. Loaded once, it stays
// for the whole run.
AbrirVentana _cargar_motor(const QString &carpeta, QString *motivo);

// Whether the system's OpenGL draws on the processor (its renderer is a
// software rasteriser) or cannot be used at all. Asks OpenGL through the
// context every context shares, made here if the engine's load has not made
// it yet; its renderer goes to the log.
bool _opengl_por_software();
// Whether an OpenGL renderer string (GL_RENDERER) names a software
// rasteriser; an empty one, of a context that gave none, counts as one.
bool _renderer_por_software(const QByteArray &renderer);

// The box of a library that is missing or broken.
QString _texto_motor_no_cargado(const QString &motivo);

} // namespace lanzador
