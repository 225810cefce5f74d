/*
 * Builds the input for form check tests and reads back the PDFs they produce. line() and invoice()
 * make invoice data in memory, while item() and form() make the JSON of a template that
 * storeTemplate() writes to disk. Page then refers to such a template by name and to an invoice by
 * its row id. outPath() and pdfPageTexts() cover the other end, from a fresh target path to the
 * text of each page.
 */
#pragma once

// Invoices, templates and PDF text for the tests of the form check renderers.

#include "core/prompt.h"
#include "forms/form_invoice_data.h"
#include "forms/form_preview_actions.h"
#include "forms/ui/form_preview_page.h"
#include "masterdata/tax_periods.h"
#include "masterdata/tax_status.h"
#include "output/template_elements.h"
#include "output/template_store.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTableWidget>

namespace FormCheckFixture {

// Rates and discounts are basis points and prices are cents: quantity 2 at 10000 with the defaults
// is 200.00 net plus 19 % tax, 238.00 in all.
inline InvoiceLine line(const QString &description, double quantity, qint64 priceCents, int taxBp = 1900,
                        int discountBp = 0, const QString &unit = QStringLiteral("Stk"))
{
    InvoiceLine result;
    result.description = description;
    result.unit = unit;
    result.quantity = quantity;
    result.unit_price_cents = priceCents;
    result.tax_bp = taxBp;
    result.discount_bp = discountBp;
    return result;
}

// A draft dated 2 January 2026; an issued one without a snapshot counts as regular.
inline FormInvoiceData invoice(const QList<InvoiceLine> &lines,
                               const QString &status = QStringLiteral("Entwurf"))
{
    FormInvoiceData data;
    data.number = QStringLiteral("ENTW-000042");
    data.status = status;
    data.invoiceDate = QStringLiteral("2026-01-02");
    data.dueDate = QStringLiteral("2026-01-16");
    data.customerName = QStringLiteral("Bäckerei Hoffmann GmbH");
    data.customerStreet = QStringLiteral("Hauptstraße 12");
    data.customerZip = QStringLiteral("79098");
    data.customerCity = QStringLiteral("Freiburg");
    // Of the seller just the name is set; address and bank details keep their defaults.
    data.sellerName = QStringLiteral("Tischlerei Kranz");
    data.lines = lines;
    return data;
}

// A description of that many lines, each a single letter.
inline QString manyLines(int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("x");
    // Breaks stand between the letters only, so 3 gives three lines with two breaks, and 0 gives
    // an empty text.
    return parts.join(QLatin1Char('\n'));
}

inline QJsonObject item(const QString &role, const QJsonObject &values = {})
{
    QJsonObject result = values;
    // Inserted last, so the role argument wins over a "role" already present in values.
    result.insert(QStringLiteral("role"), role);
    return result;
}

inline QJsonObject form(const QList<QJsonObject> &items)
{
    QJsonArray array;
    for (const QJsonObject &entry : items)
        array.append(entry);
    return QJsonObject{{QStringLiteral("format"), QString::fromLatin1(kTemplateFormatMarker)},
                       {QStringLiteral("page"), QString::fromLatin1(kTemplatePageA4)},
                       {QStringLiteral("items"), array}};
}

// Writes the template into the templates folder under that name.
inline void storeTemplate(const QString &name, const QJsonObject &root)
{
    // Opening with WriteOnly empties an existing file, so storing under the same name replaces the
    // template.
    QFile file(storedFilePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0)
        qFatal("cannot write template %s", qPrintable(name));
}

inline bool makeSmallBusiness(QSqlDatabase db)
{
    QString error;
    // The period starts in 2025 and has no end date, so the 2026 date used by invoice() falls
    // inside it. No period is added when the table cannot be created, and the caller learns of
    // either failure only through the return value.
    return createTaxPeriodTable(db, &error) &&
           addTaxPeriod(db, TaxPeriod{QDate(2025, 1, 1), QDate(), QStringLiteral("small")}, &error);
}

inline QString outPath(const QString &name)
{
    const QString path = QDir(TlTest::environmentRoot()).filePath(name);
    // Removes what an earlier run left, so a file found there later was written by the current
    // test.
    QFile::remove(path);
    return path;
}

// The text of every page, white space folded, so that wrapped lines compare as one text.
inline QStringList pdfPageTexts(const QString &path)
{
    QStringList pages;
    QPdfDocument document;
    // A file that cannot be loaded gives an empty list, whereas a blank page gives an empty string
    // in the list; comparing the number of pages tells the two apart.
    if (document.load(path) != QPdfDocument::Error::None)
        return pages;
    for (int page = 0; page < document.pageCount(); ++page)
        pages << document.getAllText(page).text().simplified();
    return pages;
}

// A page of the form preview with one invoice row marked (0: none) and a template chosen.
struct Page
{
    QWidget dialog;
    QTableWidget table;
    QComboBox templates;
    // Holds pointers to the three widgets above, so it must not be used after this Page is gone.
    FormPreviewPage context;

    Page(QSqlDatabase db, qint64 invoiceId, const QString &templateName)
    {
        table.setColumnCount(2);
        if (invoiceId > 0) {
            table.setRowCount(1);
            table.setItem(0, 0, new QTableWidgetItem(QString::number(invoiceId)));
            table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("ENTW")));
            // Marks the second column although the id stands in the first, so code under test has
            // to go by the row and not by the current cell.
            table.setCurrentCell(0, 1);
        }
        if (!templateName.isEmpty())
            templates.addItem(templateName);
        context = FormPreviewPage{&dialog, &table, &templates, db};
    }
};

} // namespace FormCheckFixture
