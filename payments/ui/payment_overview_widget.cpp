/*
 * Shows the payment journal one block at a time. A reload copies the search text and method into
 * m_filter, reads the first block and keeps the database stamp; later blocks and the footer's
 * counts reuse that same filter, and m_last tells the next read where to continue. m_more decides
 * whether scrolling or filling the window asks for another block. Showing the page goes through
 * visit(), which reads again only when the method filter was set, the stamp differs or no good
 * read stands. The first cell of each row carries the invoice id from which the two invoice
 * actions start.
 */
#include "payments/ui/payment_overview_widget.h"

#include "core/prompt.h"
#include "core/ui/search_debounce.h"
#include "core/value_helpers.h"
#include "output/stored_pdf.h"
#include "output/ui/pdf_actions.h"
#include "payments/open_items.h"
#include "payments/payment_journal.h"
#include "payments/payment_schema.h"
#include "payments/ui/open_items_dialog.h"
#include "payments/ui/payment_manager_dialog.h"
#include "payments/ui/selected_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kSeparator = QStringLiteral("   |   ");

QTableWidgetItem *textItem(const QString &text)
{
    return new QTableWidgetItem(text);
}

} // namespace

TlPaymentOverviewWidget::TlPaymentOverviewWidget(const QString &connectionName, QWidget *parent, bool fillNow)
    : QWidget(parent), m_connectionName(connectionName)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    auto *inner = new QVBoxLayout();
    inner->setSpacing(7);
    outer->addLayout(inner);

    auto *searchRow = new QHBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Suche: Rechnung, Kunde, Referenz, Zahlungsart ..."));
    m_search->setClearButtonEnabled(true);
    searchRow->addWidget(m_search, 1);
    m_method = new QComboBox(this);
    // Index 0 means no filter. The text of any other entry goes into m_filter.method word for
    // word, so rewording a label also changes what is searched for.
    m_method->addItems({QStringLiteral("Alle Zahlungen"), QStringLiteral("Gegenbuchung"),
                        QStringLiteral("Überweisung"), QStringLiteral("Bar"), QStringLiteral("Karte"),
                        QStringLiteral("Sonstiges")});
    searchRow->addWidget(m_method);
    inner->addLayout(searchRow);

    auto *buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    auto *refresh = new QPushButton(QStringLiteral("Aktualisieren"), this);
    auto *open = new QPushButton(QStringLiteral("Rechnung / Zahlungen öffnen"), this);
    auto *openItems = new QPushButton(QStringLiteral("Offene Posten / Erinnerung"), this);
    auto *reminder = new QPushButton(QStringLiteral("Mahnungs-PDF öffnen"), this);
    for (QPushButton *button : {refresh, open, openItems, reminder})
        buttonRow->addWidget(button);
    inner->addLayout(buttonRow);

    m_table = new QTableWidget(0, 7, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Zahlungsdatum"), QStringLiteral("Rechnung"),
                                        QStringLiteral("Kunde"), QStringLiteral("Betrag"),
                                        QStringLiteral("Zahlungsart"), QStringLiteral("Referenz"),
                                        QStringLiteral("Erfasst am")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    outer->addWidget(m_table, 1);

    m_footer = new QLabel(this);
    // Plain text, because the footer also shows error messages and the database name, in which Qt
    // could otherwise take angle brackets for markup.
    m_footer->setTextFormat(Qt::PlainText);
    outer->addWidget(m_footer);

    // A burst of keystrokes runs one reload; the reload reads the field itself.
    TlSearchDebounce::connect(m_search, this, [this] { reloadPaymentJournal(); });
    // Connected after the entries were added: filling the empty combo box moves its index from -1
    // to 0, and that signal would start a reload before the table and the footer exist.
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] { reloadPaymentJournal(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reloadPaymentJournal(); });
    connect(open, &QPushButton::clicked, this, [this] { openJournalPaymentInvoice(); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { openJournalPaymentInvoice(); });
    connect(openItems, &QPushButton::clicked, this, [this] { showOpenItemsDialog(this, m_connectionName); });
    connect(reminder, &QPushButton::clicked, this, [this] { openReminderOfPayment(); });
    // The next block when the last rows come into view.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar *bar = m_table->verticalScrollBar();
        // Asks one page ahead of the end. Counted in rows, with 100 loaded and 20 in view the
        // maximum is 80 and the page step 20, so the next block is read from position 60 on, while
        // 20 rows are still below the view.
        if (m_more && value >= bar->maximum() - bar->pageStep())
            loadNextBlock();
    });

    if (fillNow)
        reloadPaymentJournal();
}

