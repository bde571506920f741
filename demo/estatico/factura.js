'use strict';
// The invoice is signed in the desktop PDF program through the launcher's
// bridge (window.puente): the PDF goes out in Base64, the user signs and
// saves, and the signed file comes back when the user says so.
(function () {
  const NOMBRE = 'Factura F-2026-0042.pdf';
  const estado = document.getElementById('estado');
  const firmar = document.getElementById('firmar');
  const recoger = document.getElementById('recoger');
  const vistaFirmada = document.getElementById('vista-firmada');
  let original = null;
  let ruta = null;

  function mostrar(texto, clase) {
    estado.textContent = texto;
    estado.className = clase || 'nota';
  }

  function aBase64(bytes) {
    let binario = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binario += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binario);
  }

  function deBase64(texto) {
    const binario = atob(texto);
    const bytes = new Uint8Array(binario.length);
    for (let i = 0; i < binario.length; ++i)
      bytes[i] = binario.charCodeAt(i);
    return bytes;
  }

  function empiezaPor(bytes, inicio) {
    if (bytes.length < inicio.length)
      return false;
    for (let i = 0; i < inicio.length; ++i) {
      if (bytes[i] !== inicio[i])
        return false;
    }
    return true;
  }

  firmar.addEventListener('click', function () {
    if (!window.puente) {
      mostrar('Para firmar, abra esta factura en el lanzador de escritorio.', 'error');
      return;
    }
    firmar.disabled = true;
    mostrar('Preparando la factura...');
    fetch('/factura.pdf').then(function (r) {
      if (!r.ok)
        throw new Error('la factura no se pudo descargar (' + r.status + ')');
      return r.arrayBuffer();
    }).then(function (datos) {
      original = new Uint8Array(datos);
      window.puente.abrirParaFirmar(NOMBRE, aBase64(original), function (respuesta) {
        firmar.disabled = false;
        if (respuesta.indexOf('ERROR:') === 0) {
          mostrar(respuesta, 'error');
          return;
        }
        ruta = respuesta;
        recoger.disabled = false;
        mostrar('Factura abierta en el programa de PDF (' + ruta + '). Firmela, guardela y pulse "Ya la he firmado".');
      });
    }).catch(function (e) {
      firmar.disabled = false;
      mostrar('ERROR:' + e.message, 'error');
    });
  });

  recoger.addEventListener('click', function () {
    window.puente.leerFirmado(ruta, function (respuesta) {
      if (respuesta.indexOf('ERROR:') === 0) {
        mostrar(respuesta, 'error');
        return;
      }
      const firmado = deBase64(respuesta);
      if (!empiezaPor(firmado, original)) {
        mostrar('El PDF devuelto no es esta factura: no se acepta.', 'error');
        return;
      }
      if (firmado.length === original.length) {
        mostrar('La factura aun no esta firmada: firmela y guardela antes de continuar.', 'error');
        return;
      }
      mostrar('Factura firmada recibida: ' + firmado.length + ' bytes, ' +
              (firmado.length - original.length) + ' mas que la original.', 'ok');
      document.body.dataset.firmada = String(firmado.length);
      vistaFirmada.src = URL.createObjectURL(new Blob([firmado], {type: 'application/pdf'}));
      vistaFirmada.hidden = false;
    });
  });
})();
