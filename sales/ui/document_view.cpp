/*
 * Shows a stored invoice or draft in a dialog whose table cannot be edited. showInvoiceDocument
 * takes the selected id from the page, loads the head and then the lines, and shows no view if
 * either load fails. Each description sits twice in its table item: the display role has unified
 * line breaks, the user role has the text as loaded, and both the row heights and the full text
 * dialog work from the latter. The view closes with a result code, and the draft editor starts
 * only after that.
 */
#include "sales/ui/document_view.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "sales/invoice_document.h"
#include "sales/invoice_states.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Position of "Beschreibung" in the header labels and in the item list of showInvoiceDocument. All
// three must move together, since stretching, row heights and the double click go by this index.
constexpr int kDescriptionColumn = 2;

// A basis point is a hundredth of a percent, so 1900 becomes 19 with two decimals, written with
// the decimal sign of the given locale.
QString percentText(const QLocale &locale, int basisPoints)
{
    return locale.toString(double(basisPoints) / 100.0, 'f', 2) + QStringLiteral(" %");
}

} // namespace

void showFullItemText(QTableWidget *table, int row)
{
    // A null table or a row without a description item ends here without a dialog, so callers need
    // not check the row first.
    const QTableWidgetItem *item = table ? table->item(row, kDescriptionColumn) : nullptr;
    if (!item)
        return;
    QDialog dialog(table);
    dialog.setObjectName(QStringLiteral("tl_full_item_text"));
    dialog.setWindowTitle(QStringLiteral("Vollständiger Artikeltext"));
    TlWindowSize::resizeWithin(&dialog, 760, 500);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setPlainText(item->data(Qt::UserRole).toString());
    layout->addWidget(text);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    TlPrompt::execDialog(&dialog);
}

