/*
 * Compares a DATANORM update with a supplier's catalogue and, on request, applies it. Both
 * commands go through one wrapper that opens the database, builds the options from the arguments,
 * runs the command's own step and closes the connection again. Applying always starts with a fresh
 * comparison: its verdict decides whether anything may be written, and its file hashes are handed
 * on to the apply step. The registrars at the end also hook the run log's schema into the probe.
 */
#include "tools/tlprobe/probe.h"

#include "datanorm/dn_apply_job.h"
#include "datanorm/dn_compare_job.h"
#include "datanorm/dn_run_log.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// Supplier, files and database of an update; false with the refusal in error.
bool changeOptions(const QStringList &args, const QString &connection, DnChangeOptions *options,
                   QString *error)
{
    // The first argument is the supplier number, so files start at 1; withOptions has already made
    // sure that there are at least two arguments.
    for (int i = 1; i < args.size(); ++i) {
        const QString lower = args.at(i).toLower();
        // The isEmpty() test makes each role a single slot: a second .001 file matches neither
        // branch and is refused as a duplicate, just like an unknown ending such as .010.
        if (lower.endsWith(QLatin1String(".001")) && options->articleFile.isEmpty())
            options->articleFile = args.at(i);
        else if (lower.endsWith(QLatin1String(".rab")) && options->discountFile.isEmpty())
            options->discountFile = args.at(i);
        else {
            *error = QStringLiteral("Unbekannte oder doppelte DATANORM-Datei: ") + args.at(i);
            return false;
        }
    }
    // The discount file may be left out, the article file may not: a lone .rab file gets this far
    // and is refused here.
    if (options->articleFile.isEmpty()) {
        *error = QStringLiteral("Bitte die Artikeldatei (.001) angeben.");
        return false;
    }
    // This handle ends with the function, so it is gone before withOptions closes the connection.
    QSqlDatabase db = QSqlDatabase::database(connection);
    options->databaseName = db.databaseName();
    return Probe::supplierByNumber(db, args.first(), &options->supplierId, nullptr, error);
}

void printCompare(const DnCompareResult &r)
{
    const std::pair<const char *, qint64> counters[] = {
        {"articleRecords", r.articleRecords},
        {"newArticles", r.newArticles},
        {"changedArticles", r.changedArticles},
        {"unchangedArticles", r.unchangedArticles},
        {"invalidArticles", r.invalidArticles},
        {"otherRecords", r.otherRecords},
        {"deleteRenumberRecords", r.deleteRenumberRecords},
        {"newDiscountGroups", r.newDiscountGroups},
        {"changedDiscountGroups", r.changedDiscountGroups},
        {"unchangedDiscountGroups", r.unchangedDiscountGroups},
        {"invalidDiscountGroups", r.invalidDiscountGroups},
        {"samples", r.samples.size()},
    };
    for (const auto &[name, value] : counters)
        Probe::print(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value));
}

// Calls body with complete options and an open connection, and returns its exit code. Wrong usage
// or a database that does not open returns before body runs; once the connection is open, both
// ways out close it. The body must not close it itself or keep queries beyond its return.
int withOptions(const QStringList &args, const QString &usage,
                const std::function<int(const DnChangeOptions &, const QString &connection)> &body)
{
    if (args.size() < 2)
        return Probe::fail(usage);
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    DnChangeOptions options;
    if (!changeOptions(args, connection, &options, &error)) {
        Probe::closeDatabase(connection);
        Probe::print(error);
        return 1;
    }
    // The code is held back so that the connection can be closed between the body's end and the
    // return.
    const int code = body(options, connection);
    Probe::closeDatabase(connection);
    return code;
}

int dnCompare(const QStringList &args)
{
    return withOptions(args, QStringLiteral("Aufruf: dn-compare SUPPLIER_NUMBER FILE..."),
                       [](const DnChangeOptions &options, const QString &) {
                           // Nothing in this command sets the flag, so it never asks the
                           // comparison to stop.
                           std::atomic_bool cancel(false);
                           const DnCompareResult result = compareDnFiles(options, cancel, {});
                           if (!result.error.isEmpty()) {
                               Probe::print(result.error);
                               return 1;
                           }
                           printCompare(result);
                           return 0;
                       });
}

int dnApply(const QStringList &args)
{
    return withOptions(
        args, QStringLiteral("Aufruf: dn-apply SUPPLIER_NUMBER FILE..."),
        [](const DnChangeOptions &options, const QString &connection) {
            std::atomic_bool cancel(false);
            // Applying does not rely on an earlier dn-compare call; the comparison is made anew
            // from the same options within this run.
            const DnCompareResult compared = compareDnFiles(options, cancel, {});
            if (!compared.error.isEmpty()) {
                Probe::print(compared.error);
                return 1;
            }
            // A comparison without an error text can still forbid the apply, so this second gate
            // must stay ahead of applyDnChanges.
            if (!dnCompareAllowsApply(compared)) {
                Probe::print(QStringLiteral(
                    "Es sind ungültige bzw. keine Artikelsätze vorhanden. Übernahme gesperrt."));
                return 1;
            }
            // The hashes come from the comparison just made, which ties the apply call to the file
            // contents that passed the gate above.
            const DnApplyResult r =
                applyDnChanges(options, compared.articleSha256, compared.discountSha256, cancel, {});
            if (!r.error.isEmpty()) {
                // The backup path is printed on failure too, so the user can find the backup
                // either way.
                Probe::print(r.error + QStringLiteral("\nKeine Teiländerungen gespeichert. Sicherung: ") +
                             r.backupPath);
                return 1;
            }
            const std::pair<const char *, qint64> counters[] = {
                {"articleRecords", r.articleRecords},
                {"newArticles", r.newArticles},
                {"changedArticles", r.changedArticles},
                {"newDiscountGroups", r.newDiscountGroups},
                {"changedDiscountGroups", r.changedDiscountGroups},
                {"deleteRenumberRecords", r.deleteRenumberRecords},
            };
            for (const auto &[name, value] : counters)
                Probe::print(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value));
            Probe::print(QStringLiteral("backupPath ") + r.backupPath);
            // Reads the highest run id after the apply has returned. The query lives inside this
            // body, so it is destroyed before withOptions closes the connection.
            QSqlQuery newest(QSqlDatabase::database(connection));
            // An aggregate without GROUP BY yields one row even for an empty table; next() is
            // still needed to step onto that row before value() can be read.
            if (!newest.exec(QStringLiteral("SELECT max(id) FROM tl_datanorm_import_runs")) ||
                !newest.next()) {
                Probe::print(newest.lastError().text());
                return 1;
            }
            Probe::print(QStringLiteral("runId ") + newest.value(0).toString());
            return 0;
        });
}

} // namespace

// The registration passes the schema step on to ensureDatanormRunSchema, which receives the
// database handle and the error text to fill.
static Probe::SchemaRegistrar runLogSchema(60, QStringLiteral("DATANORM-Importprotokoll"),
                                           [](QSqlDatabase db, QString *error) {
                                               return ensureDatanormRunSchema(db, error);
                                           });
static Probe::Registrar compareCommand(
    QStringLiteral("dn-compare"),
    QStringLiteral("dn-compare SUPPLIER_NUMBER FILE...   compare a DATANORM update (.001, .rab) with the "
                   "supplier's catalogue, print the counters"),
    dnCompare);
static Probe::Registrar applyCommand(
    QStringLiteral("dn-apply"),
    QStringLiteral(
        "dn-apply SUPPLIER_NUMBER FILE...   compare and apply a DATANORM update, print the counters "
        "and the run id"),
    dnApply);
