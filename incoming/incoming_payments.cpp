#include "incoming/incoming_payments.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "incoming/incoming_store.h"

#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kAmountRule =
    QStringLiteral("Der Betrag muss größer als null sein und darf den offenen Rest nicht überschreiten.");

IncomingPaymentResult failed(const QString &title, const QString &text)
{
    IncomingPaymentResult result;
    result.title = title;
    result.text = text;
    return result;
}

bool readGrossAndPaid(QSqlDatabase db, qint64 invoiceId, qint64 *gross, qint64 *paid, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(
            query,
            QStringLiteral("SELECT gross_cents, (SELECT COALESCE(SUM(amount_cents),0) FROM "
                           "tl_incoming_payments WHERE invoice_id=i.id) FROM tl_incoming_invoices i "
                           "WHERE id=?"),
            error))
        return false;
    query.addBindValue(invoiceId);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        *error = QStringLiteral("Rechnung nicht gefunden.");
        return false;
    }
    *gross = query.value(0).toLongLong();
    *paid = query.value(1).toLongLong();
    return true;
}

class IncomingPaymentsDialog : public QDialog
{
public:
    IncomingPaymentsDialog(TlIncomingInvoicesWidget *page, qint64 invoiceId, qint64 grossCents,
                           const QString &supplier, const QString &number);

    bool reloadIncomingPayments();
    void addIncomingPayment();
    void deleteIncomingPayment();

    TlIncomingInvoicesWidget *page;
    qint64 invoiceId;
    qint64 grossCents;
    qint64 paidCents = 0;
    QLabel *summaryLabel = nullptr;
    QTableWidget *table = nullptr;
    QDateEdit *dateEdit = nullptr;
    QDoubleSpinBox *amountBox = nullptr;
    QLineEdit *noteEdit = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *deleteButton = nullptr;
};

