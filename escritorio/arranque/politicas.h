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
enum class Renderizado { Acelerado, SoftwarePorDirectiva, SoftwarePorSesionRemota };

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

// Every policy through `leer`: the machine's value wins over the user's. A
// value of the wrong type, out of range or unreadable counts as absent (the
// user's then applies) and leaves a line in the log; nothing here fails.
Politicas _leer_politicas(const LectorPolitica &leer = plataforma::leer_politica);

// Software when the policy says always, or automatic inside a remote
// session, where the GPU path shows blank or black views.
Renderizado _elegir_renderizado(ModoRenderizado modo, const SesionRemota &remota = plataforma::sesion_remota);

// The line the About box shows: "Renderizado: acelerado",
// "Renderizado: por software (directiva)" or
// "Renderizado: por software (sesion remota)".
QString _linea_renderizado(Renderizado renderizado);

// The engine's switches for QTWEBENGINE_CHROMIUM_FLAGS when the user has not
// set the variable: the Spanish language, and no GPU when drawing in software.
QByteArray _banderas_motor(Renderizado renderizado);

} // namespace lanzador
