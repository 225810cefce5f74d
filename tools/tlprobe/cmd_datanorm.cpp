/*
 * Runs a DATANORM delivery through the import job from the command line, either only to analyse it
 * or to write it into a supplier's catalogue. Both commands start from the preset options and sort
 * the files into roles by name ending; the import command also parses switches, opens the database
 * and resolves the supplier number before the job starts. The job reports back through one result:
 * a non-empty error text ends the command with code 1, otherwise the counters are printed one per
 * line. The static registrars at the end tie the command names to these functions.
 */
#include "tools/tlprobe/probe.h"

#include "bench/dn_import_bench.h"
#include "datanorm/dn_import_job.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// Sorts the given files into the delivery's roles by their name ends.
bool assignFiles(const QStringList &files, DnOptions *options, QString *error)
{
    // Endings are compared in lower case, so LISTE.RAB and liste.rab take the same role. When two
    // files share an ending, the later one takes the role; an unknown ending stops the loop with
    // the options partly filled.
    for (const QString &file : files) {
        const QString lower = file.toLower();
        if (lower.endsWith(QLatin1String(".001")))
            options->articleFile = file;
        else if (lower.endsWith(QLatin1String(".010")))
            options->longTextFile = file;
        else if (lower.endsWith(QLatin1String(".rab")))
            options->discountFile = file;
        else {
            *error = QStringLiteral("Unbekannte DATANORM-Datei: ") + file;
            return false;
        }
    }
    return true;
}

// Demands exactly count comma-separated entries, each from minimum to 40. With count 4 and minimum
// 1, "2, 4,5,9" gives 2, 4, 5 and 9, since blanks around a part are trimmed, while "2,4,5" fails
// on the count and "0,4,5,9" on the minimum. After a failure numbers may already hold the leading
// entries, so use it only when this returns true.
bool fieldNumbers(const QString &text, int count, int minimum, QList<int> *numbers)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < minimum || n > 40)
            return false;
        numbers->append(n);
    }
    return true;
}

void printCounters(const DnResult &r)
{
    const std::pair<const char *, qint64> counters[] = {
        {"articleRecords", r.articleRecords},
        {"invalidRecords", r.invalidRecords},
        {"otherRecords", r.otherRecords},
        {"deleteRenumberRecords", r.deleteRenumberRecords},
        {"importedArticles", r.importedArticles},
        {"longTextRecords", r.longTextRecords},
        {"longTextsAttached", r.longTextsAttached},
        {"discountRecords", r.discountRecords},
        {"discountGroupsWritten", r.discountGroupsWritten},
        {"matchcodesUpdated", r.matchcodesUpdated},
        {"newArticles", r.newArticles},
        {"updatedArticles", r.updatedArticles},
        {"unchangedArticles", r.unchangedArticles},
    };
    for (const auto &[name, value] : counters)
        Probe::print(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value));
}

// Needs neither supplier nor database: the job gets false as its second argument, where dnImport
// passes true.
int dnPreview(const QStringList &args)
{
    if (args.isEmpty())
        return Probe::fail(QStringLiteral("Aufruf: dn-preview FILE..."));
    DnOptions options = dnPresetOptions();
    QString error;
    if (!assignFiles(args, &options, &error))
        return Probe::fail(error);
    std::atomic_bool cancel(false);
    const DnResult result = runDnImportJob(options, false, cancel, {});
    if (!result.error.isEmpty()) {
        Probe::print(result.error);
        return 1;
    }
    printCounters(result);
    return 0;
}

int dnImport(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "Aufruf: dn-import SUPPLIER_NUMBER FILE... [--replace] [--codepage N] "
        "[--fields ARTICLE,DESCRIPTION,UNIT,PRICE] [--optional EXTRA,GOODSGROUP,PRICEGROUP,DISCOUNTGROUP] "
        "[--price-format N]");
    if (args.size() < 2)
        return Probe::fail(usage);
    DnOptions options = dnPresetOptions();
    const QString supplierNumber = args.first();
    QStringList files;
    // Starts at 1 because the supplier number is always the first argument; switches and files may
    // then follow in any order.
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Takes the argument after the switch and moves i past it, so the loop does not mistake
        // the value for a file. Returns false when the switch is the last argument.
        auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args.at(++i);
            return true;
        };
        QString text;
        bool ok = true;
        if (arg == QLatin1String("--replace")) {
            options.replaceCatalog = true;
        } else if (arg == QLatin1String("--codepage")) {
            ok = value(&text);
            // A missing value leaves text empty and toInt then sets ok to false, so overwriting
            // the result of value() still ends in the usage message.
            options.codePage = text.toInt(&ok);
            ok = ok && options.codePage >= 0 && options.codePage <= 2;
        } else if (arg == QLatin1String("--price-format")) {
            ok = value(&text);
            options.priceFormat = text.toInt(&ok);
            ok = ok && (options.priceFormat == 0 || options.priceFormat == 1);
        } else if (arg == QLatin1String("--fields")) {
            QList<int> n;
            ok = value(&text) && fieldNumbers(text, 4, 1, &n);
            if (ok) {
                options.articleField = n[0];
                options.descriptionField = n[1];
                options.unitField = n[2];
                options.priceField = n[3];
            }
        } else if (arg == QLatin1String("--optional")) {
            QList<int> n;
            // Unlike --fields, this list accepts 0 as an entry.
            ok = value(&text) && fieldNumbers(text, 4, 0, &n);
            if (ok) {
                options.extraTextField = n[0];
                options.goodsGroupField = n[1];
                options.priceGroupField = n[2];
                options.discountGroupField = n[3];
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            ok = false;
        } else {
            files << arg;
        }
        if (!ok)
            return Probe::fail(usage);
    }
    QString error;
    // With no files at all error is still empty and the usage is shown; after a bad ending the
    // message names the file.
    if (files.isEmpty() || !assignFiles(files, &options, &error))
        return Probe::fail(error.isEmpty() ? usage : error);

    QString connection;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    {
        // The block ends the life of this handle before the connection is closed below, as Qt
        // expects no handle in use when a connection is removed.
        QSqlDatabase db = QSqlDatabase::database(connection);
        options.databaseName = db.databaseName();
        Probe::supplierByNumber(db, supplierNumber, &options.supplierId, nullptr, &error);
    }
    if (!error.isEmpty()) {
        Probe::closeDatabase(connection);
        Probe::print(error);
        return 1;
    }
    std::atomic_bool cancel(false);
    const DnResult result = runDnImportJob(options, true, cancel, {});
    // Closed before the result is examined, so the failed and the successful run both release the
    // connection.
    Probe::closeDatabase(connection);
    if (!result.error.isEmpty()) {
        Probe::print(result.error);
        return 1;
    }
    printCounters(result);
    Probe::print(QStringLiteral("csvReportPath %1").arg(result.csvReportPath));
    return 0;
}

} // namespace

static Probe::Registrar
    previewCommand(QStringLiteral("dn-preview"),
                   QStringLiteral("dn-preview FILE...   analyse a DATANORM delivery, print its "
                                  "counters"),
                   dnPreview);
static Probe::Registrar importCommand(
    QStringLiteral("dn-import"),
    QStringLiteral("dn-import SUPPLIER_NUMBER FILE... [--replace] [--codepage N] [--fields A,D,U,P] "
                   "[--optional E,G,PG,DG] [--price-format N]   import a DATANORM delivery"),
    dnImport);
