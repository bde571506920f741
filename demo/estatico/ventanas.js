'use strict';
// Keeps its own list of the windows it opened (the objects window.open
// returned) and notices when they close, as the business app does.
(function () {
  const abiertas = new Map();  // numero de documento -> ventana
  const lista = document.getElementById('lista');
  const vacio = document.getElementById('vacio');
  const contador = document.getElementById('contador');
  const registro = document.getElementById('registro');
  const cerrarTodas = document.getElementById('cerrar-todas');
  const botones = Array.from(document.querySelectorAll('button.abrir'));

  function anotar(texto) {
    const li = document.createElement('li');
    li.textContent = new Date().toLocaleTimeString('es-ES') + ' ' + texto;
    registro.prepend(li);
  }

  function pintar() {
    lista.replaceChildren();
    for (const n of abiertas.keys()) {
      const li = document.createElement('li');
      li.id = 'ventana-' + n;
      li.dataset.n = n;
      li.textContent = 'Documento ' + n;
      lista.appendChild(li);
    }
    contador.textContent = String(abiertas.size);
    vacio.hidden = abiertas.size > 0;
    cerrarTodas.disabled = abiertas.size === 0;
    for (const boton of botones)
      boton.disabled = abiertas.has(boton.dataset.n);
  }

  function abrir(n) {
    if (abiertas.has(n))
      return;
    const ventana = window.open('/documento?n=' + n);
    if (!ventana) {
      anotar('Documento ' + n + ': el navegador no abrio la ventana');
      return;
    }
    abiertas.set(n, ventana);
    anotar('Documento ' + n + ' abierto');
    pintar();
  }

  function revisar() {
    let cambio = false;
    for (const [n, ventana] of abiertas) {
      if (ventana.closed) {
        abiertas.delete(n);
        anotar('Documento ' + n + ' cerrado');
        cambio = true;
      }
    }
    if (cambio)
      pintar();
  }

  for (const boton of botones)
    boton.addEventListener('click', function () { abrir(boton.dataset.n); });
  cerrarTodas.addEventListener('click', function () {
    for (const ventana of abiertas.values())
      ventana.close();
  });
  document.getElementById('enlace-nuevo').addEventListener('click', function () {
    anotar('Documento 3 abierto por enlace (sin seguimiento)');
  });

  setInterval(revisar, 300);
  pintar();
})();
