#pragma once

// What the form check tests share: a database with invoices and tax periods, a plain invoice
// record, a template written into the templates folder, and a form preview page to act on.

#include "core/prompt.h"
#include "forms/form_invoice_data.h"
#include "forms/ui/form_preview_page.h"
#include "masterdata/tax_periods.h"
#include "output/template_store.h"
#include "tests/sales/invoice_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>

#include <memory>

namespace ReleaseCheckFixture {

// Small business from 2030 on, so drafts dated 2026 are regular and drafts dated 2030 small.
inline QSqlDatabase database(const QString &name)
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(name);
    QString error;
    if (!createTaxPeriodTable(db, &error) || !ensureSmallBusinessSnapshotSchema(db, &error))
        qFatal("tax tables failed: %s", qPrintable(error));
    InvoiceFixture::mustExec(
        db, QStringLiteral(
                "INSERT INTO tl_company_tax_periods_v11(valid_from,tax_kind) VALUES('2030-01-01','small')"));
    return db;
}

// A regular draft that passes every invoice check.
inline FormInvoiceData invoice()
{
    FormInvoiceData data;
    data.number = QStringLiteral("ENTW-000001");
    data.status = QStringLiteral("Entwurf");
    data.invoiceDate = QStringLiteral("2026-03-01");
    data.dueDate = QStringLiteral("2026-03-15");
    data.customerName = QStringLiteral("Bäckerei Hoffmann GmbH");
    data.customerStreet = QStringLiteral("Marktplatz 3");
    data.customerZip = QStringLiteral("48143");
    data.customerCity = QStringLiteral("Münster");
    data.sellerName = QStringLiteral("Tischlerei Brandt");
    data.sellerStreet = QStringLiteral("Hafenweg 7");
    data.sellerZip = QStringLiteral("48155");
    data.sellerCity = QStringLiteral("Münster");
    data.sellerIban = QStringLiteral("DE02120300000000202051");
    InvoiceLine line;
    line.description = QStringLiteral("Montage");
    line.quantity = 2;
    line.unit_price_cents = 10000;
    line.tax_bp = 1900;
    data.lines.append(line);
    return data;
}

inline QJsonObject element(const QString &role, double x, double y, double w, double h)
{
    return QJsonObject{{QStringLiteral("role"), role},
                       {QStringLiteral("x_mm"), x},
                       {QStringLiteral("y_mm"), y},
                       {QStringLiteral("width_mm"), w},
                       {QStringLiteral("height_mm"), h}};
}

inline QJsonObject form(const QJsonArray &items)
{
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("TolvanisFormular")},
                       {QStringLiteral("page"), QStringLiteral("A4")},
                       {QStringLiteral("items"), items}};
}

// Five elements that pass every template check.
inline QJsonArray standardItems()
{
    return QJsonArray{element(QStringLiteral("company_name"), 20, 15, 100, 10),
                      element(QStringLiteral("recipient"), 20, 50, 85, 40),
                      element(QStringLiteral("invoice_number"), 120, 50, 70, 10),
                      element(QStringLiteral("positions"), 10, 100, 190, 80),
                      element(QStringLiteral("sum_gross"), 120, 200, 70, 10)};
}

// Writes a template into the templates folder and returns its path.
inline QString storeTemplate(const QString &name, const QJsonObject &root)
{
    const QString path = storedFilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QJsonDocument(root).toJson());
    return path;
}

// A form preview page: an invoice table with the row id in its first column, a template choice.
struct Page
{
    std::unique_ptr<QWidget> dialog = std::make_unique<QWidget>();
    QTableWidget *invoices = new QTableWidget(0, 2, dialog.get());
    QComboBox *templateChoice = new QComboBox(dialog.get());
    FormPreviewPage context;

    explicit Page(QSqlDatabase db)
    {
        templateChoice->setEditable(true);
        context = FormPreviewPage{dialog.get(), invoices, templateChoice, db};
    }
    void mark(qint64 invoiceId)
    {
        invoices->setRowCount(1);
        invoices->setItem(0, 0, new QTableWidgetItem(QString::number(invoiceId)));
        invoices->setCurrentCell(0, 0);
    }
    void choose(const QString &templateName) { templateChoice->setEditText(templateName); }
};

// An issued invoice with one line at the rate given, optionally with a small-business snapshot.
inline qint64 issuedInvoice(QSqlDatabase db, const QString &number, int taxBp,
                            const QString &snapshotNotice = {})
{
    const qint64 id = InvoiceFixture::addDraft(db, QStringLiteral("D-") + number);
    InvoiceFixture::mustExec(
        db,
        QStringLiteral("UPDATE tl_invoices SET customer_street='Marktplatz 3',customer_zip='48143',"
                       "customer_city='Münster',seller_name='Tischlerei Brandt',"
                       "seller_iban='DE02120300000000202051' WHERE id=?"),
        {id});
    InvoiceFixture::addLine(db, id, 1, 10000, 2, taxBp);
    if (!snapshotNotice.isNull())
        InvoiceFixture::mustExec(
            db,
            QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,"
                           "amount_cents) VALUES(?,'small',?,20000)"),
            {id, snapshotNotice});
    InvoiceFixture::issue(db, id, number);
    return id;
}

} // namespace ReleaseCheckFixture
