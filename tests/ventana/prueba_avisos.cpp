// The notice laid over a widget: its place and its stacking.
#include "ventana/avisos.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace lanzador;

namespace {

// A shown window for the notice to lie over.
std::unique_ptr<QWidget> ventana_mostrada()
{
    auto ventana = std::make_unique<QWidget>();
    ventana->resize(800, 600);
    ventana->show();
    if (!QTest::qWaitForWindowExposed(ventana.get()))
        return nullptr;
    return ventana;
}

// Whether the user pointing at `punto` of the window meets the notice.
bool encima(QWidget *ventana, Aviso *aviso, QPoint punto)
{
    QWidget *debajo = ventana->childAt(punto);
    return debajo && (debajo == aviso || aviso->isAncestorOf(debajo));
}

} // namespace

Q_DECLARE_METATYPE(Aviso::Lugar)

class PruebaAvisos : public QObject
{
    Q_OBJECT

private slots:
    void sigue_a_su_padre_data()
    {
        QTest::addColumn<Aviso::Lugar>("lugar");
        QTest::newRow("Cubre") << Aviso::Lugar::Cubre;
        QTest::newRow("Arriba") << Aviso::Lugar::Arriba;
        QTest::newRow("Abajo") << Aviso::Lugar::Abajo;
    }

    void sigue_a_su_padre()
    {
        QFETCH(Aviso::Lugar, lugar);
        const auto ventana = ventana_mostrada();
        QVERIFY(ventana);
        auto *aviso = new Aviso(ventana.get(), lugar, true);
        aviso->mostrar(QStringLiteral("Un aviso"), QStringLiteral("Hacer"));
        QVERIFY(aviso->isVisible());
        QVERIFY(aviso->boton()->isVisible());

        // Another child made after it, as the engine makes them while a page
        // loads, covering the whole window: the notice stays in sight.
        auto *tapa = new QWidget(ventana.get());
        tapa->setAutoFillBackground(true);
        tapa->setGeometry(ventana->rect());
        tapa->show();
        QVERIFY(encima(ventana.get(), aviso, aviso->geometry().center()));

        ventana->resize(500, 400);
        QTRY_COMPARE(ventana->size(), QSize(500, 400));
        const QRect zona = ventana->rect();
        QVERIFY(zona.contains(aviso->geometry()));
        QVERIFY(encima(ventana.get(), aviso, aviso->geometry().center()));
        if (lugar == Aviso::Lugar::Cubre) {
            QCOMPARE(aviso->geometry(), zona);
        } else {
            QCOMPARE(aviso->geometry().center().x(), zona.center().x());
            if (lugar == Aviso::Lugar::Arriba)
                QVERIFY(aviso->geometry().top() < zona.height() / 4);
            else
                QVERIFY(aviso->geometry().bottom() > zona.height() * 3 / 4);
        }
    }
};

QTEST_MAIN(PruebaAvisos)
#include "prueba_avisos.moc"