void showInvoiceDocument(InvoiceManagerWidget *page)
{
    // An id of zero or below means that nothing is marked on the page.
    const qint64 id = selectedInvoiceId(page);
    if (id <= 0) {
        TlPrompt::information(page, QStringLiteral("Rechnung"),
                              QStringLiteral("Bitte einen Entwurf markieren."));
        return;
    }
    QSqlDatabase db = widgetDatabase(page);
    QString error;
    InvoiceDocumentHead head;
    if (!loadInvoiceDocumentHead(db, id, &head, &error)) {
        TlPrompt::warning(page, QStringLiteral("Rechnung"), error);
        return;
    }
    QDialog dialog(page);
    dialog.setObjectName(QStringLiteral("tl_invoice_document"));
    TlWindowSize::resizeWithin(&dialog, 1060, 660);
    dialog.setWindowTitle(QStringLiteral("Beleg: ") + (head.number.isEmpty() ? head.draftCode : head.number));
    auto *layout = new QVBoxLayout(&dialog);

    auto *header = new QLabel(&dialog);
    header->setObjectName(QLatin1String(DocumentViewNames::Header));
    // The bold tags and line breaks need rich text. The nine values go in through one arg() call,
    // so a customer name that contains something like %3 is not taken for a placeholder.
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    // Every value is escaped, the dates too: they are stored text like any other.
    header->setText(
        QStringLiteral("<b>%1</b> | Status: %2 | Datum: %3 | Faellig: %4<br><b>Kunde:</b> %5, %6, %7 "
                       "%8<br><b>Zahlungsbedingungen:</b> %9")
            .arg(head.draftCode.toHtmlEscaped(), head.status.toHtmlEscaped(),
                 head.invoiceDate.toHtmlEscaped(), head.dueDate.toHtmlEscaped(),
                 head.customerName.toHtmlEscaped(), head.customerStreet.toHtmlEscaped(),
                 head.customerZip.toHtmlEscaped(), head.customerCity.toHtmlEscaped(),
                 head.paymentTerms.toHtmlEscaped()));
    layout->addWidget(header);

    QList<InvoiceDocumentLine> lines;
    if (!loadInvoiceDocumentLines(db, id, &lines, &error)) {
        TlPrompt::warning(page, QStringLiteral("Positionen laden"), error);
        return;
    }

    auto *table = new QTableWidget(0, 8, &dialog);
    table->setObjectName(QLatin1String(DocumentViewNames::Lines));
    table->setHorizontalHeaderLabels({QStringLiteral("Pos."), QStringLiteral("Artikel"),
                                      QStringLiteral("Beschreibung"), QStringLiteral("Einheit"),
                                      QStringLiteral("Menge"), QStringLiteral("VK netto"),
                                      QStringLiteral("Rabatt"), QStringLiteral("USt")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideRight);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With fixed sections the user cannot drag rows, and their heights come only from
    // rowHeightForText. The description column takes the spare width, so resizing the window
    // changes how its text wraps.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(kDescriptionColumn, QHeaderView::Stretch);
    layout->addWidget(table, 1);

    const QLocale &locale = page->moneyLocale();
    // The gross sum adds net and VAT line by line, and the VAT shown is the difference of the two
    // sums. Lines of 1000 and 500 cents with 190 and 95 VAT give 1500 net, 1785 gross and 285 VAT,
    // so the three figures always add up.
    qint64 netSum = 0;
    qint64 grossSum = 0;
    for (const InvoiceDocumentLine &line : lines) {
        const int row = table->rowCount();
        table->insertRow(row);
        auto *descriptionItem = new QTableWidgetItem(normalizeLineBreaks(line.description));
        descriptionItem->setData(Qt::UserRole, line.description);
        descriptionItem->setToolTip(QString());
        // The list index is the table column, so the order must follow the header labels. The
        // table takes ownership of each item in setItem.
        const QList<QTableWidgetItem *> items = {new QTableWidgetItem(QString::number(line.position)),
                                                 new QTableWidgetItem(line.sku),
                                                 descriptionItem,
                                                 new QTableWidgetItem(line.unit),
                                                 new QTableWidgetItem(locale.toString(line.quantity, 'f', 3)),
                                                 new QTableWidgetItem(formatCentsDe(line.unit_price_cents)),
                                                 new QTableWidgetItem(percentText(locale, line.discount_bp)),
                                                 new QTableWidgetItem(percentText(locale, line.tax_bp))};
        for (int column = 0; column < items.size(); ++column) {
            items.at(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            table->setItem(row, column, items.at(column));
        }
        const qint64 net = line.netCents();
        netSum += net;
        grossSum += net + line.vatCents();
        // A first estimate from the column width before the dialog is laid out. The zero timer
        // further down measures again with the final width.
        table->setRowHeight(row, rowHeightForText(table, kDescriptionColumn, line.description));
    }

    auto *totals = new QLabel(&dialog);
    totals->setObjectName(QLatin1String(DocumentViewNames::Totals));
    totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->setText(
        QStringLiteral("Netto: %1     Umsatzsteuer: %2     Brutto: %3")
            .arg(formatCentsDe(netSum), formatCentsDe(grossSum - netSum), formatCentsDe(grossSum)));
    layout->addWidget(totals);
    auto *state = new QLabel(&dialog);
    state->setObjectName(QLatin1String(DocumentViewNames::State));
    state->setWordWrap(true);
    state->setText(
        head.status == InvoiceState::Issued
            ? QStringLiteral("Diese Rechnung wurde ausgestellt und ist gesperrt. PDF-Ausgabe im "
                             "Hauptfenster moeglich.")
            : QStringLiteral("Noch nicht ausgestellt. Die endgueltige Rechnungsnummer wird erst nach "
                             "deiner Bestaetigung vergeben."));
    layout->addWidget(state);

    auto *buttons = new QHBoxLayout;
    // Only a draft without a number gets the edit button; a number made of blanks counts as none.
    // The button closes the view with kEditDraftResult, which differs from the 0 and 1 that
    // QDialog uses for reject and accept.
    if (head.status == InvoiceState::Draft && head.number.trimmed().isEmpty()) {
        auto *edit = new QPushButton(QStringLiteral("Entwurf bearbeiten ..."), &dialog);
        edit->setAutoDefault(false);
        QObject::connect(edit, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kEditDraftResult); });
        buttons->addWidget(edit);
    }
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("Schliessen"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // A new width changes the wrapping, so all rows are measured again. Other columns are ignored.
    // The refit also scrolls the table back to the top.
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, [table](int column) {
        if (column == kDescriptionColumn)
            fitDescriptionRowHeights(table, kDescriptionColumn);
    });
    QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [table](int row, int column) {
        if (column == kDescriptionColumn)
            showFullItemText(table, row);
    });
    // Zero timers fire once the event loop runs, when the stretched column can have its real
    // width. The table is their context, so they lapse if it is destroyed first.
    QTimer::singleShot(0, table, [table] { table->scrollToTop(); });
    QTimer::singleShot(0, table, [table] { fitDescriptionRowHeights(table, kDescriptionColumn); });

    // The editor opens after the view has ended and asks the page for the selected id again, so it
    // relies on the selection being unchanged.
    if (TlPrompt::execDialog(&dialog) == kEditDraftResult)
        editInvoiceDraft(page, false);
}
