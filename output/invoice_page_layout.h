#pragma once

// The fixed page model of the invoice PDF: head, recipient and info column of page 1, the
// continuation head, the positions table, the totals, free text blocks and the footer.
// All positions are device pixels of a 120 dpi writer, measured from the paint area's corner.

#include "masterdata/bank_accounts.h"
#include "sales/invoice_records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QPainter;
class QPdfWriter;
class QWidget;

struct InvoicePageState
{
    QPdfWriter *writer = nullptr;
    QPainter *painter = nullptr;
    int pageCount = 0;
    int y = 0;
    int inset = 0;      // left edge of all content
    int rightWidth = 0; // pageWidth - inset
    int pageWidth = 0;
    int pageHeight = 0;
    int bottom = 0; // lowest y a row, total or text line may reach
    InvoiceHeader header;
    bool smallBusiness = false;
    QString companyName;
    QString phone;
    QString email;
    QString intro;
    SellerBankDetails bank;
    bool introRunning = false; // a page break inside the intro: no table head on the new page
};

// The fixed geometry is sized for the metrics of the Windows interface font; Arial (Liberation Sans
// on Linux) has the same widths, while the Linux default family is too wide for the price columns.
inline constexpr const char *kInvoiceFontFamily = "Arial";

// Where y stands after the continuation head of pages 2 and later.
constexpr int kInvoiceContinuationTop = 12 + 36 + 12 + 30 + 12;

void setInvoiceFont(QPainter *painter, qreal pointSize, bool bold);
void startInvoicePage(InvoicePageState &state);
void drawInvoicePaymentFooter(InvoicePageState &state);
// Footer of the current page, then the next page with its continuation head.
void breakInvoicePage(InvoicePageState &state);
void drawInvoiceTextBlock(InvoicePageState &state, const QString &text);
void drawInvoiceInfoLine(InvoicePageState &state, int &cursor, const QString &label, const QString &value);

// One piece of a table row on one page.
struct InvoiceRowChunk
{
    bool breakBefore = false; // a page break comes first
    bool first = false;       // the row's first piece (quantity and prices)
    int firstLine = 0;
    int lineCount = 0;
    int y = 0;
    int height = 0;
};

// Splits a row of lineCount text lines (at least one) over pages. y is the row's start, bottom the
// page's lowest y, step the line step, fontHeight the row font's height, freshTop the y after a
// page break. A piece that cannot fit even on a fresh page is drawn there anyway, so nothing loops.
QList<InvoiceRowChunk> chunkInvoiceRow(int lineCount, int y, int bottom, int step, int fontHeight,
                                       int freshTop = kInvoiceContinuationTop);

// The row text of a line: description, article number and discount, with "\n" line breaks.
QString invoiceRowText(const InvoiceLine &line);

// Running sums of the drawn rows.
struct InvoiceTotals
{
    qint64 net = 0;
    qint64 vat = 0;
    qint64 discount = 0;
    QMap<int, std::pair<qint64, qint64>> perRate; // rate bp -> (net, VAT)
};

// Adds one line to the sums; returns its net and sets undiscounted to the net before discount.
qint64 addInvoiceLineAmounts(InvoiceTotals &totals, const InvoiceLine &line, qint64 *undiscounted);

// Draws one table row (position number n) with its page breaks.
void drawInvoiceRow(InvoicePageState &state, const InvoiceLine &line, int position, qint64 net,
                    qint64 undiscounted);
void drawInvoiceTotals(InvoicePageState &state, const InvoiceTotals &totals);

// Company profile values on the owner page's connection; "" when missing or unreadable.
QString readProfileValue(const QString &connectionName, const QString &key);
QString readFirstProfileValue(const QString &connectionName, const QStringList &keys);
