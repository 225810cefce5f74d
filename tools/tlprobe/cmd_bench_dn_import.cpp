/*
 * Registers two commands around the same generated delivery data: one times an import and prints
 * fixed figure names, the other just writes the files for use elsewhere. Both accept only a whole
 * article count of at least 1 and stop with their usage line otherwise. The benchmark works in a
 * temporary folder that goes away with the command, while the generator writes into the caller's
 * folder and leaves its files there.
 */
#include "tools/tlprobe/probe.h"

#include "bench/dn_import_bench.h"

#include <QDir>
#include <QTemporaryDir>

static Probe::Registrar benchDnImport(
    QStringLiteral("bench-dn-import"),
    QStringLiteral("bench-dn-import ARTICLES   import a generated DATANORM delivery, print dn-import-ms, "
                   "dn-search-index-ms, raw-insert-ms, raw-search-index-ms, peak-rss-kb"),
    [](const QStringList &args) {
        bool ok = false;
        // value(0) gives an empty string when there is no argument, so parsing before the size
        // check is harmless: ok stays false.
        const qint64 articles = args.value(0).toLongLong(&ok);
        if (args.size() != 1 || !ok || articles < 1)
            return Probe::fail(QStringLiteral("Aufruf: bench-dn-import ARTICLES"));
        QTemporaryDir work;
        if (!work.isValid())
            return Probe::fail(work.errorString());
        DnBenchFigures figures;
        QString error;
        if (!runDnImportBench(articles, work.path(), &figures, &error))
            return Probe::fail(error);
        Probe::print(QStringLiteral("dn-import-ms %1").arg(figures.dnImportMs));
        Probe::print(QStringLiteral("dn-search-index-ms %1").arg(figures.dnSearchIndexMs));
        Probe::print(QStringLiteral("raw-insert-ms %1").arg(figures.rawInsertMs));
        Probe::print(QStringLiteral("raw-search-index-ms %1").arg(figures.rawSearchIndexMs));
        Probe::print(QStringLiteral("peak-rss-kb %1").arg(figures.peakRssKb));
        return 0;
    });

static Probe::Registrar generateDn(
    QStringLiteral("dn-generate"),
    QStringLiteral(
        "dn-generate FOLDER ARTICLES   write a generated DATANORM delivery (.001, .010, .rab), print "
        "the article file"),
    [](const QStringList &args) {
        bool ok = false;
        const qint64 articles = args.value(1).toLongLong(&ok);
        if (args.size() != 2 || !ok || articles < 1)
            return Probe::fail(QStringLiteral("Aufruf: dn-generate FOLDER ARTICLES"));
        DnDeliverySpec spec;
        spec.articles = articles;
        spec.invalidEvery = 5000;
        DnDeliveryFiles files;
        QString error;
        // writeDnDelivery runs only when the folder exists or could be created. If mkpath fails,
        // error is still empty, and that is how the message below tells the two cases apart.
        if (!QDir().mkpath(args.at(0)) ||
            !writeDnDelivery(args.at(0), QStringLiteral("DATANORM"), spec, &files, &error))
            return Probe::fail(error.isEmpty() ? QStringLiteral("Ordner nicht anlegbar: ") + args.at(0)
                                               : error);
        // Three paths are printed, the article file last; a script that wants only that file has
        // to take the last line.
        Probe::print(files.longTextFile);
        Probe::print(files.discountFile);
        Probe::print(files.articleFile);
        return 0;
    });
