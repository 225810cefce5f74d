#include "tools/tlprobe/probe.h"

#include "backup/test_cleanup_backup.h"
#include "core/db_util.h"
#include "core/prompt.h"
#include "sales/advance_history.h"
#include "sales/invoice_cancellation.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QSqlQuery>
#include <QTableWidget>
#include <QVariant>

namespace {

// The last warning or critical box of a run: what the program told the user went wrong.
QString lastFailure()
{
    QString message;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind == QLatin1String("warning") || shown.kind == QLatin1String("critical"))
            message = shown.title + QStringLiteral(": ") + shown.text;
    return message;
}

// The last information box with this title.
QString lastInformation(const QString &title)
{
    QString text;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind == QLatin1String("information") && shown.title == title)
            text = shown.text;
    return text;
}

bool findInvoice(QSqlDatabase db, const QString &number, qint64 *id, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=?"), error))
        return false;
    query.addBindValue(number);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        *error = QStringLiteral("Rechnung nicht gefunden: ") + number;
        return false;
    }
    *id = query.value(0).toLongLong();
    return true;
}

// Marks the row of the invoice on the page, as a click would.
bool markInvoice(InvoiceManagerWidget *page, qint64 id)
{
    QTableWidget *table = page->invoiceTable();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (item && item->data(InvoiceListRole::Id).toLongLong() == id) {
            table->setCurrentCell(row, 0);
            return true;
        }
    }
    return false;
}

// Opens the database, builds the invoice page and marks the invoice; then runs the page routine.
int onMarkedInvoice(const QString &number,
                    const std::function<int(InvoiceManagerWidget *, QSqlDatabase)> &run)
{
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    const QSqlDatabase db = QSqlDatabase::database(connection);
    qint64 id = 0;
    if (!findInvoice(db, number, &id, &error))
        return Probe::fail(error);
    InvoiceManagerWidget page(db);
    if (!markInvoice(&page, id))
        return Probe::fail(QStringLiteral("Rechnung steht nicht in der Liste: ") + number);
    TlPrompt::clearShown();
    return run(&page, db);
}

} // namespace

static Probe::Registrar cancelCommand(
    QStringLiteral("cancel"),
    QStringLiteral("cancel INVOICE_NUMBER REASON  issue the cancellation invoice, prints its number"),
    [](const QStringList &args) {
        if (args.size() != 2)
            return Probe::fail(QStringLiteral("Aufruf: cancel RECHNUNGSNUMMER GRUND"));
        return onMarkedInvoice(args.at(0), [&](InvoiceManagerWidget *page, QSqlDatabase) {
            TlPrompt::clearAnswers();
            TlPrompt::queueAnswer(args.at(1));            // the reason
            TlPrompt::queueAnswer(int(QMessageBox::Yes)); // "Stornorechnung ausstellen"
            TlPrompt::queueAnswer(int(QMessageBox::Ok));  // "... wurde ausgestellt."
            TlPrompt::queueAnswer(2);                     // saved-PDF prompt: "Schliessen"
            issueCancellationInvoice(page);
            const QString done = lastInformation(QStringLiteral("Stornorechnung"));
            if (!done.endsWith(QLatin1String(" wurde ausgestellt.")))
                return Probe::fail(lastFailure().isEmpty() ? done : lastFailure());
            Probe::print(done.section(QLatin1Char(' '), 0, 0));
            return 0;
        });
    });

static Probe::Registrar correctCommand(
    QStringLiteral("correct"),
    QStringLiteral(
        "correct INVOICE_NUMBER  create the correction draft of a cancelled invoice, prints its code"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: correct RECHNUNGSNUMMER"));
        return onMarkedInvoice(args.at(0), [](InvoiceManagerWidget *page, QSqlDatabase db) {
            TlPrompt::clearAnswers();
            createCorrectionDraft(page);
            const QString failure = lastFailure();
            if (!failure.isEmpty())
                return Probe::fail(failure);
            // The page marks the new draft.
            QSqlQuery query(db);
            if (!query.prepare(QStringLiteral("SELECT draft_code FROM tl_invoices WHERE id=?")))
                return Probe::fail(QStringLiteral("Entwurf nicht lesbar."));
            query.addBindValue(qlonglong(selectedInvoiceId(page)));
            if (!query.exec() || !query.next())
                return Probe::fail(QStringLiteral("Entwurf nicht gefunden."));
            Probe::print(query.value(0).toString());
            return 0;
        });
    });

static Probe::Registrar advanceHistoryCommand(
    QStringLiteral("advance-history"),
    QStringLiteral("advance-history INVOICE_NUMBER  prints the lines of the advance history box"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: advance-history RECHNUNGSNUMMER"));
        return onMarkedInvoice(args.at(0), [](InvoiceManagerWidget *page, QSqlDatabase) {
            showAdvanceHistory(page);
            const QString failure = lastFailure();
            if (!failure.isEmpty())
                return Probe::fail(failure);
            Probe::print(lastInformation(QStringLiteral("Abschlagsverlauf")));
            return 0;
        });
    });

static Probe::Registrar safetyCopyCommand(
    QStringLiteral("safety-copy"),
    QStringLiteral("safety-copy  the checked copy made before a test-invoice purge, prints its path"),
    [](const QStringList &args) {
        if (!args.isEmpty())
            return Probe::fail(QStringLiteral("Aufruf: safety-copy"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        QString path;
        if (!backupBeforeTestCleanup(QSqlDatabase::database(connection), &path, &error))
            return Probe::fail(QStringLiteral("Sicherung fehlgeschlagen: ") + error);
        Probe::print(path);
        return 0;
    });
