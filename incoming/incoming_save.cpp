/*
 * Checks and saves one incoming invoice with its receipt, and supplies the data such an entry
 * starts from. readZugferdPdf has the XML extracted from a PDF and returns the parsed data with
 * the PDF's bytes; storeIncomingInvoice takes such data in HeldEInvoice, compares it with the
 * entered fields and stores those same bytes. The save runs from checks on the input, through the
 * duplicate check and the receipt copy, to the row, the paid flag and the commit. WrittenReceipt
 * ties the copied file to that commit.
 */
#include "incoming/incoming_save.h"

#include "core/db_util.h"
#include "core/file_checks.h"
#include "core/file_write.h"
#include "core/value_helpers.h"
#include "einvoice/mustang_cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace {

constexpr qint64 kZugferdPdfLimit = 33554432; // 32 MiB

// Folder names are told apart by case where the file system does so.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// Returns false in every case, so a caller can fill the failure and leave in one statement; a null
// failure is allowed. critical is set when the transaction does not start or the final save fails,
// while the other refusals go through warn.
bool refuse(IncomingFailure *failure, bool critical, const QString &title, const QString &text)
{
    if (failure) {
        failure->critical = critical;
        failure->title = title;
        failure->text = text;
    }
    return false;
}

bool warn(IncomingFailure *failure, const QString &title, const QString &text)
{
    return refuse(failure, false, title, text);
}

// SQLite takes a null text as NULL, which the NOT NULL columns refuse.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Whether the file's folder is the receipts folder itself. Canonical paths, so that neither a
// folder of the same name in other capitals nor a link to elsewhere counts as inside.
bool liesInReceiptsFolder(const QString &filePath, const QString &receipts)
{
    // The folder is resolved and not the file, so a link lying in the receipts folder counts by
    // where it lies and not by where it points.
    const QString fileFolder = QFileInfo(filePath).absolutePath();
    const QString canonicalFileFolder = QFileInfo(fileFolder).canonicalFilePath();
    const QString canonicalReceipts = QFileInfo(receipts).canonicalFilePath();
    if (!canonicalFileFolder.isEmpty() && !canonicalReceipts.isEmpty())
        return canonicalFileFolder.compare(canonicalReceipts, kPathCase) == 0;
    // canonicalFilePath is empty for a path that does not exist, such as a receipts folder not
    // created yet. Then the absolute paths are compared as text, after cleaning has turned
    // "/a/b/../r" into "/a/r".
    return QDir::cleanPath(fileFolder)
               .compare(QDir::cleanPath(QFileInfo(receipts).absoluteFilePath()), kPathCase) == 0;
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    return writeFileWhole(path, bytes);
}

// Without payments the sum is 0 and the result true, so false means only that the reading failed.
bool sumOfPayments(QSqlDatabase db, qint64 invoiceId, qint64 *sum)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT COALESCE(SUM(amount_cents),0) FROM tl_incoming_payments "
                                            "WHERE invoice_id=?")))
        return false;
    query.addBindValue(invoiceId);
    if (!execPrepared(query) || !query.next())
        return false;
    *sum = query.value(0).toLongLong();
    return true;
}

// A copied receipt is removed again when the save does not go through.
class WrittenReceipt
{
public:
    // Runs on each way out of storeIncomingInvoice. The path is empty when nothing was copied, so
    // a receipt that already lay in the folder is not deleted by a failed save.
    ~WrittenReceipt()
    {
        if (!m_path.isEmpty() && !m_kept)
            QFile::remove(m_path);
    }
    void set(const QString &path) { m_path = path; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

} // namespace

// Takes comma or point as the decimal sign: "19,5" is read as 19.5 and gives 1950 basis points. A
// number with both, such as "1.000,5", ends up with two points and is refused. With a null rateBp
// the text is only checked.
bool parseIncomingRate(const QString &text, int *rateBp)
{
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double rate = normalized.toDouble(&ok);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!ok || !(rate >= 0.0 && rate <= 100.0))
        return false;
    if (rateBp)
        *rateBp = int(hundredthsFromDecimal(rate));
    return true;
}

