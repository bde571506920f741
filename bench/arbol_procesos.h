#pragma once

// Proportional memory (PSS) of a program with all its processes, read from
// /proc: what the benchmarks that compare memory count, for the launcher
// and for whatever they compare it with alike.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdio>

namespace lanzador::bench {

inline QByteArray leer_proc(qint64 pid, const char *fichero)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(fichero)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every process's parent.
inline QHash<qint64, qint64> padres()
{
    QHash<qint64, qint64> mapa;
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // "pid (name) state ppid ...": the name may hold spaces, the last ')' ends it.
        const QByteArray s = leer_proc(e.toLongLong(), "stat");
        const int cierre = s.lastIndexOf(')');
        if (cierre > 0)
            mapa.insert(e.toLongLong(), s.mid(cierre + 2).split(' ').value(1).toLongLong());
    }
    return mapa;
}

// The process and its descendants, plus any process whose command line
// names `marca` (a browser's helpers that leave the tree, found by their
// profile folder); empty marca adds none.
inline QList<qint64> procesos_de(qint64 raiz, const QByteArray &marca = QByteArray())
{
    const QHash<qint64, qint64> mapa = padres();
    QList<qint64> arbol{raiz};
    for (int i = 0; i < arbol.size(); ++i)
        for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
            if (it.value() == arbol.at(i) && !arbol.contains(it.key()))
                arbol.append(it.key());
    if (!marca.isEmpty())
        for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
            if (!arbol.contains(it.key()) && leer_proc(it.key(), "cmdline").contains(marca))
                arbol.append(it.key());
    return arbol;
}

// The processes outside `procesos` that map a file whose path contains
// `fichero`: they take their share of its pages, and the PSS of `procesos`
// reads lower than it would alone.
inline QList<qint64> ajenos_que_comparten(const QList<qint64> &procesos, const QByteArray &fichero)
{
    QList<qint64> ajenos;
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = e.toLongLong();
        if (pid > 0 && !procesos.contains(pid) && leer_proc(pid, "maps").contains(fichero))
            ajenos.append(pid);
    }
    return ajenos;
}

// PSS of those processes, in MB; each one's share on stderr when detalle,
// apart from the figures, to tell where it goes.
inline double pss_mb(const QList<qint64> &procesos, bool detalle = true)
{
    double kb = 0;
    for (qint64 pid : procesos) {
        double propio = 0;
        for (const QByteArray &linea : leer_proc(pid, "smaps_rollup").split('\n'))
            if (linea.startsWith("Pss:"))
                propio += linea.mid(4).trimmed().split(' ').first().toDouble();
        kb += propio;
        if (!detalle)
            continue;
        QByteArray tipo = "principal";
        for (const QByteArray &a : leer_proc(pid, "cmdline").split('\0'))
            if (a.startsWith("--type="))
                tipo = a.mid(7);
        std::fprintf(stderr, "  %lld %s: %.1f MB\n", pid, tipo.constData(), propio / 1024.0);
    }
    return kb / 1024.0;
}

} // namespace lanzador::bench
