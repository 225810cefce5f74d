/*
 * Creates the tables for supplier invoices and their payments, derives an invoice's paid state
 * from its payments, and turns a stored receipt path into one that can be opened.
 * createIncomingSchema sends its SQL steps in order through runStep, and ensureIncomingSchema adds
 * the message box for a failed one. The paid columns are derived data, so updateIncomingPaidFlag
 * has to run after a change to an invoice's payments. Receipt paths are resolved against a folder
 * worked out from the connection's database name, which lets database and receipts move together.
 */
#include "incoming/incoming_store.h"

#include "core/prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

const QString kReceiptsFolderName = QStringLiteral("Eingangsbelege");

// Amounts are whole cents and the rate is in basis points, so 19 % is 1900. supplier_id may be
// NULL; supplier_name holds its text independently of it.
const char *const kInvoicesTable = "CREATE TABLE IF NOT EXISTS tl_incoming_invoices ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "supplier_id INTEGER, "
                                   "supplier_name TEXT NOT NULL DEFAULT '', "
                                   "invoice_number TEXT NOT NULL, "
                                   "invoice_date TEXT NOT NULL, "
                                   "due_date TEXT NOT NULL, "
                                   "net_cents INTEGER NOT NULL, "
                                   "vat_rate_bp INTEGER NOT NULL, "
                                   "vat_cents INTEGER NOT NULL, "
                                   "gross_cents INTEGER NOT NULL, "
                                   "paid INTEGER NOT NULL DEFAULT 0, "
                                   "paid_date TEXT NOT NULL DEFAULT '', "
                                   "file_path TEXT NOT NULL DEFAULT '', "
                                   "notes TEXT NOT NULL DEFAULT '', "
                                   "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                   "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                   "FOREIGN KEY(supplier_id) REFERENCES business_partners(id))";

const char *const kInvoicesIndex =
    "CREATE INDEX IF NOT EXISTS tl_incoming_date_idx ON tl_incoming_invoices(invoice_date)";

// The CHECK refuses payments of zero or less. The take-over below filters on gross_cents>0 to
// match, since a single zero amount would fail its whole INSERT.
const char *const kPaymentsTable =
    "CREATE TABLE IF NOT EXISTS tl_incoming_payments ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "invoice_id INTEGER NOT NULL, "
    "paid_on TEXT NOT NULL, "
    "amount_cents INTEGER NOT NULL CHECK(amount_cents>0), "
    "note TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "FOREIGN KEY(invoice_id) REFERENCES tl_incoming_invoices(id) ON DELETE CASCADE)";

const char *const kPaymentsIndex =
    "CREATE INDEX IF NOT EXISTS tl_incoming_payment_invoice_idx ON tl_incoming_payments(invoice_id)";

// Invoices marked paid before payments were recorded get one payment of their gross amount; an
// invoice with any payment row is left alone, so this can run at every start.
const char *const kTakeOverPaidFlags =
    "INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents,note) "
    "SELECT i.id, CASE WHEN length(i.paid_date)=10 THEN i.paid_date ELSE i.invoice_date END, "
    "i.gross_cents, ? FROM tl_incoming_invoices i "
    "WHERE i.paid=1 AND i.gross_cents>0 "
    "AND NOT EXISTS (SELECT 1 FROM tl_incoming_payments p WHERE p.invoice_id=i.id)";

// A null boundNote means the statement has no placeholder and is executed directly; a non-null
// string, even an empty one, is bound to its single placeholder. error is written without a check,
// so it must not be null.
bool runStep(QSqlDatabase db, const char *statement, const QString &boundNote, QString *error)
{
    QSqlQuery query(db);
    bool ok;
    if (boundNote.isNull()) {
        ok = query.exec(QLatin1String(statement));
    } else {
        ok = query.prepare(QLatin1String(statement));
        if (ok) {
            query.addBindValue(boundNote);
            ok = query.exec();
        }
    }
    if (!ok)
        *error = query.lastError().text();
    return ok;
}

const QRegularExpression &receiptNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.(pdf|png|jpg|jpeg|webp|xml)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Paths written on Windows ("C:/...", "//server/...") count as absolute here too, so a database
// moved over together with its receipts folder still finds its files.
bool isAbsoluteStoredPath(const QString &path)
{
    // Expects a forward slash after the colon, so backslashes have to be converted before the
    // call.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    return QDir::isAbsolutePath(path) || path.startsWith(QStringLiteral("//")) ||
           drive.match(path).hasMatch();
}

} // namespace

