// Stands in for a Qt DLL of the distribution folder (built as Qt6Core.dll):
// the programs that import it start only when Windows finds it.

extern "C" __declspec(dllexport) int sustituto_qt_version()
{
    return 6;
}
