// Stands in for the window's library, lanzador_motor.dll: imports the
// stand-in Qt DLL, as the real one imports Qt's, so it loads only when
// Windows finds that DLL for it, and exports the entry the launcher asks for.
extern "C" __declspec(dllimport) int sustituto_qt_version();

extern "C" __declspec(dllexport) int lanzador_abrir_ventana_1()
{
    return sustituto_qt_version();
}
