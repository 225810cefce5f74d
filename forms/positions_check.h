#pragma once

// The all-positions check: a multi-page list of every line of an invoice, laid out in the table
// area of the template's "positions" element, to see whether a long invoice survives that area.

#include "forms/form_invoice_data.h"
#include "sales/invoice_records.h"

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The table area of the list (mm, font in pt) and what follows from it.
struct CheckTableArea
{
    double left = 20;
    double top = 65;
    double width = 170;
    double fontPt = 9.5;
    double lineHeight = 4.8;
    double descriptionWidth = 96.9;
    int charsPerLine = 51;

    double quantityX() const { return left + descriptionWidth; }
    double unitPriceX() const { return left + width * 0.72; }
    double amountX() const { return left + width * 0.86; }
};

// From the first "positions" item of the template, clamped; the defaults without one.
CheckTableArea checkTableArea(const QJsonObject &form);

// One invoice line made ready for the list.
struct CheckRow
{
    QStringList lines; // the wrapped description, at least one line
    QString quantityText;
    QString unitPriceText;
    QString amountText;
    QString discountText; // empty without a discount
    double height = 9;
};

// The description wrapped by the area's character budget (line feeds in either form split it).
QStringList wrapCheckDescription(const QString &description, int charsPerLine);
CheckRow checkRowFor(const InvoiceLine &line, const CheckTableArea &area);

// The part of one row placed on one page.
struct CheckSection
{
    int rowIndex = 0;
    int firstLine = 0;
    int lineCount = 0;
    bool withDiscount = false;
    double height = 0;
};
using CheckPage = QList<CheckSection>;

// More pages than this and the list is refused before any file is opened.
inline constexpr int kCheckMaxPages = 1000;

// Places the rows on pages, splitting rows that do not fit the rest of a page; a trailing page
// without sections carries the summary when summarySpace (mm) does not fit below the last row.
bool paginateCheckRows(const QList<CheckRow> &rows, const CheckTableArea &area, double summarySpace,
                       QList<CheckPage> *pages, QString *error);

// Writes the check list PDF; nothing in the database changes.
bool renderAllPositionsCheck(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form,
                             const QString &path, QString *error);
