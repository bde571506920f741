#pragma once

namespace lanzador {

// Waits `ms` milliseconds in an event loop of its own, not asleep: the
// splash repaints and its spinner turns at its own pace, and the window
// system never sees a program that stopped answering. Then handles what
// arrived meanwhile (and only that when `ms` is not positive).
void pausa_con_eventos(int ms);

} // namespace lanzador
