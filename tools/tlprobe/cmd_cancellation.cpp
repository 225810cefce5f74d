/*
 * Registers four commands that drive the program's own invoice and backup routines without a
 * window. The three invoice commands go through onInvoice, which opens the database, turns the
 * invoice number into an id and empties the record of shown boxes before the command's routine
 * runs. Those routines report to the user through prompts, so the commands read the recorded boxes
 * afterwards to learn of failures or to get the text to print. The safety copy needs no invoice
 * and gets its error text directly.
 */
#include "tools/tlprobe/probe.h"

#include "backup/test_cleanup_backup.h"
#include "core/db_util.h"
#include "core/prompt.h"
#include "output/invoice_pdf.h"
#include "output/ui/pdf_actions.h"
#include "sales/advance_history.h"
#include "sales/invoice_cancellation.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// The last warning or critical box of a run: what the program told the user went wrong.
QString lastFailure()
{
    // Each match overwrites the one before, so the latest box wins; the result is empty when
    // neither kind was shown, which callers take as success.
    QString message;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind == QLatin1String("warning") || shown.kind == QLatin1String("critical"))
            message = shown.title + QStringLiteral(": ") + shown.text;
    return message;
}

// The last information box with this title.
QString lastInformation(const QString &title)
{
    // The title must match exactly, so boxes about other matters are passed over.
    QString text;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind == QLatin1String("information") && shown.title == title)
            text = shown.text;
    return text;
}

// Looks for the exact invoice number. The id is written only on success; an unknown number sets
// its own error text, because the query itself has not failed then.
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

// Opens the database and finds the invoice; then runs the routine on it.
int onInvoice(const QString &number, const std::function<int(QSqlDatabase, qint64)> &run)
{
    QString connection;
    QString error;
    if (!Probe::openDatabase(&connection, &error))
        return Probe::fail(error);
    const QSqlDatabase db = QSqlDatabase::database(connection);
    qint64 id = 0;
    if (!findInvoice(db, number, &id, &error))
        return Probe::fail(error);
    // Boxes recorded earlier must not count: lastFailure() would otherwise report them as a
    // failure of this run.
    TlPrompt::clearShown();
    return run(db, id);
}

} // namespace

static Probe::Registrar cancelCommand(
    QStringLiteral("cancel"),
    QStringLiteral("cancel INVOICE_NUMBER REASON  issue the cancellation invoice, prints its number"),
    [](const QStringList &args) {
        if (args.size() != 2)
            return Probe::fail(QStringLiteral("Aufruf: cancel RECHNUNGSNUMMER GRUND"));
        return onInvoice(args.at(0), [&](QSqlDatabase db, qint64 id) {
            // The page's steps without its questions: the reason is the argument, calling confirms.
            TlPrompt::clearAnswers();
            qint64 cancellationId = 0;
            QString number;
            CancellationSource source;
            // The commit runs only when reading has filled source. A refusal may come as an
            // information box instead of a warning, so without a failure text the box titled
            // "Stornorechnung" supplies the message.
            if (!readCancellableInvoice(nullptr, db, id, &source) ||
                !commitCancellationInvoice(nullptr, db, source, args.at(1), &cancellationId, &number))
                return Probe::fail(lastFailure().isEmpty() ? lastInformation(QStringLiteral("Stornorechnung"))
                                                           : lastFailure());
            // The stored PDF of the cancellation, as the invoice page draws it after the commit.
            writeInvoicePdf(nullptr, db.connectionName(), cancellationId, QString());
            Probe::print(number);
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
        return onInvoice(args.at(0), [](QSqlDatabase db, qint64 id) {
            TlPrompt::clearAnswers();
            qint64 draftId = 0;
            // The outcome is judged by the boxes shown, not by a return value; the call hands back
            // the draft's id through its last argument.
            createCorrectionDraft(nullptr, db, id, &draftId);
            const QString failure = lastFailure();
            if (!failure.isEmpty())
                return Probe::fail(failure);
            // Only the id is known so far, so the code to print is read from the invoice row. An
            // id without a row ends in "Entwurf nicht gefunden."
            QSqlQuery query(db);
            if (!query.prepare(QStringLiteral("SELECT draft_code FROM tl_invoices WHERE id=?")))
                return Probe::fail(QStringLiteral("Entwurf nicht lesbar."));
            query.addBindValue(qlonglong(draftId));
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
        return onInvoice(args.at(0), [](QSqlDatabase db, qint64 id) {
            // The history is delivered as an information box, so its lines are taken from the
            // record below. The title there has to stay the same as the one the box uses.
            showAdvanceHistory(nullptr, db, id);
            const QString failure = lastFailure();
            if (!failure.isEmpty())
                return Probe::fail(failure);
            Probe::print(lastInformation(QStringLiteral("Abschlagsverlauf")));
            return 0;
        });
    });

// Makes the safety copy alone, with no purge after it, and prints the path that
// backupBeforeTestCleanup hands back.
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
