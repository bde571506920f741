'use strict';
// Shared by /documento and /autocierre: the Cerrar button and a hint for the
// case where the browser refuses window.close().
(function () {
  const estado = document.getElementById('estado');

  window.cerrarPagina = function () {
    window.close();
    // If we are still here, the close was refused.
    setTimeout(function () {
      estado.textContent = 'El navegador no ha dejado cerrar esta pagina.';
    }, 500);
  };

  document.getElementById('cerrar').addEventListener('click', window.cerrarPagina);

  const origen = document.getElementById('origen');
  if (origen) {
    origen.textContent = window.opener
      ? 'Abierta desde otra pagina, que puede seguirla.'
      : 'Abierta sin pagina de origen.';
  }
})();
