#pragma once

// The launcher's Group Policy settings (HKLM, then HKCU, under
// SOFTWARE\Policies\NOVARRA\KELDOR; names in plataforma/nombres_politicas.h),
// read once at start, before anything else reads a setting, and how the
// start-up turns them into its choices.

#include "plataforma/plataforma.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace lanzador {

// RenderizadoSoftware as IT writes it.
enum class ModoRenderizado { Nunca = 0, Siempre = 1, Automatico = 2 };

// How the pages are drawn in this run, with the reason for software.
enum class Renderizado { Acelerado, SoftwarePorDirectiva, SoftwarePorSesionRemota, SoftwareSinAceleracion };

// What the policies say; a setting that no policy gives keeps its default.
struct Politicas {
    // Servidor as written, blanks around it dropped; unchecked: the start-up
    // checks it as it checks the line of servidor.txt, and wins over that.
    std::optional<QString> servidor;
    bool herramientas_desarrollo = false;
    ModoRenderizado renderizado_software = ModoRenderizado::Automatico;
    bool borrar_datos_permitido = true;
};

// Reads one value of the policy key; tests hand in their own registry.
using LectorPolitica = std::function<plataforma::ValorPolitica(plataforma::ColmenaPolitica, const QString &nombre)>;
// Answers whether this is a remote session; tests hand in their own.
using SesionRemota = std::function<bool()>;
// Answers whether the system's OpenGL draws on the processor itself (a
// software rasteriser such as Mesa's llvmpipe or Windows' GDI Generic), or
// there is none; tests hand in their own.
using OpenGLPorSoftware = std::function<bool()>;

// Every policy through `leer`: the machine's value wins over the user's. A
// value of the wrong type, out of range or unreadable counts as absent (the
// user's then applies) and leaves a line in the log; nothing here fails.
Politicas _leer_politicas(const LectorPolitica &leer = plataforma::leer_politica);

// How this run draws its pages, the one place that chooses it. Software
// when the policy says always; automatic, inside a remote session, where
// the GPU path shows blank or black views, and where the system's OpenGL is
// itself software: there the engine's GPU path is the processor drawing
// through an emulated card, slower and heavier than the engine drawing on
// the processor directly (on Mesa's llvmpipe a new tab took half as long
// again, and a window with ten documents a quarter more memory). Each
// question is asked only when the answer is needed: the OpenGL one loads
// the system's OpenGL.
Renderizado _elegir_renderizado(ModoRenderizado modo, const SesionRemota &remota,
                                const OpenGLPorSoftware &opengl_por_software);

// The line the About box shows: "Renderizado: acelerado",
// "Renderizado: por software (directiva)",
// "Renderizado: por software (sesion remota)" or
// "Renderizado: por software (sin aceleracion grafica)".
QString _linea_renderizado(Renderizado renderizado);

// The engine's switches for QTWEBENGINE_CHROMIUM_FLAGS when the user has not
// set the variable: the Spanish language, and no GPU when drawing in software.
QByteArray _banderas_motor(Renderizado renderizado);

} // namespace lanzador
