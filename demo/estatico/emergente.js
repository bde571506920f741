'use strict';
// Opens a window with no user gesture, as soon as the page loads: the kind
// of popup the launcher has to decide about.
window.addEventListener('load', function () {
  const ventana = window.open('/documento?n=99');
  document.getElementById('res-emergente').textContent = ventana ? 'abierta' : 'bloqueada';
});
