// The notice laid over a widget: its place, its stacking, its own time.
#include "ventana/avisos.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace lanzador;

namespace {

// Shorter than any fixed wait below, so that a clock left running shows.
constexpr int BREVE_MS = 50;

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

    void se_oculta_con_el_tiempo()
    {
        const auto ventana = ventana_mostrada();
        QVERIFY(ventana);
        auto *aviso = new Aviso(ventana.get(), Aviso::Lugar::Abajo, true);
        aviso->mostrar(QStringLiteral("Uno"), QString(), BREVE_MS);
        QVERIFY(aviso->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!aviso->isVisible(), 10000);

        // Shown again, it goes again.
        aviso->mostrar(QStringLiteral("Dos"), QString(), BREVE_MS);
        QVERIFY(aviso->isVisible());
        QCOMPARE(aviso->texto()->text(), QStringLiteral("Dos"));
        QTRY_VERIFY_WITH_TIMEOUT(!aviso->isVisible(), 10000);
    }

    // What comes after a notice with a short time: each row ends with the
    // notice on screen, and the short time must not take it away.
    void el_tiempo_que_le_queda_data()
    {
        QTest::addColumn<QString>("despues");
        QTest::newRow("otro aviso con su tiempo") << "mostrar largo";
        QTest::newRow("otro aviso sin tiempo") << "mostrar sin tiempo";
        QTest::newRow("ocultado y vuelto a mostrar") << "hide";
        QTest::newRow("cerrado y vuelto a mostrar") << "close";
        QTest::newRow("Cerrar pulsado y vuelto a mostrar") << "Cerrar";
    }

    void el_tiempo_que_le_queda()
    {
        QFETCH(QString, despues);
        const auto ventana = ventana_mostrada();
        QVERIFY(ventana);
        auto *aviso = new Aviso(ventana.get(), Aviso::Lugar::Abajo, true);
        aviso->mostrar(QStringLiteral("Uno"), QString(), BREVE_MS);

        if (despues == QLatin1String("mostrar largo")) {
            aviso->mostrar(QStringLiteral("Dos"), QString(), 600000);
        } else if (despues == QLatin1String("mostrar sin tiempo")) {
            aviso->mostrar(QStringLiteral("Dos"));
        } else {
            if (despues == QLatin1String("hide"))
                aviso->hide();
            else if (despues == QLatin1String("close"))
                aviso->close();
            else
                QTest::mouseClick(aviso->boton_cerrar(), Qt::LeftButton);
            QVERIFY(!aviso->isVisible());
            aviso->show();
        }
        QVERIFY(aviso->isVisible());
        // A fixed wait, only to show that the short time does not hide it.
        QTest::qWait(20 * BREVE_MS);
        QVERIFY(aviso->isVisible());
    }
};

QTEST_MAIN(PruebaAvisos)
#include "prueba_avisos.moc"
