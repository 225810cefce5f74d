/*
 * Registers a command that imports partners from a CSV file without any dialog. Arguments are
 * turned into the numeric choices the import code expects, the file is read, and its header is
 * mapped to fields automatically. The database is opened only after the mapping has a name, so a
 * file that cannot be used never reaches it. Counts and report lines are printed only for a
 * finished import.
 */
#include "tools/tlprobe/probe.h"

#include "imports/csv_partner_import_run.h"
#include "imports/csv_text.h"

#include <QMap>
#include <QSqlDatabase>

namespace {

const QString kUsage =
    QStringLiteral("csv-import FILE [--separator semikolon|komma|tab] "
                   "[--encoding utf-8|windows-1252] [--default-role kunde|lieferant|beides]");

// Maps the header as the dialog does, ticks every row and runs the import without asking.
int csvImport(const QStringList &args)
{
    // Each option maps its allowed words to the number passed on: the separator and encoding
    // indexes go to readCsvPartnerFile, the role into the mapping. A word not listed here is
    // refused.
    const QMap<QString, QMap<QString, int>> choices = {
        {QStringLiteral("--separator"),
         {{QStringLiteral("semikolon"), 0}, {QStringLiteral("komma"), 1}, {QStringLiteral("tab"), 2}}},
        {QStringLiteral("--encoding"), {{QStringLiteral("utf-8"), 0}, {QStringLiteral("windows-1252"), 1}}},
        {QStringLiteral("--default-role"),
         {{QStringLiteral("kunde"), CsvRole::Customer},
          {QStringLiteral("lieferant"), CsvRole::Supplier},
          {QStringLiteral("beides"), CsvRole::Both}}},
    };
    // Used for options left out: semicolon, UTF-8 and customer.
    QMap<QString, int> chosen = {{QStringLiteral("--separator"), 0},
                                 {QStringLiteral("--encoding"), 0},
                                 {QStringLiteral("--default-role"), CsvRole::Customer}};
    QString path;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (choices.contains(arg)) {
            // An option needs a known word after it; as the last argument it gets the usage line.
            if (i + 1 >= args.size() || !choices.value(arg).contains(args.at(i + 1)))
                return Probe::fail(QStringLiteral("Aufruf: ") + kUsage);
            // ++i also steps over the word, so it is not taken for the path: "a.csv --separator
            // tab" sets path to a.csv and the separator to 2. A repeated option keeps its last
            // value.
            chosen[arg] = choices.value(arg).value(args.at(++i));
        } else if (path.isEmpty() && !arg.startsWith(QStringLiteral("--"))) {
            // Only one path is accepted; a second one, or an unknown option, falls through to the
            // usage line.
            path = arg;
        } else {
            return Probe::fail(QStringLiteral("Aufruf: ") + kUsage);
        }
    }
    if (path.isEmpty())
        return Probe::fail(QStringLiteral("Aufruf: ") + kUsage);

    CsvFileContent content;
    QString title;
    QString message;
    if (!readCsvPartnerFile(path, chosen.value(QStringLiteral("--separator")),
                            chosen.value(QStringLiteral("--encoding")), &content, &title, &message))
        return Probe::fail(message);
    CsvPartnerMapping mapping;
    mapping.columns = autoMapCsvHeader(content.header);
    mapping.defaultRole = chosen.value(QStringLiteral("--default-role"));
    if (!csvNameMapped(mapping))
        return Probe::fail(QStringLiteral("Bitte 'Name / Firma' oder Vorname und Nachname zuordnen."));

    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    // Row numbers are zero-based indexes into content.records; listing them all equals ticking
    // every row.
    QList<int> rows;
    for (int row = 0; row < content.records.size(); ++row)
        rows << row;
    // The database handle is a temporary that ends with this statement, so none is left here when
    // the connection is closed.
    const CsvImportOutcome outcome =
        runCsvPartnerImport(QSqlDatabase::database(connection), content.records, mapping, rows);
    Probe::closeDatabase(connection);
    // Tested apart from the other unfinished stages to tell the user that no changes were kept.
    if (outcome.stage == CsvImportOutcome::Aborted)
        return Probe::fail(QStringLiteral("Keine Änderungen übernommen.\n") + outcome.error);
    if (outcome.stage != CsvImportOutcome::Done)
        return Probe::fail(outcome.error);

    Probe::print(QStringLiteral("imported %1").arg(outcome.imported));
    Probe::print(QStringLiteral("duplicates %1").arg(outcome.duplicates));
    Probe::print(QStringLiteral("invalid %1").arg(outcome.invalid));
    Probe::print(QStringLiteral("supplier_numbers_taken_over %1").arg(outcome.supplierNumbersTakenOver));
    for (const QString &line : outcome.report)
        Probe::print(line);
    return 0;
}

} // namespace

// Has to stay below kUsage: objects of one source file are initialised in the order of their
// definition, and this one copies the text at start-up.
static Probe::Registrar csvImportCommand(QStringLiteral("csv-import"), kUsage, csvImport);
