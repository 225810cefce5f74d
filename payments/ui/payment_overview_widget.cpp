#include "payments/ui/payment_overview_widget.h"

#include "core/prompt.h"
#include "core/ui/search_debounce.h"
#include "core/value_helpers.h"
#include "output/stored_pdf.h"
#include "output/ui/pdf_actions.h"
#include "payments/open_items.h"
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
#include <QShowEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMaxRows = 10000;

// Payments and counter-bookings as one journal; counter-bookings negative, their reason as
// reference. The five search operands and the filter are bound values.
const char *const kJournalSql =
    "SELECT j.invoice_id, j.payment_date, "
    "CASE WHEN COALESCE(i.invoice_number, '') <> '' THEN i.invoice_number "
    "WHEN COALESCE(i.draft_code, '') <> '' THEN i.draft_code ELSE 'Rechnung fehlt' END, "
    "CASE WHEN i.id IS NULL THEN 'Rechnung fehlt' ELSE COALESCE(i.customer_name, '') END, "
    "j.amount, j.method, j.reference, j.created_at "
    "FROM (SELECT invoice_id, payment_date, amount_cents AS amount, method, reference, created_at, id "
    "FROM tl_invoice_payments "
    "UNION ALL SELECT invoice_id, payment_date, -amount_cents, 'Gegenbuchung', reason, created_at, id "
    "FROM tl_payment_reversals) j "
    "LEFT JOIN tl_invoices i ON i.id = j.invoice_id "
    "WHERE (COALESCE(i.invoice_number, '') LIKE ? OR COALESCE(i.draft_code, '') LIKE ? "
    "OR COALESCE(i.customer_name, '') LIKE ? OR j.reference LIKE ? OR j.method LIKE ?) "
    "AND (? = 1 OR j.method = ?) "
    "ORDER BY j.payment_date DESC, j.id DESC LIMIT ?";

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
    m_footer->setTextFormat(Qt::PlainText);
    outer->addWidget(m_footer);

    // A burst of keystrokes runs one reload; the reload reads the field itself.
    TlSearchDebounce::connect(m_search, this, [this] { reloadPaymentJournal(); });
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] { reloadPaymentJournal(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reloadPaymentJournal(); });
    connect(open, &QPushButton::clicked, this, [this] { openJournalPaymentInvoice(); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { openJournalPaymentInvoice(); });
    connect(openItems, &QPushButton::clicked, this, [this] { showOpenItemsDialog(this, m_connectionName); });
    connect(reminder, &QPushButton::clicked, this, [this] { openReminderOfPayment(); });

    if (fillNow)
        reloadPaymentJournal();
}

TlPaymentOverviewWidget::~TlPaymentOverviewWidget() = default;

void TlPaymentOverviewWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_method && m_method->currentIndex() != 0) {
        const QSignalBlocker blocker(m_method);
        m_method->setCurrentIndex(0);
    }
    if (m_table)
        reloadPaymentJournal();
}

void TlPaymentOverviewWidget::reloadPaymentJournal()
{
    m_table->setRowCount(0);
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

    qint64 stored = 0;
    {
        QSqlQuery count(db);
        if (!count.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM tl_invoice_payments) + "
                                       "(SELECT COUNT(*) FROM tl_payment_reversals)")) ||
            !count.next()) {
            m_footer->setText(QStringLiteral("Zahlungen können nicht gezählt werden: ") +
                              count.lastError().text());
            return;
        }
        stored = count.value(0).toLongLong();
    }
    qint64 orphans = 0;
    {
        // Only payments count: a counter-booking always stands beside its payment.
        QSqlQuery orphan(db);
        if (orphan.exec(QStringLiteral("SELECT COUNT(*) FROM tl_invoice_payments p WHERE NOT EXISTS "
                                       "(SELECT 1 FROM tl_invoices i WHERE i.id = p.invoice_id)")) &&
            orphan.next())
            orphans = orphan.value(0).toLongLong();
    }

    QSqlQuery journal(db);
    journal.setForwardOnly(true);
    const QString pattern = QLatin1Char('%') + m_search->text().trimmed() + QLatin1Char('%');
    const bool all = m_method->currentIndex() == 0;
    journal.prepare(QString::fromLatin1(kJournalSql));
    for (int i = 0; i < 5; ++i)
        journal.addBindValue(pattern);
    journal.addBindValue(all ? 1 : 0);
    journal.addBindValue(m_method->currentText());
    journal.addBindValue(kMaxRows);
    if (!journal.exec()) {
        m_footer->setText(QStringLiteral("Fehler beim Laden: ") + journal.lastError().text());
        return;
    }

    qint64 sum = 0;
    int shown = 0;
    m_table->setUpdatesEnabled(false);
    while (journal.next()) {
        const qint64 amount = journal.value(4).toLongLong();
        m_table->insertRow(shown);
        auto *date = textItem(isoToGermanDate(journal.value(1).toString()));
        date->setData(Qt::UserRole, journal.value(0).toLongLong());
        m_table->setItem(shown, 0, date);
        m_table->setItem(shown, 1, textItem(journal.value(2).toString()));
        m_table->setItem(shown, 2, textItem(journal.value(3).toString()));
        auto *money = textItem(formatCentsDe(amount));
        money->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(shown, 3, money);
        m_table->setItem(shown, 4, textItem(journal.value(5).toString()));
        m_table->setItem(shown, 5, textItem(journal.value(6).toString()));
        m_table->setItem(shown, 6, textItem(journal.value(7).toString()));
        sum += amount;
        ++shown;
    }
    m_table->setUpdatesEnabled(true);

    QString footer =
        QStringLiteral("%1 von %2 gespeicherten Zahlungseingängen angezeigt").arg(shown).arg(stored) +
        kSeparator + QStringLiteral("Summe der Anzeige: ") + formatCentsDe(sum);
    if (orphans > 0)
        footer += kSeparator + QStringLiteral("ACHTUNG: %1 Zahlungen ohne zugehörige Rechnung!").arg(orphans);
    if (stored == 0)
        footer += QStringLiteral("\nIn dieser Datenbank sind noch keine Zahlungseingänge gespeichert. Bitte "
                                 "prüfen, ob in Rechnungen → Zahlungen nach dem Buchen ein Zahlungseintrag "
                                 "erscheint. Datenbank: ") +
                  db.databaseName();
    else if (shown == 0)
        footer += QStringLiteral("\nDie Datenbank enthält Zahlungen, aber der aktuelle Suchbegriff oder "
                                 "Zahlungsart-Filter zeigt keine Treffer. Bitte Suche leeren und 'Alle "
                                 "Zahlungen' wählen.");
    m_footer->setText(footer);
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
    {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT invoice_number FROM tl_invoices WHERE id = ?"));
        query.addBindValue(invoiceId);
        if (!query.exec() || !query.next()) {
            TlPrompt::warning(this, title, QStringLiteral("Rechnung nicht gefunden."));
            return;
        }
        number = query.value(0).toString();
    }
    const QString folder = remindersFolder();
    const QStringList candidates = findReminderPdfs(folder, number, invoiceId);
    openStoredPdf(this, findStoredPdf(this, folder, candidates, number));
}
