/*
 * Turns a chosen Access address database into JSON rows and reads roles and names out of single
 * rows. readBaufakturaAddressFile works on a temporary copy, lets exportBaufakturaAddresses run
 * the two mdbtools programs on it, and parses the JSON file that the export leaves in the same
 * folder. Role and display name are taken from a row through jsonFieldText, so they work on
 * trimmed text whatever JSON type the field had.
 */
#include "imports/baufaktura_reader.h"

#include "core/file_checks.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/test_seams.h"
#include "imports/import_busy.h"
#include "platform/child_process.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Each mdbtools run: the child process defaults unless a test shortens them.
ChildProcessLimits toolLimits()
{
    // The three limits are handed over by position, so their order here must stay start, finish,
    // wait after kill.
    const ChildProcessLimits own;
    const TestSeams::ToolTimeLimits set =
        TestSeams::baufakturaTimeLimits.appliedTo({own.startMs, own.finishMs, own.killWaitMs});
    ChildProcessLimits limits;
    limits.startMs = set.startMs;
    limits.finishMs = set.finishMs;
    limits.killWaitMs = set.afterKillMs;
    return limits;
}

// mdb-json prints dates in the C library's locale form unless told; both forms get the one
// "MM/dd/yyyy HH:mm:ss" that the Excel road uses too.
const QString kDateFormat = QStringLiteral("%m/%d/%Y %H:%M:%S");

// A program that did not start has written nothing, so the text comes from errorString. After a
// timeout the error output so far is kept and the limit is added in whole seconds: a finishMs of
// 30000 reads as 30. In the remaining cases the error output stands alone and may be empty.
QString failureText(const ChildProcessResult &run, const QString &program)
{
    if (run.outcome == ChildProcessResult::NotStarted)
        return QStringLiteral("%1 konnte nicht gestartet werden (Paket mdbtools installiert?): %2")
            .arg(program, run.errorString);
    if (run.outcome == ChildProcessResult::TimedOut)
        return QString::fromLocal8Bit(run.standardError) +
               QStringLiteral("\n%1 wurde nach %2 Sekunden abgebrochen.")
                   .arg(program)
                   .arg(toolLimits().finishMs / 1000);
    return QString::fromLocal8Bit(run.standardError);
}

} // namespace

QString jsonFieldText(const QJsonObject &row, const QString &field)
{
    const QJsonValue value = row.value(field);
    QString text;
    switch (value.type()) {
    case QJsonValue::String:
        text = value.toString();
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 are exact in a double and fit qint64, so 4711.0 becomes "4711".
        // Other numbers take the 'f' form with the shortest exact digits, which keeps 2.5 as "2.5"
        // and avoids an exponent.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            text = QString::number(qint64(number));
        else
            text = QString::number(number, 'f', QLocale::FloatingPointShortest);
        break;
    }
    case QJsonValue::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    default:
        break;
    }
    return text.trimmed();
}

// Works in two runs: mdb-tables finds out how the table name is spelt, then mdb-json gets exactly
// that spelling. errorText is written without a null check, so callers must pass a valid pointer.
bool exportBaufakturaAddresses(const QString &dbPath, const QString &outPath, QString *errorText)
{
    const ChildProcessLimits limits = toolLimits();
    const ChildProcessResult tables =
        runChildProcess(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), dbPath}, limits);
    if (!tables.succeeded()) {
        *errorText = failureText(tables, QStringLiteral("mdb-tables"));
        return false;
    }
    // The output ends in a line break, so the split leaves an empty last piece. Trimming and the
    // empty check drop it, together with any carriage returns.
    QStringList names;
    for (const QString &line : QString::fromUtf8(tables.standardOutput).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    // Keeps the database's own spelling, because that is what mdb-json is given below. Should
    // several names differ only in case, the last one wins.
    QString table;
    for (const QString &name : names)
        if (name.compare(QLatin1String("Adressen"), Qt::CaseInsensitive) == 0)
            table = name;
    if (table.isEmpty()) {
        *errorText = QStringLiteral("Die Tabelle 'Adressen' fehlt in der ausgewaehlten Datei: ") + dbPath +
                     QStringLiteral(". Gefundene Tabellen: ") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(". Bitte C:\\BauFaktura\\Daten\\DBAdressen2.dat waehlen.");
        return false;
    }
    const ChildProcessResult rows = runChildProcess(
        QStringLiteral("mdb-json"),
        {QStringLiteral("-D"), kDateFormat, QStringLiteral("-T"), kDateFormat, dbPath, table}, limits);
    if (!rows.succeeded()) {
        *errorText = failureText(rows, QStringLiteral("mdb-json"));
        return false;
    }
    // mdb-json prints one object a line; the reader expects them as one array.
    QByteArrayList objects;
    // Two lines {"a":1} and {"a":2} become [{"a":1},{"a":2}]. A table without rows gives [], which
    // is a valid empty array and therefore a success.
    for (const QByteArray &line : rows.standardOutput.split('\n')) {
        const QByteArray object = line.trimmed();
        if (!object.isEmpty())
            objects << object;
    }
    return writeFileWhole(outPath, "[" + objects.join(',') + "]", errorText);
}

