#pragma once

#include "ventana/superpuesto.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineFindTextResult;
class QWebEngineView;

namespace lanzador {

inline const QString TEXTO_BUSCAR_INDICACION = QStringLiteral("Buscar en la pagina");
inline const QString TEXTO_BUSCAR_ANTERIOR = QStringLiteral("Anterior");
inline const QString TEXTO_BUSCAR_SIGUIENTE = QStringLiteral("Siguiente");
inline const QString TEXTO_SIN_RESULTADOS = QStringLiteral("Sin resultados");

// "3 de 12" for the active match and the count; "Sin resultados" when the
// text is not on the page; nothing while there is nothing to look for.
QString _texto_coincidencias(int activa, int total, bool hay_texto);

// The find bar of one tab, laid over the top right corner of its view. It
// searches as the user types; Enter and Siguiente go to the next match,
// Shift+Enter and Anterior to the previous one; Escape or Cerrar closes it
// and takes the highlights away.
class BarraBuscar : public Superpuesto
{
    Q_OBJECT

public:
    explicit BarraBuscar(QWebEngineView *vista);

    // Shows the bar with its text selected, ready for a new search.
    void abrir();
    void cerrar();

    QLineEdit *campo() const { return _campo; }
    QLabel *coincidencias() const { return _coincidencias; }
    QPushButton *anterior() const { return _anterior; }
    QPushButton *siguiente() const { return _siguiente; }
    QPushButton *boton_cerrar() const { return _boton_cerrar; }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void _buscar(bool hacia_atras);
    void _resultado(const QWebEngineFindTextResult &resultado);
    void _colocar(const QRect &zona) override;

    QWebEngineView *_vista;   // the parent
    QLineEdit *_campo = nullptr;
    QLabel *_coincidencias = nullptr;
    QPushButton *_anterior = nullptr;
    QPushButton *_siguiente = nullptr;
    QPushButton *_boton_cerrar = nullptr;
    bool _reintentado = false;   // the current text was asked for twice
    int _peticion = 0;   // the last search asked; answers to older ones are stale
};

// The view's find bar, made on first use, opened.
BarraBuscar *_abrir_buscar(QWebEngineView *vista);

} // namespace lanzador
