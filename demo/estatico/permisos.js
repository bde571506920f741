'use strict';
// Each button asks for one permission and writes "concedido" or
// "denegado: <motivo>" next to it, so tests can read the outcome.
(function () {
  function poner(id, texto) {
    document.getElementById(id).textContent = texto;
  }

  function alPulsar(idBoton, accion) {
    document.getElementById(idBoton).addEventListener('click', accion);
  }

  alPulsar('pedir-media', function () {
    poner('res-media', 'pidiendo...');
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      poner('res-media', 'denegado: NoDisponible');
      return;
    }
    navigator.mediaDevices.getUserMedia({ audio: true, video: true })
      .then(function (flujo) {
        // Only the answer matters; release camera and microphone at once.
        flujo.getTracks().forEach(function (pista) { pista.stop(); });
        poner('res-media', 'concedido');
      })
      .catch(function (error) {
        poner('res-media', 'denegado: ' + (error && error.name ? error.name : 'Error'));
      });
  });

  const NOMBRES_ERROR_GEO = { 1: 'PermissionDeniedError', 2: 'PositionUnavailableError', 3: 'TimeoutError' };

  alPulsar('pedir-geo', function () {
    poner('res-geo', 'pidiendo...');
    if (!navigator.geolocation) {
      poner('res-geo', 'denegado: NoDisponible');
      return;
    }
    navigator.geolocation.getCurrentPosition(
      function () { poner('res-geo', 'concedido'); },
      function (error) { poner('res-geo', 'denegado: ' + (NOMBRES_ERROR_GEO[error.code] || 'Error')); },
      { timeout: 15000 });
  });

  alPulsar('pedir-notif', function () {
    poner('res-notif', 'pidiendo...');
    if (!('Notification' in window)) {
      poner('res-notif', 'denegado: NoDisponible');
      return;
    }
    Promise.resolve(Notification.requestPermission())
      .then(function (respuesta) {
        poner('res-notif', respuesta === 'granted' ? 'concedido' : 'denegado: ' + respuesta);
      })
      .catch(function (error) {
        poner('res-notif', 'denegado: ' + (error && error.name ? error.name : 'Error'));
      });
  });
})();