// *rows is assigned only at the very end, so each failure leaves the caller's array as it was.
bool readBaufakturaAddressFile(QWidget *parent, const QString &path, QJsonArray *rows)
{
    // Only the file name is compared, in any case; the content is first looked at by mdb-tables.
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.compare(QLatin1String("DBAdressen2.dat"), Qt::CaseInsensitive) != 0 &&
        fileName.compare(QLatin1String("DBAdressen2.mdb"), Qt::CaseInsensitive) != 0) {
        TlPrompt::warning(parent, QStringLiteral("Falsche BauFaktura-Datei"),
                          QStringLiteral("Bitte die Adressdatenbank DBAdressen2.dat auswählen, nicht eine "
                                         "Auftrags-, LV- oder andere DAT-Datei.\n\nGewählt: %1")
                              .arg(path));
        return false;
    }
    if (QString refusal; !checkRegularFile(path, &refusal)) {
        TlPrompt::warning(parent, QStringLiteral("Import"), refusal);
        return false;
    }
    // The folder is deleted with its contents when this object goes out of scope, on the early
    // returns too. The QFile below is declared later and so is closed before the deletion.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        TlPrompt::critical(parent, QStringLiteral("Import"),
                           QStringLiteral("Temporärer Ordner nicht verfügbar."));
        return false;
    }
    const QString copy = folder.filePath(QStringLiteral("baufaktura.mdb"));
    if (!QFile::copy(path, copy)) {
        TlPrompt::critical(
            parent, QStringLiteral("Import"),
            QStringLiteral("Quelldatei konnte nicht kopiert werden. Bitte BauFaktura schließen."));
        return false;
    }
    // Compares lengths only: this catches a short copy or a source whose size changed meanwhile,
    // not different content of equal length.
    if (QFileInfo(copy).size() != QFileInfo(path).size()) {
        TlPrompt::critical(
            parent, QStringLiteral("Import"),
            QStringLiteral("Temporäre Datenbankkopie ist unvollständig. Keine Daten gelesen."));
        return false;
    }
    const QString jsonPath = folder.filePath(QStringLiteral("adressen.json"));
    QString errorText;
    bool exported = false;
    // The lambda writes to local variables by reference, and they are read right after the call,
    // so the work must be finished when runBusy returns. The flag passed in is ignored: the export
    // ends by itself or through the tool time limits.
    runBusy(
        parent, QStringLiteral("BauFaktura-Adressen werden gelesen ..."), 0,
        [&](const std::atomic_bool &) { exported = exportBaufakturaAddresses(copy, jsonPath, &errorText); });
    // The tools can print a lot, so the box shows only the first 2400 characters of their text.
    if (!exported) {
        TlPrompt::critical(parent, QStringLiteral("BauFaktura lesen fehlgeschlagen"),
                           QStringLiteral("Ausgewählte Datei: %1\n\n").arg(path) + errorText.left(2400));
        return false;
    }
    QFile json(jsonPath);
    if (!json.open(QIODevice::ReadOnly)) {
        TlPrompt::critical(parent, QStringLiteral("Import"),
                           QStringLiteral("Keine exportierten Datensätze gefunden."));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.readAll(), &parseError);
    // Valid JSON that is not an array is refused as well. An empty array passes, so callers can
    // get success with no rows.
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        TlPrompt::critical(parent, QStringLiteral("Import"),
                           QStringLiteral("Daten konnten nicht gelesen werden: ") + parseError.errorString());
        return false;
    }
    *rows = document.array();
    return true;
}

// The whole text must match after case folding: "KUNDE" is a customer, but "Kunde und Lieferant"
// matches nothing and gives None.
int baufakturaTypeToRole(const QJsonObject &row, bool untypedAsCustomers)
{
    const QString type = jsonFieldText(row, QStringLiteral("Typ")).trimmed().toCaseFolded();
    if (type == QLatin1String("lieferant") || type == QLatin1String("subunternehmer") ||
        type == QLatin1String("subunternehmen"))
        return BfRole::Supplier;
    if (type == QLatin1String("kunde") || type == QLatin1String("privat"))
        return BfRole::Customer;
    // The switch decides only rows with an empty or missing type. An unknown text stays None
    // whatever its setting.
    if (type.isEmpty())
        return untypedAsCustomers ? BfRole::Customer : BfRole::None;
    return BfRole::None;
}

// Empty lines are left out before joining: "Muster", "" and "GmbH" give "Muster GmbH". The result
// is still empty when the search name is empty too.
QString baufakturaDisplayName(const QJsonObject &row)
{
    QStringList lines;
    for (const char *field : {"Name1", "Name2", "Name3"}) {
        const QString line = jsonFieldText(row, QLatin1String(field));
        if (!line.isEmpty())
            lines << line;
    }
    const QString name = lines.join(QLatin1Char(' ')).simplified();
    return name.isEmpty() ? jsonFieldText(row, QStringLiteral("Suchname")) : name;
}

// Numbers outside the known roles read as not importable.
QString baufakturaRoleText(int role)
{
    if (role == BfRole::Customer)
        return QStringLiteral("Kunde");
    if (role == BfRole::Supplier)
        return QStringLiteral("Lieferant");
    return QStringLiteral("Nicht importieren");
}
