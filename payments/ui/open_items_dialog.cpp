/*
 * Lists the open invoices, drafts a plain-text reminder for the current row and passes PDF work on
 * to the reminder and stored-PDF helpers. A load computes the items for today's date and keeps
 * each invoice's id in the user data of the first column; preview, lookup and PDF writing then
 * start from the current row. The constructor leaves the table empty, so loadOpenItems has to run
 * before the dialog is shown, as showOpenItemsDialog does. Only the connection's name is stored,
 * and the database is fetched by that name for each operation.
 */
#include "payments/ui/open_items_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "output/stored_pdf.h"
#include "output/ui/pdf_actions.h"
#include "output/ui/pdf_print_dialog.h"
#include "payments/open_items.h"
#include "payments/reminder_pdf.h"
#include "payments/ui/selected_row.h"
#include "sales/invoice_states.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Offene Posten");

// Text that is no valid ISO date gives an empty cell instead of a wrong one: "2024-03-05" becomes
// "05.03.2024", while "" and "2024-13-01" both become "".
QString germanDateOrEmpty(const QString &iso)
{
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The item has no owner yet; the caller must put it into a table, which then deletes it.
QTableWidgetItem *moneyItem(qint64 cents)
{
    auto *item = new QTableWidgetItem(formatCentsDe(cents));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A cell that was never given an item yields null from item(), which reads here as empty text.
QString cellText(QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

OpenItemsDialog::OpenItemsDialog(const QString &connectionName, QWidget *parent)
    : QDialog(parent), m_connectionName(connectionName)
{
    setWindowTitle(QStringLiteral("Offene Posten und Zahlungserinnerung (Vorschau)"));
    TlWindowSize::resizeWithin(this, 1080, 620);
    auto *layout = new QVBoxLayout(this);
    auto *note =
        new QLabel(QStringLiteral("Nur ausgestellte Rechnungen. Zahlungserinnerungen werden hier nur als "
                                  "Textvorschau erzeugt; es erfolgt kein Versand und keine Buchung."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_table = new QTableWidget(0, 7, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Rechnung"), QStringLiteral("Kunde"),
                                        QStringLiteral("Rechnungsdatum"), QStringLiteral("Fällig"),
                                        QStringLiteral("Brutto"), QStringLiteral("Offen"),
                                        QStringLiteral("Status")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The customer column takes whatever width the other columns leave.
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Stretch 2 here against 1 for the preview gives the table about two thirds of the spare
    // height.
    layout->addWidget(m_table, 2);

    m_preview = new QTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setPlaceholderText(
        QStringLiteral("Markiere eine Rechnung, um eine Vorschau der Zahlungserinnerung zu sehen."));
    layout->addWidget(m_preview, 1);

    auto *buttons = new QHBoxLayout;
    // Each call appends to the row, so the order of the calls below is the order on screen. The
    // stretch added before the last call pushes "Schließen" to the right edge.
    auto button = [&](const QString &text, auto action) {
        auto *push = new QPushButton(text, this);
        buttons->addWidget(push);
        connect(push, &QPushButton::clicked, this, action);
        return push;
    };
    button(QStringLiteral("Aktualisieren"), [this] { loadOpenItems(); });
    button(QStringLiteral("Erinnerungstext kopieren"), [this] { copyPreview(); });
    button(QStringLiteral("Zahlungserinnerung als PDF ..."), [this] { createReminderPdf(); });
    button(QStringLiteral("Gespeicherte PDF drucken"), [this] { reprintStoredPdf(this, remindersFolder()); });
    button(QStringLiteral("PDF öffnen"), [this] { openStoredReminderPdf(); });
    button(QStringLiteral("PDF-Ordner öffnen"), [this] { openFolder(this, remindersFolder()); });
    buttons->addStretch(1);
    button(QStringLiteral("Schließen"), [this] { accept(); });
    layout->addLayout(buttons);

    // The signal carries no row, so reminderPreviewText looks up the table's current row itself.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { reminderPreviewText(); });
}

qint64 OpenItemsDialog::markedInvoiceId() const
{
    return selectedRowId(m_table);
}

void OpenItemsDialog::loadOpenItems()
{
    // Table and preview are emptied before the query, so a failed load leaves nothing outdated on
    // screen that could still be marked or copied.
    m_table->setRowCount(0);
    m_preview->clear();
    QList<OpenItem> items;
    QString error;
    // The false keeps database() from opening a closed connection on its own.
    if (!computeOpenItems(QSqlDatabase::database(m_connectionName, false), QDate::currentDate(), items,
                          &error)) {
        TlPrompt::warning(this, kTitle, error);
        return;
    }
    // The rows must exist before the loop, because setItem has no effect on a row outside the
    // table's count.
    m_table->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        const OpenItem &item = items.at(row);
        auto *number = new QTableWidgetItem(item.number);
        // The id travels with the number cell, so a row leads back to its invoice without parsing
        // the displayed number.
        number->setData(Qt::UserRole, item.invoiceId);
        m_table->setItem(row, 0, number);
        // The column positions are a contract with reminderPreviewText, which quotes columns 0, 2,
        // 3 and 5 by index. Moving a column means changing the indexes there and the header labels
        // too.
        m_table->setItem(row, 1, new QTableWidgetItem(item.customer));
        m_table->setItem(row, 2, new QTableWidgetItem(germanDateOrEmpty(item.invoiceDate)));
        m_table->setItem(row, 3, new QTableWidgetItem(germanDateOrEmpty(item.dueDate)));
        m_table->setItem(row, 4, moneyItem(item.grossCents));
        m_table->setItem(row, 5, moneyItem(item.openCents));
        m_table->setItem(row, 6,
                         new QTableWidgetItem(item.overdue ? PaymentState::Overdue : PaymentState::Open));
    }
    // Invoice numbers are read whole ("RE-2024-000123"), never cut to "RE-2024-00…".
    m_table->resizeColumnToContents(0);
}

// Builds the draft from the cells' texts and not from the database, so it quotes the same number,
// dates and open amount that the row shows, as of the last load.
void OpenItemsDialog::reminderPreviewText()
{
    const int row = m_table->currentRow();
    // currentRow() is -1 when no cell is current, for example after the table was emptied; the old
    // draft must then go.
    if (row < 0 || !m_table->item(row, 0)) {
        m_preview->clear();
        return;
    }
    // The arguments are number, invoice date, open amount and due date, in the order %1 to %4.
    // Passing them in one arg() call replaces all markers in a single pass, so a "%2" inside a
    // cell's text would stay as it is; chained calls would replace it.
    m_preview->setPlainText(
        QStringLiteral(
            "Zahlungserinnerung – ENTWURF, nicht versendet\n\nGuten Tag,\n\nzu unserer Rechnung %1 vom %2 "
            "besteht noch ein offener Betrag von %3. Das vereinbarte Zahlungsziel war der %4.\n\nBitte "
            "prüfen Sie den Zahlungseingang. Sofern Ihre Zahlung bereits erfolgt ist, betrachten Sie "
            "dieses Schreiben als gegenstandslos.\n\nMit freundlichen Grüßen\nTolvanis (Vorlagentext – "
            "Absender bitte ergänzen)")
            .arg(cellText(m_table, row, 0), cellText(m_table, row, 2), cellText(m_table, row, 5),
                 cellText(m_table, row, 3)));
}

// With an empty preview the clipboard keeps its content. The placeholder hint is not part of
// toPlainText(), so it is never copied.
void OpenItemsDialog::copyPreview()
{
    const QString text = m_preview->toPlainText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void OpenItemsDialog::openStoredReminderPdf()
{
    const int row = m_table->currentRow();
    if (row < 0 || !m_table->item(row, 0)) {
        TlPrompt::information(this, QStringLiteral("PDF öffnen"),
                              QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return;
    }
    const QString number = cellText(m_table, row, 0);
    const QString folder = remindersFolder();
    // The lookup gets both the displayed number and the row id. Its candidates go through
    // findStoredPdf, and that result is what openStoredPdf receives.
    const QStringList candidates = findReminderPdfs(folder, number, markedInvoiceId());
    openStoredPdf(this, findStoredPdf(this, folder, candidates, number));
}

// Lets writeReminderPdf do the work for the marked invoice and today's date, then turns its result
// into one box: the saved prompt when a file was written, otherwise the title and text that the
// result brings along.
void OpenItemsDialog::createReminderPdf()
{
    const int row = m_table->currentRow();
    if (row < 0 || !m_table->item(row, 0)) {
        TlPrompt::information(this, QStringLiteral("Zahlungserinnerung"),
                              QStringLiteral("Bitte zuerst eine offene Rechnung markieren."));
        return;
    }
    const qint64 id = markedInvoiceId();
    // Without a positive id there is no invoice to write for, so the writer is not called.
    if (id <= 0)
        return;
    const ReminderResult result =
        writeReminderPdf(QSqlDatabase::database(m_connectionName, false), id, QDate::currentDate());
    if (result.written()) {
        promptPdfSaved(this, result.path);
        return;
    }
    // The result itself says whether the refusal is a plain notice or a warning.
    if (result.information)
        TlPrompt::information(this, result.title, result.text);
    else
        TlPrompt::warning(this, result.title, result.text);
    // The row dates from the last load, and the invoice may have been paid since. Reloading brings
    // the list up to date and also clears the preview.
    if (result.fullyPaid)
        loadOpenItems();
}

void showOpenItemsDialog(QWidget *page, const QString &connectionName)
{
    // Passing false makes this a pure check: a closed connection is reported and not opened by the
    // question itself.
    if (!QSqlDatabase::database(connectionName, false).isOpen()) {
        TlPrompt::warning(page, kTitle, QStringLiteral("Keine Datenbankverbindung."));
        return;
    }
    OpenItemsDialog dialog(connectionName, page);
    // Runs before the dialog is shown, so a load error appears first and the dialog then opens
    // with an empty table.
    dialog.loadOpenItems();
    TlPrompt::execDialog(&dialog);
}
