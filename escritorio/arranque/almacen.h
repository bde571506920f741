#pragma once

#include <QString>

namespace lanzador {

// Generation of the stored web data: when the marker in the storage folder
// holds another text, the profile's data and cache are wiped once.
inline constexpr int CACHE_EPOCH = 1;
inline const QString MARCA_EPOCH = QStringLiteral("cache_epoch.txt");
inline const QString CARPETA_DATOS = QStringLiteral("data");
inline const QString CARPETA_CACHE = QStringLiteral("cache");

// Removes a folder and everything in it without ever following a link: a
// link, at the top or inside, goes as a link and its target stays. Errors
// are ignored; what cannot be removed stays and the rest goes.
void _eliminar_sin_seguir_enlaces(const QString &ruta);

// Wipes almacen's data and cache folders unless its marker already holds
// CACHE_EPOCH, then records CACHE_EPOCH. Must run before any web profile on
// almacen exists in the process.
void _purgar_cache_si_toca(const QString &almacen);

} // namespace lanzador