TlPaymentOverviewWidget::~TlPaymentOverviewWidget() = default;

void TlPaymentOverviewWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_table)
        return;
    // visit() may replace the rows, so it runs first; the fill then tops up a first block that was
    // read while the page was still hidden.
    visit();
    loadBlocksToFill();
}

void TlPaymentOverviewWidget::visit()
{
    if (m_method->currentIndex() != 0) {
        // Without the blocker the index change would reload through its signal, and the call below
        // would read the journal a second time.
        const QSignalBlocker blocker(m_method);
        m_method->setCurrentIndex(0);
        reloadPaymentJournal();
    } else {
        reloadIfChanged();
    }
}

void TlPaymentOverviewWidget::reloadIfChanged()
{
    // The false keeps this lookup from opening the connection. A closed one also leads to the
    // reload, which puts the message into the footer.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!m_loaded || !db.isOpen() || databaseStamp(db) != m_stamp)
        reloadPaymentJournal();
}

void TlPaymentOverviewWidget::reloadPaymentJournal()
{
    // Emptied before any check, so each early return below leaves a message over an empty table
    // and not the rows of an earlier filter.
    m_table->setRowCount(0);
    m_more = false;
    // Only a read that worked counts as loaded: after a failure the next visit tries again.
    m_loaded = false;
    m_footer->setWordWrap(true);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isValid() || !db.isOpen()) {
        m_footer->setText(QStringLiteral("Die Datenbankverbindung ist nicht geöffnet."));
        return;
    }
    QString error;
    if (!ensurePaymentSchema(db, &error)) {
        m_footer->setText(QStringLiteral("Zahlungsdatenbank nicht verfügbar: ") + error);
        return;
    }

    // A fixed copy of the two fields. Text typed while the debounce is still waiting therefore
    // cannot mix into later blocks or the footer of the rows already shown.
    m_filter = PaymentJournalFilter();
    m_filter.search = m_search->text();
    if (m_method->currentIndex() != 0)
        m_filter.method = m_method->currentText();
    QList<PaymentJournalRow> rows;
    // Taken before the read, so that a write while it runs shows on the next visit.
    const DatabaseStamp stamp = databaseStamp(db);
    // The null key asks for the start of the journal; loadNextBlock() passes m_last instead.
    const bool read = loadPaymentJournalBlock(db, m_filter, nullptr, &rows, &m_more, &error);
    if (!read) {
        m_footer->setText(error);
        return;
    }
    m_stamp = stamp;
    m_loaded = true;
    appendRows(rows);
    // Numbers the successful reloads so that only the newest one counts. If reloads 4 and 5 run in
    // the same turn of the loop, the timer of 4 finds m_reloads at 5 and does nothing, and the
    // count runs once.
    const int reload = ++m_reloads;
    // A hidden page has no dependable viewport height to fill, so it keeps to one block and writes
    // its footer at once.
    if (!isVisible()) {
        showFooter();
        return;
    }
    // The rows paint first; the footer's count of every booking follows in the next turn of the loop.
    loadBlocksToFill();
    QTimer::singleShot(0, this, [this, reload] {
        if (reload == m_reloads)
            showFooter();
    });
}

void TlPaymentOverviewWidget::showFooter()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    PaymentJournal journal;
    QString error;
    // Counts with m_filter, so the sum covers all matching bookings, including those in blocks not
    // loaded yet. With 12 stored and 3 matching, the line starts "3 von 12".
    if (!loadPaymentJournalCounts(db, m_filter, &journal, &error)) {
        // A failed count takes the rows away too, and clearing m_loaded makes the next visit read
        // everything again.
        m_table->setRowCount(0);
        m_more = false;
        m_loaded = false;
        m_footer->setText(error);
        return;
    }
    const qint64 stored = journal.storedCount;
    QString footer = QStringLiteral("%1 von %2 gespeicherten Zahlungseingängen angezeigt")
                         .arg(journal.matchCount)
                         .arg(stored) +
                     kSeparator + QStringLiteral("Summe der Anzeige: ") +
                     formatCentsDe(journal.matchSumCents);
    if (journal.orphanCount > 0)
        footer += kSeparator +
                  QStringLiteral("ACHTUNG: %1 Zahlungen ohne zugehörige Rechnung!").arg(journal.orphanCount);
    // The empty database is tested first, because no filter can match there either. With 12 stored
    // and 0 matching, the second hint points to the search and the filter instead.
    if (stored == 0)
        footer += QStringLiteral("\nIn dieser Datenbank sind noch keine Zahlungseingänge gespeichert. Bitte "
                                 "prüfen, ob in Rechnungen → Zahlungen nach dem Buchen ein Zahlungseintrag "
                                 "erscheint. Datenbank: ") +
                  db.databaseName();
    else if (journal.matchCount == 0)
        footer += QStringLiteral("\nDie Datenbank enthält Zahlungen, aber der aktuelle Suchbegriff oder "
                                 "Zahlungsart-Filter zeigt keine Treffer. Bitte Suche leeren und 'Alle "
                                 "Zahlungen' wählen.");
    m_footer->setText(footer);
}

