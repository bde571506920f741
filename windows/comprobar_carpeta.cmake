# Checks a staged distribution folder before the MSI is made from it:
#   cmake -DCARPETA=<folder> -P windows/comprobar_carpeta.cmake
# Fails, naming every row that does not hold, when something the launcher
# needs to start is missing or something that must never ship is there.
# -DLISTAR=1 prints the table instead (the checker's own test reads it).
#
# Rows: "kind|pattern|example|what". kind "si": at least one path matching
# pattern (a glob, relative to the folder) must exist; kind "no": none may.
# The example is a path that satisfies a "si" row, or breaks a "no" one.
set(_filas
  # The program and its settings beside it; the program's own data in
  # _internal, whose presence is what marks the packaged layout.
  "si|lanzador.exe|lanzador.exe|el ejecutable"
  "si|lanzador_motor.dll|lanzador_motor.dll|la biblioteca de la ventana y el motor junto al ejecutable"
  "si|version.json|version.json|version.json junto al ejecutable"
  "si|_internal/static/images/Logo.ico|_internal/static/images/Logo.ico|el icono en _internal"
  "si|_internal/static/images/Logo.jpeg|_internal/static/images/Logo.jpeg|el logo en _internal"
  # Qt beside the executable: Windows finds a program's DLLs there only.
  "si|Qt6Core.dll|Qt6Core.dll|Qt Core junto al ejecutable"
  "si|Qt6Gui.dll|Qt6Gui.dll|Qt Gui"
  "si|Qt6Widgets.dll|Qt6Widgets.dll|Qt Widgets"
  "si|Qt6Network.dll|Qt6Network.dll|Qt Network"
  "si|Qt6Svg.dll|Qt6Svg.dll|Qt Svg"
  "si|Qt6PrintSupport.dll|Qt6PrintSupport.dll|Qt Print Support"
  "si|Qt6Pdf.dll|Qt6Pdf.dll|Qt Pdf"
  "si|Qt6WebChannel.dll|Qt6WebChannel.dll|Qt WebChannel"
  "si|Qt6Positioning.dll|Qt6Positioning.dll|Qt Positioning (lo carga el motor)"
  "si|Qt6WebEngineCore.dll|Qt6WebEngineCore.dll|Qt WebEngine Core"
  "si|Qt6WebEngineWidgets.dll|Qt6WebEngineWidgets.dll|Qt WebEngine Widgets"
  # The engine: its helper where it looks first (beside the executable),
  # its resources and the two locales.
  "si|QtWebEngineProcess.exe|QtWebEngineProcess.exe|el proceso auxiliar del motor"
  "si|resources/icudtl.dat|resources/icudtl.dat|recursos del motor: icudtl.dat"
  "si|resources/qtwebengine_resources.pak|resources/qtwebengine_resources.pak|recursos del motor"
  "si|resources/qtwebengine_resources_100p.pak|resources/qtwebengine_resources_100p.pak|recursos del motor (100p)"
  "si|resources/qtwebengine_resources_200p.pak|resources/qtwebengine_resources_200p.pak|recursos del motor (200p)"
  "si|resources/qtwebengine_devtools_resources.pak|resources/qtwebengine_devtools_resources.pak|recursos del motor (devtools)"
  "si|resources/v8_context_snapshot.bin|resources/v8_context_snapshot.bin|recursos del motor: v8_context_snapshot.bin"
  "si|translations/qtwebengine_locales/es.pak|translations/qtwebengine_locales/es.pak|idioma del motor: es"
  "si|translations/qtwebengine_locales/en-US.pak|translations/qtwebengine_locales/en-US.pak|idioma del motor: en-US"
  "si|translations/qt_es.qm|translations/qt_es.qm|textos de Qt en espanol"
  # Plugins.
  "si|plugins/platforms/qwindows.dll|plugins/platforms/qwindows.dll|plugin de plataforma"
  "si|plugins/styles/q*style.dll|plugins/styles/qmodernwindowsstyle.dll|plugin de estilo"
  "si|plugins/imageformats/qsvg.dll|plugins/imageformats/qsvg.dll|imagenes svg"
  "si|plugins/imageformats/qico.dll|plugins/imageformats/qico.dll|imagenes ico"
  "si|plugins/imageformats/qjpeg.dll|plugins/imageformats/qjpeg.dll|imagenes jpeg"
  "si|plugins/imageformats/qpdf.dll|plugins/imageformats/qpdf.dll|imagenes pdf"
  "si|plugins/iconengines/qsvgicon.dll|plugins/iconengines/qsvgicon.dll|iconos svg"
  "si|plugins/tls/qschannelbackend.dll|plugins/tls/qschannelbackend.dll|TLS (schannel)"
  "si|plugins/networkinformation/qnetworklistmanager.dll|plugins/networkinformation/qnetworklistmanager.dll|informacion de red"
  # Spanish spelling: the engine looks for its dictionaries beside the
  # executable; the dictionary's licence goes with it.
  "si|qtwebengine_dictionaries/es-ES.bdic|qtwebengine_dictionaries/es-ES.bdic|diccionario de ortografia es-ES"
  "si|qtwebengine_dictionaries/es-ES.licencia.txt|qtwebengine_dictionaries/es-ES.licencia.txt|licencia del diccionario es-ES"
  # The Visual C++ runtime, beside the program.
  "si|vcruntime140.dll|vcruntime140.dll|runtime de Visual C++ (vcruntime140)"
  "si|vcruntime140_1.dll|vcruntime140_1.dll|runtime de Visual C++ (vcruntime140_1)"
  "si|msvcp140.dll|msvcp140.dll|runtime de Visual C++ (msvcp140)"
  # Licences.
  "si|_internal/licencias/LGPL-3.txt|_internal/licencias/LGPL-3.txt|licencia LGPL de Qt"
  "si|_internal/licencias/GPL-3.txt|_internal/licencias/GPL-3.txt|la GPL que la LGPL completa"
  "si|_internal/licencias/QtWebEngine-terceros.txt|_internal/licencias/QtWebEngine-terceros.txt|licencias del codigo de terceros del motor"
  "si|_internal/licencias/FontAwesome.txt|_internal/licencias/FontAwesome.txt|licencia de Font Awesome"
  # Never shipped. A layout that does not start: Qt in bin/ (the deploy
  # default) or inside _internal.
  "no|bin/Qt6Core.dll|bin/Qt6Core.dll|Qt en bin/ (asi no arranca)"
  "no|_internal/Qt6*.dll|_internal/Qt6Core.dll|Qt dentro de _internal (asi no arranca)"
  "no|lanzador.desarrollo|lanzador.desarrollo|la marca de una compilacion de desarrollo"
  # The demo server and what only the tests and the demo use.
  "no|KELDOR.exe|KELDOR.exe|el servidor de demostracion"
  "no|ejecutable|ejecutable/KELDOR.exe|la carpeta del servidor de demostracion"
  "no|keldor_demo*|keldor_demo.exe|el servidor de demostracion"
  "no|Qt6HttpServer*.dll|Qt6HttpServer.dll|Qt HTTP Server"
  "no|Qt6Test*.dll|Qt6Test.dll|Qt Test"
  "no|Qt6WebSockets*.dll|Qt6WebSockets.dll|Qt WebSockets (solo la demostracion)"
  "no|prueba_*|prueba_inicio.exe|programas de prueba"
  # QML tooling.
  "no|plugins/qmltooling|plugins/qmltooling/qmldbg_debugger.dll|herramientas de QML"
  "no|qmlls.exe|qmlls.exe|herramientas de QML"
)