// 10000 cents at "19" give 1900. An unreadable rate gives 0 just like a real rate of 0, so a
// caller that must tell them apart has to ask parseIncomingRate, as storeIncomingInvoice does.
qint64 incomingVatCents(qint64 netCents, const QString &rateText)
{
    int rateBp = 0;
    if (!parseIncomingRate(rateText, &rateBp))
        return 0;
    return basisPointShare(netCents, rateBp);
}

// Two decimals with a point, so 1950 gives "19.50", which parseIncomingRate reads back to the same
// value.
QString incomingRateText(int rateBp)
{
    return QString::number(rateBp / 100.0, 'f', 2);
}

bool loadIncomingSuppliers(QSqlDatabase db, QList<IncomingSupplier> *suppliers, QString *error)
{
    // Emptied before the query, so after a failure the list is empty and holds no earlier
    // suppliers.
    suppliers->clear();
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT id, name FROM business_partners WHERE is_supplier=1 "
                                     "ORDER BY name COLLATE NOCASE, id"),
                      error) ||
        !execPrepared(query, error))
        return false;
    while (query.next())
        suppliers->append({query.value(0).toLongLong(), query.value(1).toString()});
    return true;
}

bool loadStoredIncomingInvoice(QSqlDatabase db, qint64 invoiceId, StoredIncomingInvoice *invoice)
{
    QSqlQuery query(db);
    bool ok =
        prepareQuery(query, QStringLiteral("SELECT supplier_id, supplier_name, invoice_number, invoice_date, "
                                           "due_date, net_cents, vat_rate_bp, file_path, notes FROM "
                                           "tl_incoming_invoices WHERE id=?"));
    if (ok) {
        query.addBindValue(invoiceId);
        ok = execPrepared(query) && query.next();
    }
    if (!ok)
        return false;
    // A NULL link stays apart from an id: the invoice then has only its typed supplier name.
    invoice->supplierId =
        query.value(0).isNull() ? std::nullopt : std::optional<qint64>(query.value(0).toLongLong());
    invoice->supplierName = query.value(1).toString();
    invoice->invoiceNumber = query.value(2).toString();
    invoice->invoiceDate = query.value(3).toString();
    invoice->dueDate = query.value(4).toString();
    invoice->netCents = query.value(5).toLongLong();
    invoice->vatRateBp = query.value(6).toInt();
    invoice->filePath = query.value(7).toString();
    invoice->notes = query.value(8).toString();
    return true;
}

// *data and *pdfBytes are written together at the very end, so on false the caller still holds
// what it had before.
bool readZugferdPdf(const QString &pdfPath, IncomingEInvoiceData *data, QByteArray *pdfBytes,
                    IncomingFailure *failure, QWidget *parent)
{
    const QString title = QStringLiteral("ZUGFeRD");
    if (QString refusal; !checkRegularFile(pdfPath, &refusal))
        return warn(failure, title, refusal);
    QFile file(pdfPath);
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kZugferdPdfLimit)
        return warn(failure, title, QStringLiteral("PDF ist nicht lesbar oder größer als 32 MB."));
    // One byte past the limit shows a file that grew since its size was taken.
    const QByteArray bytes = file.read(kZugferdPdfLimit + 1);
    // Taken before close(), which may reset the file's error.
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    // Holds the PDF copy and the extracted XML, and is deleted with both when the function
    // returns.
    QTemporaryDir folder;
    if (readFailed || !bytes.startsWith("%PDF-") || bytes.size() > kZugferdPdfLimit || !folder.isValid())
        return warn(failure, title, QStringLiteral("PDF konnte nicht vollständig eingelesen werden."));

    // The tool works on a copy of the bytes just read, not on the chosen file. Extracted data and
    // *pdfBytes thus come from the same content even if that file changes meanwhile.
    const QString pdfCopy = folder.filePath(QStringLiteral("eingang.pdf"));
    if (!writeWhole(pdfCopy, bytes))
        return warn(failure, title, QStringLiteral("PDF konnte nicht temporär gespeichert werden."));

    const QString xml = folder.filePath(QStringLiteral("eingang.xml"));
    QString error;
    IncomingEInvoiceData read;
    // The XML is parsed only if the extraction succeeded; both steps report through the same error
    // text.
    if (!runMustangCli({QStringLiteral("--action"), QStringLiteral("extract"), QStringLiteral("--source"),
                        pdfCopy, QStringLiteral("--out"), xml},
                       &error, nullptr, parent) ||
        !readIncomingEInvoice(xml, read, error, true))
        return warn(failure, QStringLiteral("ZUGFeRD übernehmen"), error);
    *data = read;
    *pdfBytes = bytes;
    return true;
}

