#include "arranque/texto.h"

#include <QtTest>

using namespace lanzador;

class PruebaTexto : public QObject
{
    Q_OBJECT

private slots:
    void recortado_data()
    {
        const QString cara = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("largo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("Corto") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
        QTest::newRow("Justo") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
        QTest::newRow("Largo") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcde...");
        // Counted in UTF-16 units, but a pair is never split.
        QTest::newRow("ParEnElCorte") << QString(QStringLiteral("abcd") + cara + QStringLiteral("f")) << 5
                                      << QStringLiteral("abcd...");
        QTest::newRow("ParAntesDelCorte") << QString(QStringLiteral("abc") + cara + QStringLiteral("fg")) << 5
                                          << QString(QStringLiteral("abc") + cara + QStringLiteral("..."));
        QTest::newRow("Vacio") << QString() << 5 << QString();
    }
    void recortado()
    {
        QFETCH(QString, texto);
        QFETCH(int, largo);
        QFETCH(QString, esperado);
        QCOMPARE(_recortado(texto, largo), esperado);
    }

    void primeros_caracteres_data()
    {
        const QString cara = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("cuantos");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("Corto") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
        QTest::newRow("Largo") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcde");
        QTest::newRow("ParCuentaUno") << QString(cara + cara + cara + cara) << 3 << QString(cara + cara + cara);
        QTest::newRow("MitadSueltaCuentaUna") << QString(QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("cd"))
                                              << 3 << QString(QStringLiteral("ab") + QChar(0xD83D));
    }
    void primeros_caracteres()
    {
        QFETCH(QString, texto);
        QFETCH(int, cuantos);
        QFETCH(QString, esperado);
        QCOMPARE(_primeros_caracteres(texto, cuantos), esperado);
    }
};

QTEST_GUILESS_MAIN(PruebaTexto)
#include "prueba_texto.moc"
