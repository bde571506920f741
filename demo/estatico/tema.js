// Light or dark theme. The choice is kept in the browser's storage, so every
// page and every reload shows the theme last chosen on the dashboard; the
// dashboard's switch flips the class "dark-mode" on the body.
(function () {
  var CLAVE = 'keldor_tema';

  function guardado() {
    try { return window.localStorage.getItem(CLAVE) === 'oscuro'; } catch (e) { return false; }
  }

  function guardar(oscuro) {
    try { window.localStorage.setItem(CLAVE, oscuro ? 'oscuro' : 'claro'); } catch (e) { /* sin almacenamiento */ }
  }

  function pintar_interruptor(oscuro) {
    var boton = document.getElementById('cambiar-tema');
    if (!boton) return;
    boton.setAttribute('aria-pressed', oscuro ? 'true' : 'false');
    boton.textContent = oscuro ? 'Tema claro' : 'Tema oscuro';
  }

  document.body.classList.toggle('dark-mode', guardado());

  // A choice made in another tab reaches this page at once.
  window.addEventListener('storage', function (evento) {
    if (evento.key !== CLAVE) return;
    var oscuro = guardado();
    document.body.classList.toggle('dark-mode', oscuro);
    pintar_interruptor(oscuro);
  });

  document.addEventListener('DOMContentLoaded', function () {
    pintar_interruptor(document.body.classList.contains('dark-mode'));
    var boton = document.getElementById('cambiar-tema');
    if (!boton) return;
    boton.addEventListener('click', function () {
      var oscuro = document.body.classList.toggle('dark-mode');
      guardar(oscuro);
      pintar_interruptor(oscuro);
    });
  });
})();