// An id below 1 inserts a new invoice, any other updates that row. held must not be null and may
// be refilled here from an XML receipt. *savedId is written only after the commit.
bool storeIncomingInvoice(QSqlDatabase db, const IncomingInvoiceEntry &entry, HeldEInvoice *held,
                          qint64 *savedId, IncomingFailure *failure)
{
    // 1. Required fields.
    const QString supplierText = entry.supplierText.trimmed();
    const QString number = entry.invoiceNumber.trimmed();
    // The combo's prompt text counts as no supplier, so it cannot be saved as a name.
    if (supplierText.isEmpty() || supplierText == kChooseSupplierText || number.isEmpty())
        return warn(failure, QStringLiteral("Pflichtfelder"),
                    QStringLiteral("Bitte Lieferant und Rechnungsnummer eintragen."));

    // 2. and 3. Rate and amounts.
    int rateBp = 0;
    if (!parseIncomingRate(entry.rateText, &rateBp))
        return warn(failure, QStringLiteral("Umsatzsteuer"),
                    QStringLiteral("Bitte einen gültigen Steuersatz von 0 bis 100 eingeben."));
    const qint64 netCents = entry.netCents;
    // VAT and gross are derived here from net and rate and not taken from the entry: net 10000 at
    // 1900 basis points gives 1900 VAT and 11900 gross.
    const qint64 vatCents = basisPointShare(netCents, rateBp);
    const qint64 grossCents = netCents + vatCents;

    // 4. The gross may not fall below what was paid already.
    const bool existing = entry.id >= 1;
    if (existing) {
        qint64 paid = 0;
        if (!sumOfPayments(db, entry.id, &paid))
            return warn(failure, QStringLiteral("Zahlungen"),
                        QStringLiteral("Bereits erfasste Zahlungen konnten nicht geprüft werden."));
        // Equal is allowed: with 11900 paid, a gross of 11900 passes and 11899 is refused.
        if (grossCents < paid)
            return warn(
                failure, QStringLiteral("Zahlungen"),
                QStringLiteral("Der neue Bruttobetrag ist kleiner als die bereits erfassten Zahlungen."));
    }

    // 5. An XML receipt is read again unless it is the file just taken over.
    QString receiptPath = entry.receiptPath.trimmed();
    const bool xmlReceipt =
        QFileInfo(receiptPath).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
    // The held data counts only for the path it was read from; another path, or no bytes held,
    // means reading the XML now.
    if (xmlReceipt && (receiptPath != held->sourcePath || held->data.xmlBytes.isEmpty())) {
        QString error;
        if (!readIncomingEInvoice(receiptPath, held->data, error, false))
            return warn(failure, QStringLiteral("XRechnung"), error);
        // Set only after a successful read, so a repeated save with the same receipt finds its
        // data and does not read the file again.
        held->sourcePath = receiptPath;
    }

    // 6. An e-invoice receipt must still say what the fields say.
    const bool takenOverPdf =
        !receiptPath.isEmpty() && receiptPath == held->sourcePath && !held->pdfBytes.isEmpty();
    // A PDF counts as an e-invoice only if its bytes were taken over from this very path. Any
    // other PDF is a plain receipt and skips both the comparison and the duplicate check.
    const bool eInvoiceReceipt = xmlReceipt || takenOverPdf;
    if (eInvoiceReceipt) {
        const IncomingEInvoiceData &data = held->data;
        // Cents and basis points are compared exactly, so a VAT of 1901 in the XML against 1900
        // worked out from the fields refuses the save. The supplier is not part of this
        // comparison.
        if (number != data.invoiceNumber || entry.invoiceDate != data.issueDate ||
            netCents != data.netCents || vatCents != data.vatCents || rateBp != data.vatRateBp)
            return warn(
                failure, QStringLiteral("XRechnung"),
                QStringLiteral(
                    "Rechnungsnummer, Rechnungsdatum und Beträge müssen mit der XML-Datei übereinstimmen."));
    }

    // 7. The partner link.
    const QVariant supplierId =
        entry.supplierId > 0 ? QVariant(entry.supplierId) : QVariant(QMetaType::fromType<qlonglong>());

    // 8.
    TlTransaction transaction(db);
    // Up to here the database was only read. Each return from here on, up to the commit, has to
    // leave it unchanged.
    if (!transaction.isActive())
        return refuse(failure, true, QStringLiteral("Datenbank"), transaction.errorText());

    // 9. The same e-invoice twice for one supplier.
    if (eInvoiceReceipt) {
        QSqlQuery query(db);
        QString error;
        bool ok = prepareQuery(query,
                               QStringLiteral("SELECT 1 FROM tl_incoming_invoices WHERE id<>? AND "
                                              "invoice_number=? COLLATE NOCASE AND (supplier_id=? OR "
                                              "TRIM(supplier_name)=? COLLATE NOCASE) LIMIT 1"),
                               &error);
        if (ok) {
            // The invoice being edited must not count as its own duplicate; a new one passes -1 to
            // exclude nothing.
            query.addBindValue(existing ? entry.id : qint64(-1));
            query.addBindValue(held->data.invoiceNumber);
            // Without a partner link this binds NULL, which equals nothing in SQL, so the
            // supplier's name alone decides.
            query.addBindValue(supplierId);
            query.addBindValue(supplierText);
            ok = execPrepared(query, &error);
        }
        if (!ok)
            return warn(failure, QStringLiteral("Dublettenprüfung"), error);
        if (query.next())
            return warn(failure, QStringLiteral("Dublettenprüfung"),
                        QStringLiteral("Für diesen Lieferanten ist diese Rechnungsnummer bereits erfasst."));
    }

    // 10. The receipt file goes into the receipts folder under a new name.
    const QString receipts = receiptsFolder(db);
    WrittenReceipt written;
    if (!receiptPath.isEmpty()) {
        const QString suffix = QFileInfo(receiptPath).suffix().toLower();
        const QString wrongKind = QStringLiteral("Bitte PDF, Bilddatei oder XRechnung-XML auswählen.");
        // A receipt already in the folder keeps its file and name. Nothing is copied, so written
        // stays empty and a failed save does not touch the file.
        if (liesInReceiptsFolder(receiptPath, receipts)) {
            if (!isReceiptSuffix(suffix))
                return warn(failure, QStringLiteral("Beleg"), wrongKind);
        } else {
            if (!QFileInfo(receiptPath).isFile() || !QDir().mkpath(receipts))
                return warn(failure, QStringLiteral("Beleg"),
                            QStringLiteral("Belegdatei nicht gefunden oder Zielordner nicht beschreibbar."));
            if (!isReceiptSuffix(suffix))
                return warn(failure, QStringLiteral("Beleg"), wrongKind);
            // A random name keeps two receipts that are both called "rechnung.pdf" from
            // overwriting each other; the suffix is kept in lower case.
            const QString target = QDir(receipts).filePath(
                QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QLatin1Char('.') + suffix);
            // An e-invoice is stored as the bytes that were read and compared, whatever the file is now.
            bool copied;
            if (takenOverPdf)
                copied = writeWhole(target, held->pdfBytes);
            else if (eInvoiceReceipt)
                copied = writeWhole(target, held->data.xmlBytes);
            else
                copied = copyFileWhole(receiptPath, target);
            if (!copied) {
                // written does not know the target yet, so what a failed copy left behind is
                // removed here.
                QFile::remove(target);
                return warn(failure, QStringLiteral("Beleg"),
                            QStringLiteral("Beleg konnte nicht kopiert werden."));
            }
            written.set(target);
            // The steps below must store the copy's path, not that of the chosen file.
            receiptPath = target;
        }
    }

    // 11.
    QString storedReceipt;
    // The relative form is stored only if resolveReceiptPath returns a path for it; otherwise the
    // full path is stored. Without a receipt the value stays null and is saved as an empty text.
    if (!receiptPath.isEmpty()) {
        const QString relative = QStringLiteral("Eingangsbelege/") + QFileInfo(receiptPath).fileName();
        storedReceipt = resolveReceiptPath(db, relative).isEmpty() ? receiptPath : relative;
    }

    // 12. and 13.
    QSqlQuery query(db);
    // Both statements name the same eleven columns in the same order, so one loop binds the values
    // for either. The UPDATE takes the id as a twelfth for its condition; a column added to one
    // must be added to the other and to the list below.
    const QString statement =
        existing
            ? QStringLiteral("UPDATE tl_incoming_invoices SET supplier_id=?, supplier_name=?, "
                             "invoice_number=?, invoice_date=?, due_date=?, net_cents=?, vat_rate_bp=?, "
                             "vat_cents=?, gross_cents=?, file_path=?, notes=?, "
                             "updated_at=CURRENT_TIMESTAMP WHERE id=?")
            : QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_id, supplier_name, invoice_number, "
                             "invoice_date, due_date, net_cents, vat_rate_bp, vat_cents, gross_cents, "
                             "file_path, notes) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    QString error;
    bool ok = prepareQuery(query, statement, &error);
    if (ok) {
        for (const QVariant &value :
             {supplierId, text(supplierText), text(number), text(entry.invoiceDate.toString(Qt::ISODate)),
              text(entry.dueDate.toString(Qt::ISODate)), QVariant(netCents), QVariant(rateBp),
              QVariant(vatCents), QVariant(grossCents), text(storedReceipt), text(entry.notes.trimmed())})
            query.addBindValue(value);
        if (existing)
            query.addBindValue(entry.id);
        ok = execPrepared(query, &error);
    }
    // An UPDATE that matches no row is no SQL error. Without this check an invoice deleted in the
    // meantime would be reported as saved.
    if (ok && existing && query.numRowsAffected() != 1) {
        ok = false;
        error = QStringLiteral("Datensatz nicht gefunden.");
    }
    const qint64 id = existing ? entry.id : query.lastInsertId().toLongLong();
    // A raised gross leaves an earlier "paid" standing unless it is derived again here.
    if (ok && existing)
        ok = updateIncomingPaidFlag(db, id, &error);
    // The commit comes last, so a failed row or paid flag never reaches it. A new invoice has no
    // payments yet and goes straight here.
    if (ok)
        ok = transaction.commit(&error);
    if (!ok) {
        // The connection's last error is read before the rollback, which runs on the same
        // connection and could replace it.
        if (error.trimmed().isEmpty())
            error = db.lastError().text();
        transaction.rollback();
        return refuse(failure, true, QStringLiteral("Speichern fehlgeschlagen"), error);
    }
    // Only after the commit: kept earlier, a failed save would leave a copied file that no row
    // refers to.
    written.keep();
    if (savedId)
        *savedId = id;
    return true;
}
