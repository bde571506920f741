#pragma once

#include "ventana/entrada.h"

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

// The box of a library that is missing or broken.
QString _texto_motor_no_cargado(const QString &motivo);

} // namespace lanzador
