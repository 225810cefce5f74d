#pragma once

// Recording and changing one incoming invoice without widgets: the rate and amount arithmetic of
// the editor, the supplier list, taking a ZUGFeRD PDF apart and the save with its receipt file.
// The editor dialog, tlprobe and the tests all go through these.

#include "einvoice/incoming_reader.h"
#include "incoming/incoming_store.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <optional>

class QWidget;

// The first entry of the supplier box; as supplier text it counts as none.
inline const QString kChooseSupplierText = QStringLiteral("Lieferant auswählen oder Namen eingeben");

// A rate as typed: blanks trimmed, a comma read as the decimal point. False unless it is a number
// from 0 to 100; then rateBp holds it in basis points, rounded half away from zero.
bool parseIncomingRate(const QString &text, int *rateBp);

// The VAT of a net at a typed rate; 0 for a rate that is no number from 0 to 100.
qint64 incomingVatCents(qint64 netCents, const QString &rateText);

// A rate in basis points as the rate box shows it: "19.00", "7.50".
QString incomingRateText(int rateBp);

struct IncomingSupplier
{
    qint64 id = 0;
    QString name;
};

// Partners with the supplier role, by name without regard to case; false with the driver's text.
bool loadIncomingSuppliers(QSqlDatabase db, QList<IncomingSupplier> *suppliers, QString *error = nullptr);

// One stored invoice as the editor loads it; texts as stored.
struct StoredIncomingInvoice
{
    std::optional<qint64> supplierId; // empty when no partner is linked
    QString supplierName;
    QString invoiceNumber;
    QString invoiceDate;
    QString dueDate;
    qint64 netCents = 0;
    int vatRateBp = 0;
    QString filePath;
    QString notes;
};

// False when the row cannot be read or is gone.
bool loadStoredIncomingInvoice(QSqlDatabase db, qint64 invoiceId, StoredIncomingInvoice *invoice);

// The e-invoice last taken over or read at saving, and where it came from.
struct HeldEInvoice
{
    IncomingEInvoiceData data;
    QString sourcePath;  // the XML file or the ZUGFeRD PDF
    QByteArray pdfBytes; // the PDF as read at a ZUGFeRD take-over; empty after an XML one
};

// Reads a ZUGFeRD PDF (at most 32 MiB), has the Mustang tool extract its XML in a temporary folder
// and reads that as ZUGFeRD. The busy sign of the run sits over parent.
bool readZugferdPdf(const QString &pdfPath, IncomingEInvoiceData *data, QByteArray *pdfBytes,
                    IncomingFailure *failure, QWidget *parent = nullptr);

// What the editor holds at saving.
struct IncomingInvoiceEntry
{
    qint64 id = -1;        // below 1: a new invoice
    QString supplierText;  // the supplier box's current text
    qint64 supplierId = 0; // the chosen partner when its entry's text is the supplier text, else 0
    QString invoiceNumber;
    QDate invoiceDate;
    QDate dueDate;
    qint64 netCents = 0;
    QString rateText;
    QString receiptPath; // absolute path, empty without receipt
    QString notes;
};

// Checks the entry, re-reads and compares an XML receipt, refuses duplicates of an e-invoice,
// copies the receipt into the receipts folder and writes the row, all in one transaction. On
// success savedId holds the invoice's id; on failure nothing is written and no copied file stays.
// held is the editor's take-over state; an XML receipt read at saving replaces it.
bool storeIncomingInvoice(QSqlDatabase db, const IncomingInvoiceEntry &entry, HeldEInvoice *held,
                          qint64 *savedId, IncomingFailure *failure);
