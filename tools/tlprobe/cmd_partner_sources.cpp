/*
 * Drives the Excel and BauFaktura import readers from the command line and prints what they
 * deliver. The Excel commands hand their arguments straight to the reader functions. The
 * BauFaktura command goes through temporary files: the source is copied, its addresses are
 * exported from the copy to JSON, and that JSON is parsed and printed with the role given to each
 * row. Handlers are plain functions, registered at the end under their command names.
 */
#include "tools/tlprobe/probe.h"

#include "imports/baufaktura_reader.h"
#include "imports/excel_workbook.h"
#include "imports/ui/baufaktura_import.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// The Excel workbook reader and the BauFaktura address reader without their dialogs.

namespace {

int excelSheets(const QStringList &args)
{
    if (args.size() != 1)
        return Probe::fail(QStringLiteral("Aufruf: excel-sheets FILE"));
    QStringList names;
    QString error;
    if (!listExcelSheets(args.at(0), &names, &error))
        return Probe::fail(error);
    for (const QString &name : names)
        Probe::print(name);
    return 0;
}

int excelExport(const QStringList &args)
{
    if (args.size() != 3)
        return Probe::fail(QStringLiteral("Aufruf: excel-export FILE SHEET OUT.csv"));
    QString error;
    if (!exportExcelWorksheet(args.at(0), args.at(1), args.at(2), &error))
        return Probe::fail(error);
    Probe::print(args.at(2));
    return 0;
}

int baufakturaRead(const QStringList &args)
{
    // The option may stand before or after the file, so it is noted and then taken out. What
    // remains must be exactly one name.
    const bool untyped = args.contains(QStringLiteral("--untyped-as-customers"));
    QStringList files = args;
    files.removeAll(QStringLiteral("--untyped-as-customers"));
    // A leftover starting with two dashes is refused, so a mistyped option is not opened as a
    // file.
    if (files.size() != 1 || files.at(0).startsWith(QStringLiteral("--")))
        return Probe::fail(QStringLiteral("Aufruf: baufaktura-read FILE [--untyped-as-customers]"));
    // The folder is deleted with its contents when this object goes out of scope, so the copy and
    // the JSON file exist only until the function returns.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return Probe::fail(QStringLiteral("Temporärer Ordner nicht verfügbar."));
    // Read from a copy, as the dialog does.
    const QString copy = folder.filePath(QStringLiteral("baufaktura.mdb"));
    if (!QFile::copy(files.at(0), copy))
        return Probe::fail(
            QStringLiteral("Quelldatei konnte nicht kopiert werden. Bitte BauFaktura schließen."));
    const QString jsonPath = folder.filePath(QStringLiteral("adressen.json"));
    QString error;
    // The reader's error text is cut to its first 2400 characters before it is printed.
    if (!exportBaufakturaAddresses(copy, jsonPath, &error))
        return Probe::fail(error.left(2400));
    // Declared after the folder and therefore destroyed before it: the file is closed by the time
    // the folder is removed, which matters on systems that do not delete open files.
    QFile json(jsonPath);
    if (!json.open(QIODevice::ReadOnly))
        return Probe::fail(QStringLiteral("Keine exportierten Datensätze gefunden."));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.readAll(), &parseError);
    // Valid JSON is not enough, since the loop below needs an array at the top level.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return Probe::fail(QStringLiteral("Daten konnten nicht gelesen werden: ") + parseError.errorString());
    const QJsonArray rows = document.array();
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // The option's value goes into the role decision for the row, so the same file can print
        // different roles with and without it.
        const int role = baufakturaTypeToRole(row, untyped);
        Probe::print(QStringLiteral("%1\t%2\t%3")
                         .arg(baufakturaDisplayName(row), jsonFieldText(row, QStringLiteral("Typ")),
                              baufakturaRoleText(role)));
    }
    Probe::print(QStringLiteral("addresses %1").arg(rows.size()));
    return 0;
}

} // namespace

static Probe::Registrar excelSheetsCommand(QStringLiteral("excel-sheets"),
                                           QStringLiteral("excel-sheets FILE"), excelSheets);
static Probe::Registrar excelExportCommand(QStringLiteral("excel-export"),
                                           QStringLiteral("excel-export FILE SHEET OUT.csv"), excelExport);
static Probe::Registrar baufakturaReadCommand(QStringLiteral("baufaktura-read"),
                                              QStringLiteral("baufaktura-read FILE [--untyped-as-customers]"),
                                              baufakturaRead);