IncomingPaymentsDialog::IncomingPaymentsDialog(TlIncomingInvoicesWidget *page, qint64 invoiceId,
                                               qint64 grossCents, const QString &supplier,
                                               const QString &number)
    : QDialog(page), page(page), invoiceId(invoiceId), grossCents(grossCents)
{
    setWindowTitle(QStringLiteral("Zahlungen · %1").arg(number));
    resize(730, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    auto *header = new QLabel(QStringLiteral("%1 · %2").arg(supplier, number), this);
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    layout->addWidget(header);
    summaryLabel = new QLabel(this);
    summaryLabel->setWordWrap(true);
    layout->addWidget(summaryLabel);

    table = new QTableWidget(0, 3, this);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Zahlungsdatum"), QStringLiteral("Betrag"), QStringLiteral("Notiz")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setMinimumHeight(150);
    layout->addWidget(table, 1);

    auto *form = new QFormLayout();
    dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Zahlungsdatum:"), dateEdit);
    amountBox = new QDoubleSpinBox(this);
    amountBox->setDecimals(2);
    amountBox->setRange(0.01, 999999999.99);
    amountBox->setSuffix(QStringLiteral(" €"));
    form->addRow(QStringLiteral("Zahlungsbetrag:"), amountBox);
    noteEdit = new QLineEdit(this);
    noteEdit->setPlaceholderText(QStringLiteral("z. B. Überweisung, Teilzahlung"));
    form->addRow(QStringLiteral("Notiz (optional):"), noteEdit);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout();
    saveButton = new QPushButton(QStringLiteral("Zahlung speichern"), this);
    saveButton->setObjectName(QStringLiteral("primaryButton"));
    deleteButton = new QPushButton(QStringLiteral("Ausgewählte Zahlung löschen"), this);
    auto *closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    for (QPushButton *button : {saveButton, deleteButton, closeButton})
        button->setMinimumSize(160, 36);
    buttons->addWidget(saveButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(saveButton, &QPushButton::clicked, this, [this] { addIncomingPayment(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteIncomingPayment(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool IncomingPaymentsDialog::reloadIncomingPayments()
{
    QSqlQuery query(page->connection);
    QString error;
    bool ok = prepareQuery(query,
                           QStringLiteral("SELECT id, paid_on, amount_cents, note FROM tl_incoming_payments "
                                          "WHERE invoice_id=? ORDER BY paid_on, id"),
                           &error);
    if (ok) {
        query.addBindValue(invoiceId);
        ok = execPrepared(query, &error);
    }
    if (!ok) {
        TlPrompt::warning(this, QStringLiteral("Zahlungen"), error);
        return false;
    }
    table->setRowCount(0);
    paidCents = 0;
    while (query.next()) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QDate date = QDate::fromString(query.value(1).toString(), Qt::ISODate);
        auto *dateItem =
            new QTableWidgetItem(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
        dateItem->setData(Qt::UserRole, query.value(0).toLongLong());
        table->setItem(row, 0, dateItem);
        const qint64 amount = query.value(2).toLongLong();
        auto *amountItem = new QTableWidgetItem(formatCentsDe(amount));
        amountItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 1, amountItem);
        table->setItem(row, 2, new QTableWidgetItem(query.value(3).toString()));
        paidCents += amount;
    }
    const qint64 rest = qMax<qint64>(0, grossCents - paidCents);
    summaryLabel->setText(QStringLiteral("Rechnungsbetrag: %1    |    Bezahlt: %2    |    Offen: %3")
                              .arg(formatCentsDe(grossCents), formatCentsDe(paidCents), formatCentsDe(rest)));
    if (rest > 0)
        amountBox->setValue(double(rest) / 100.0);
    amountBox->setEnabled(rest > 0);
    saveButton->setEnabled(rest > 0);
    deleteButton->setEnabled(table->rowCount() > 0);
    return true;
}

void IncomingPaymentsDialog::addIncomingPayment()
{
    const qint64 cents = qRound64(amountBox->value() * 100.0);
    if (cents < 1 || cents > grossCents - paidCents) {
        TlPrompt::warning(this, QStringLiteral("Zahlungsbetrag"), kAmountRule);
        return;
    }
    const IncomingPaymentResult result =
        addIncomingPaymentRecord(page->connection, invoiceId, dateEdit->date(), cents, noteEdit->text());
    if (!result.ok) {
        TlPrompt::warning(this, result.title, result.text);
        return;
    }
    noteEdit->clear();
    reloadIncomingPayments();
    page->reloadIncomingInvoices();
}

void IncomingPaymentsDialog::deleteIncomingPayment()
{
    const int row = table->currentRow();
    if (row < 0 || !table->item(row, 0))
        return;
    if (TlPrompt::question(this, QStringLiteral("Zahlung löschen"),
                           QStringLiteral("Diese Zahlung wirklich löschen?"),
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const qint64 paymentId = table->item(row, 0)->data(Qt::UserRole).toLongLong();
    const IncomingPaymentResult result = deleteIncomingPaymentRecord(page->connection, invoiceId, paymentId);
    if (!result.ok) {
        TlPrompt::warning(this, result.title, result.text);
        return;
    }
    reloadIncomingPayments();
    page->reloadIncomingInvoices();
}

} // namespace

IncomingPaymentResult addIncomingPaymentRecord(QSqlDatabase db, qint64 invoiceId, const QDate &paidOn,
                                               qint64 amountCents, const QString &note)
{
    TlTransaction transaction(db, true);
    if (!transaction.isActive())
        return failed(QStringLiteral("Datenbank"), transaction.errorText());
    const QString title = QStringLiteral("Zahlung");
    qint64 gross = 0;
    qint64 paid = 0;
    QString error;
    if (!readGrossAndPaid(db, invoiceId, &gross, &paid, &error))
        return failed(title, error);
    if (amountCents < 1 || amountCents > gross - paid)
        return failed(title, kAmountRule);

    QSqlQuery insert(db);
    if (!prepareQuery(insert,
                      QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents,note) "
                                     "VALUES(?,?,?,?)"),
                      &error))
        return failed(title, error);
    insert.addBindValue(invoiceId);
    insert.addBindValue(paidOn.toString(Qt::ISODate));
    insert.addBindValue(amountCents);
    insert.addBindValue(note.isNull() ? QStringLiteral("") : note.trimmed());
    if (!execPrepared(insert, &error))
        return failed(title, error);
    const qint64 paymentId = insert.lastInsertId().toLongLong();

    if (!updateIncomingPaidFlag(db, invoiceId, &error) || !transaction.commit(&error)) {
        const QString text =
            db.lastError().text().trimmed().isEmpty()
                ? (error.isEmpty() ? QStringLiteral("Zahlungsstatus konnte nicht aktualisiert werden.")
                                   : error)
                : db.lastError().text();
        return failed(title, text);
    }
    IncomingPaymentResult result;
    result.ok = true;
    result.paymentId = paymentId;
    return result;
}

IncomingPaymentResult deleteIncomingPaymentRecord(QSqlDatabase db, qint64 invoiceId, qint64 paymentId)
{
    TlTransaction transaction(db, true);
    if (!transaction.isActive())
        return failed(QStringLiteral("Datenbank"), transaction.errorText());
    const QString title = QStringLiteral("Zahlung");
    QString error;
    QSqlQuery remove(db);
    if (!prepareQuery(remove, QStringLiteral("DELETE FROM tl_incoming_payments WHERE id=? AND invoice_id=?"),
                      &error))
        return failed(title, error);
    remove.addBindValue(paymentId);
    remove.addBindValue(invoiceId);
    if (!execPrepared(remove, &error) || !updateIncomingPaidFlag(db, invoiceId, &error) ||
        !transaction.commit(&error))
        return failed(title, error.isEmpty() ? db.lastError().text() : error);
    IncomingPaymentResult result;
    result.ok = true;
    return result;
}

void manageIncomingPayments(TlIncomingInvoicesWidget *page)
{
    const int invoiceId = page->selectedRowId();
    if (invoiceId <= 0)
        return;
    QSqlQuery query(page->connection);
    QString error;
    bool found = prepareQuery(query,
                              QStringLiteral("SELECT supplier_name, invoice_number, gross_cents FROM "
                                             "tl_incoming_invoices WHERE id=?"),
                              &error);
    if (found) {
        query.addBindValue(invoiceId);
        found = execPrepared(query, &error) && query.next();
    }
    if (!found) {
        TlPrompt::warning(page, QStringLiteral("Zahlungen"), QStringLiteral("Rechnung nicht gefunden."));
        return;
    }
    IncomingPaymentsDialog dialog(page, invoiceId, query.value(2).toLongLong(), query.value(0).toString(),
                                  query.value(1).toString());
    query.finish();
    dialog.reloadIncomingPayments();
    TlPrompt::execDialog(&dialog);
}