if(LISTAR)
  foreach(_fila IN LISTS _filas)
    message("${_fila}")
  endforeach()
  return()
endif()

if(NOT CARPETA OR NOT IS_DIRECTORY "${CARPETA}")
  message(FATAL_ERROR "Uso: cmake -DCARPETA=<carpeta> -P comprobar_carpeta.cmake")
endif()

set(_fallos 0)
foreach(_fila IN LISTS _filas)
  string(REPLACE "|" ";" _campos "${_fila}")
  list(GET _campos 0 _clase)
  list(GET _campos 1 _patron)
  list(GET _campos 3 _que)
  file(GLOB _hallados LIST_DIRECTORIES true "${CARPETA}/${_patron}")
  if(_clase STREQUAL "si" AND NOT _hallados)
    message("FALTA: ${_patron} (${_que})")
    math(EXPR _fallos "${_fallos} + 1")
  elseif(_clase STREQUAL "no" AND _hallados)
    message("SOBRA: ${_patron} (${_que})")
    math(EXPR _fallos "${_fallos} + 1")
  endif()
endforeach()

if(_fallos GREATER 0)
  message(FATAL_ERROR "La carpeta ${CARPETA} no se puede distribuir: ${_fallos} fallo(s).")
endif()
message("La carpeta ${CARPETA} esta completa.")
