/*
 * Registers a benchmark command that checks the article count, runs the measurement in a temporary
 * folder and prints each figure as its name and milliseconds with one decimal.
 */
#include "tools/tlprobe/probe.h"

#include "bench/dn_browse_bench.h"

#include <QTemporaryDir>

static Probe::Registrar benchDnBrowse(
    QStringLiteral("bench-dn-browse"),
    QStringLiteral(
        "bench-dn-browse ARTICLES   import a generated catalogue, time both catalogue browsers, the "
        "central item groups search and the item picker, print one figure in ms per line"),
    [](const QStringList &args) {
        bool ok = false;
        // A missing argument reads as an empty string, which leaves ok false.
        const qint64 articles = args.value(0).toLongLong(&ok);
        if (args.size() != 1 || !ok || articles < 1)
            return Probe::fail(QStringLiteral("Aufruf: bench-dn-browse ARTICLES"));
        // The folder is removed with this object, so it must outlive the benchmark.
        QTemporaryDir work;
        if (!work.isValid())
            return Probe::fail(work.errorString());
        QList<QPair<QString, double>> figures;
        QString error;
        if (!runDnBrowseBench(articles, work.path(), &figures, &error))
            return Probe::fail(error);
        for (const auto &[name, value] : figures)
            Probe::print(QStringLiteral("%1 %2").arg(name).arg(value, 0, 'f', 1));
        return 0;
    });
