'use strict';
// With ?auto=1 the page closes itself shortly after loading, the way some
// business screens do once their work is done.
(function () {
  if (new URLSearchParams(window.location.search).get('auto') !== '1')
    return;
  document.getElementById('estado').textContent = 'Esta pagina se cierra sola...';
  setTimeout(window.cerrarPagina, 200);
})();