bool createIncomingSchema(QSqlDatabase db, IncomingFailure *failure)
{
    struct Step
    {
        const char *statement;
        bool critical;
        const char *title;
        const char *prefix;
        bool bindsNote;
    };
    // The order matters: an index needs its table, and the take-over reads invoices and writes
    // payments, so it comes last. critical only picks the kind of box; a failing step of either
    // kind ends the run.
    const Step steps[] = {
        {kInvoicesTable, true, "Eingangsrechnungen", "Datenbanktabelle konnte nicht angelegt werden:\n",
         false},
        {kInvoicesIndex, false, "Datenbank", "", false},
        {kPaymentsTable, true, "Datenbank", "", false},
        {kPaymentsIndex, false, "Datenbank", "", false},
        {kTakeOverPaidFlags, false, "Übernahme vorhandener Zahlungen", "", true},
    };
    for (const Step &step : steps) {
        QString error;
        const QString note =
            step.bindsNote ? QStringLiteral("Übernahme aus früherem Zahlungsstatus") : QString();
        if (runStep(db, step.statement, note, &error))
            continue;
        if (failure) {
            failure->critical = step.critical;
            failure->title = QString::fromUtf8(step.title);
            failure->text = QString::fromUtf8(step.prefix) + error;
        }
        return false;
    }
    return true;
}

bool ensureIncomingSchema(QWidget *parent, QSqlDatabase db)
{
    IncomingFailure failure;
    if (createIncomingSchema(db, &failure))
        return true;
    showIncomingFailure(parent, failure);
    return false;
}

void showIncomingFailure(QWidget *parent, const IncomingFailure &failure)
{
    if (failure.critical)
        TlPrompt::critical(parent, failure.title, failure.text);
    else
        TlPrompt::warning(parent, failure.title, failure.text);
}

// With gross_cents 11900 and payments of 5000 and 6900 the sum reaches the gross and paid becomes
// 1; with only the 5000 it is 0, yet paid_date still takes the day of that payment. Without
// payments SUM and MAX are NULL, which COALESCE turns into 0 and an empty text. MAX compares text,
// so it finds the latest day only for dates written year first.
bool updateIncomingPaidFlag(QSqlDatabase db, qint64 invoiceId, QString *error)
{
    QSqlQuery query(db);
    // All three placeholders take the same id. The comma expression binds them only after prepare
    // has succeeded and yields the result of exec.
    const bool ok =
        query.prepare(QStringLiteral(
            "UPDATE tl_incoming_invoices SET "
            "paid=CASE WHEN COALESCE((SELECT SUM(amount_cents) FROM tl_incoming_payments WHERE "
            "invoice_id=?),0)"
            ">=gross_cents THEN 1 ELSE 0 END, "
            "paid_date=COALESCE((SELECT MAX(paid_on) FROM tl_incoming_payments WHERE invoice_id=?),''), "
            "updated_at=CURRENT_TIMESTAMP WHERE id=?")) &&
        (query.addBindValue(invoiceId), query.addBindValue(invoiceId), query.addBindValue(invoiceId),
         query.exec());
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

// For "/data/app.db" the result is "/data/Eingangsbelege".
QString receiptsFolderForDatabase(const QString &databaseName)
{
    QString base;
    if (!databaseName.isEmpty())
        base = QFileInfo(databaseName).absolutePath();
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(base).filePath(kReceiptsFolderName);
}

QString receiptsFolder(QSqlDatabase db)
{
    return receiptsFolderForDatabase(db.databaseName());
}

bool isReceiptSuffix(const QString &suffix)
{
    static const QStringList suffixes = {QStringLiteral("pdf"),  QStringLiteral("png"),
                                         QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                         QStringLiteral("webp"), QStringLiteral("xml")};
    return suffixes.contains(suffix);
}

bool isStoredReceiptName(const QString &fileName)
{
    return receiptNamePattern().match(fileName).hasMatch();
}

QString resolveReceiptPath(QSqlDatabase db, const QString &storedPath)
{
    return resolveReceiptPathIn(receiptsFolder(db), storedPath);
}

QString resolveReceiptPathIn(const QString &receiptsFolderPath, const QString &storedPath)
{
    // Other writers store Windows separators; they are separators here too.
    QString path = QDir::fromNativeSeparators(storedPath);
    // fromNativeSeparators converts backslashes only on Windows; this does it on the other
    // platforms.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return QString();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString candidate = QDir(receiptsFolderPath).filePath(name);

    // A relative value must be exactly the folder name, one slash and a stored receipt name, so a
    // path with a subfolder gives an empty result. The file itself is not looked for here.
    if (!isAbsoluteStoredPath(path)) {
        if (path == kReceiptsFolderName + QLatin1Char('/') + name && isStoredReceiptName(name))
            return candidate;
        return QString();
    }
    // An absolute path whose last folder is "Eingangsbelege" in any case, say
    // "C:/Alt/Eingangsbelege" from another machine, is redirected to the same file name in the
    // current receipts folder, provided that file exists there. Otherwise the stored value is
    // returned unchanged, with its original separators.
    const QString folder = slash > 0 ? path.left(slash) : QString();
    const QString folderName = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
    if (folderName.compare(kReceiptsFolderName, Qt::CaseInsensitive) == 0 && isStoredReceiptName(name) &&
        QFileInfo(candidate).isFile())
        return candidate;
    return storedPath;
}