bool TlPaymentOverviewWidget::loadNextBlock()
{
    if (!m_more)
        return false;
    QList<PaymentJournalRow> rows;
    QString error;
    if (!loadPaymentJournalBlock(QSqlDatabase::database(m_connectionName, false), m_filter, &m_last, &rows,
                                 &m_more, &error)) {
        // Stops further attempts on every scroll step and ends loadBlocksToFill(). The rows
        // already shown stay.
        m_more = false;
        m_footer->setText(error);
        return false;
    }
    appendRows(rows);
    // An empty block reports false even if m_more is still set, so the fill loop cannot spin
    // without adding rows.
    return !rows.isEmpty();
}

// A window taller than a block shows no scroll bar to pull the next one with. (The scroll bar's
// range follows only once the view has laid out its rows.)
void TlPaymentOverviewWidget::loadBlocksToFill()
{
    // Compares the summed row heights with the visible height. If a block held 20 rows of 30
    // pixels, a viewport of 900 would take a second one: 600 is below 900, 1200 is not.
    while (m_more && m_table->verticalHeader()->length() < m_table->viewport()->height() && loadNextBlock()) {
    }
}

void TlPaymentOverviewWidget::appendRows(const QList<PaymentJournalRow> &rows)
{
    if (rows.isEmpty())
        return;
    // The next block continues after this key. An empty block returns above and leaves the old key
    // in place.
    m_last = rows.last().key();
    m_table->setUpdatesEnabled(false);
    int row = m_table->rowCount();
    // Grown once for the whole block; the loop then only fills cells, starting at the old row
    // count.
    m_table->setRowCount(row + int(rows.size()));
    for (const PaymentJournalRow &booking : rows) {
        auto *date = textItem(isoToGermanDate(booking.paymentDate));
        // This is the invoice's id, not the booking's: selectedRowId() reads it here, so several
        // rows may carry the same value.
        date->setData(Qt::UserRole, booking.invoiceId);
        m_table->setItem(row, 0, date);
        m_table->setItem(row, 1, textItem(booking.invoiceText));
        m_table->setItem(row, 2, textItem(booking.customer));
        auto *money = textItem(formatCentsDe(booking.amountCents));
        money->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, 3, money);
        m_table->setItem(row, 4, textItem(booking.method));
        m_table->setItem(row, 5, textItem(booking.reference));
        m_table->setItem(row, 6, textItem(booking.createdAt));
        ++row;
    }
    m_table->setUpdatesEnabled(true);
}

void TlPaymentOverviewWidget::openJournalPaymentInvoice()
{
    const qint64 invoiceId = selectedRowId(m_table);
    if (invoiceId <= 0) {
        TlPrompt::information(this, QStringLiteral("Zahlungen"),
                              QStringLiteral("Bitte zuerst eine Zahlung markieren."));
        return;
    }
    {
        // The dialog refuses bookings itself where the invoice is not issued or is gone.
        TlPaymentManagerDialog dialog(m_connectionName, invoiceId, this);
        TlPrompt::execDialog(&dialog);
    }
    // Runs whether or not anything was booked, after the closing brace above has destroyed the
    // dialog.
    reloadPaymentJournal();
}

void TlPaymentOverviewWidget::openReminderOfPayment()
{
    const QString title = QStringLiteral("Mahnung");
    const qint64 invoiceId = selectedRowId(m_table);
    if (invoiceId <= 0) {
        TlPrompt::information(
            this, title, QStringLiteral("Bitte zuerst eine Zahlung zur betreffenden Rechnung markieren."));
        return;
    }
    QString number;
    // The number comes from the database by id rather than from the text in the invoice column,
    // and the file search below needs both.
    if (!readJournalInvoiceNumber(QSqlDatabase::database(m_connectionName, false), invoiceId, &number)) {
        TlPrompt::warning(this, title, QStringLiteral("Rechnung nicht gefunden."));
        return;
    }
    const QString folder = remindersFolder();
    const QStringList candidates = findReminderPdfs(folder, number, invoiceId);
    openStoredPdf(this, findStoredPdf(this, folder, candidates, number));
}
