/*
 * Books payments, reverses them and shows an invoice's payment sums through the functions named
 * for invoice payments, with console arguments in place of form fields. pay and paid turn the
 * given number into a row id with findInvoice, whereas reverse starts from a payment id and reads
 * the invoice id from the payment row. Amounts are whole cents from parsing to formatting.
 * Arguments are checked before the database is opened, and the error string filled by a failed
 * call becomes the printed message.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "payments/invoice_payments.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

// The payments dialog's booking and counter-booking without the dialog; every question is answered yes.

namespace {

// "1.190,00", "400", "0,29": exact cents, no floating point on the way.
bool parseGermanCents(const QString &text, qint64 *cents)
{
    // Two spellings of the euro part are accepted: groups of three separated by dots, or up to 12
    // plain digits. "1.190" is therefore 1190 euros, while "1.19" and "1190.00" do not match.
    // There is no place for a sign, so negative amounts are refused too.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3}(?:\\.\\d{3})+|\\d{1,12})(?:,(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    QString euros = match.captured(1);
    euros.remove(QLatin1Char('.'));
    // The pattern does not limit the number of dotted groups, so the length is checked again once
    // the dots are gone. Twelve digits times 100 stay far inside the range of qint64.
    if (euros.size() > 12)
        return false;
    // The decimals are filled up on the right, because "400,5" means 50 cents and not 5: 400 * 100
    // + 50 = 40050. Without decimals the fraction becomes "00", and "1.190,00" gives 119000.
    const QString fraction = match.captured(2).leftJustified(2, QLatin1Char('0'));
    *cents = euros.toLongLong() * 100 + fraction.toLongLong();
    return true;
}

// An issued invoice by its number; a draft by its code, so the refusal for drafts can be seen.
bool findInvoice(QSqlDatabase db, const QString &number, qint64 *invoiceId, QString *error)
{
    QSqlQuery find(db);
    // The IS NULL term is 0 for a row with an invoice number and 1 for one without, so a numbered
    // invoice wins when another row's draft code matches the same text.
    if (!prepareQuery(find,
                      QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number = ? OR draft_code = ? "
                                     "ORDER BY invoice_number IS NULL LIMIT 1"),
                      error))
        return false;
    // Positional placeholders take one value each, so the same text is bound twice.
    find.addBindValue(number);
    find.addBindValue(number);
    if (!execPrepared(find, error))
        return false;
    // No row is reported as a failure with its own text. The caller's id stays untouched on that
    // path.
    if (!find.next()) {
        *error = QStringLiteral("Keine Rechnung %1.").arg(number);
        return false;
    }
    *invoiceId = find.value(0).toLongLong();
    return true;
}

} // namespace

static Probe::Registrar payCommand(
    QStringLiteral("pay"),
    QStringLiteral("pay INVOICE_NUMBER YYYY-MM-DD AMOUNT METHOD [NOTE]  book a payment (amount like 400,00; "
                   "method Überweisung|Bar|Karte|Sonstiges), prints the booking id"),
    [](const QStringList &args) {
        const QString usage =
            QStringLiteral("Aufruf: pay RECHNUNGSNUMMER JJJJ-MM-TT BETRAG ZAHLUNGSART [NOTIZ]");
        if (args.size() < 4 || args.size() > 5)
            return Probe::fail(usage);
        NewPayment payment;
        payment.date = QDate::fromString(args.at(1), Qt::ISODate);
        if (!payment.date.isValid())
            return Probe::fail(QStringLiteral("Ungültiges Zahlungsdatum: %1").arg(args.at(1)));
        if (!parseGermanCents(args.at(2), &payment.amountCents))
            return Probe::fail(QStringLiteral("Ungültiger Betrag: %1 (zum Beispiel 400,00)").arg(args.at(2)));
        payment.method = args.at(3);
        // The comparison is exact, including upper and lower case, and the refusal lists the
        // accepted spellings.
        if (!paymentMethods().contains(payment.method))
            return Probe::fail(
                QStringLiteral("Zahlungsart: %1 erwartet.").arg(paymentMethods().join(QStringLiteral(", "))));
        // value() yields an empty string when the optional note is absent, where at() would need
        // the index to exist.
        payment.reference = args.value(4);

        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        qint64 invoiceId = 0;
        if (!findInvoice(db, args.at(0), &invoiceId, &error))
            return Probe::fail(error);
        qint64 paymentId = 0;
        // The callback agrees to whatever check it is handed, so a booking is not held up by a
        // question. A false return still ends the command with the error text.
        if (!bookInvoicePayment(
                db, invoiceId, payment, [](const PaymentCheck &) { return true; }, &paymentId, &error))
            return Probe::fail(QStringLiteral("Zahlung: ") + error);
        Probe::print(QString::number(paymentId));
        return 0;
    });

static Probe::Registrar reverseCommand(
    QStringLiteral("reverse"),
    QStringLiteral(
        "reverse PAYMENT_ID REASON  cancel a payment by a counter-booking, prints the reversal id"),
    [](const QStringList &args) {
        bool ok = false;
        // A missing argument reads as an empty string and fails the conversion, so parsing may
        // come before the count is checked.
        const qint64 paymentId = args.value(0).toLongLong(&ok);
        if (args.size() != 2 || !ok || paymentId <= 0)
            return Probe::fail(QStringLiteral("Aufruf: reverse ZAHLUNGS-ID GRUND"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);

        // The command line names only the payment, but both reversal calls below also need the
        // invoice it belongs to.
        QSqlQuery owner(db);
        if (!prepareQuery(owner, QStringLiteral("SELECT invoice_id FROM tl_invoice_payments WHERE id = ?"),
                          &error))
            return Probe::fail(error);
        owner.addBindValue(paymentId);
        if (!execPrepared(owner, &error))
            return Probe::fail(error);
        // A counter-booking's own id is no payment: the dialog's message for a row that is gone.
        if (!owner.next())
            return Probe::fail(QStringLiteral("Gegenbuchung: Originalzahlung nicht mehr vorhanden."));
        const qint64 invoiceId = owner.value(0).toLongLong();
        // One row was fetched and the SELECT is still active. It is ended here, before the
        // reversal calls work on the same database.
        owner.finish();

        ReversalCandidate candidate;
        qint64 reversalId = 0;
        // The check fills the candidate that the booking then uses. The || stops at the first
        // failure, so nothing is booked after a failed check, and one message path serves both
        // steps. The reversal is dated with the current day.
        if (!checkPaymentReversal(db, invoiceId, paymentId, &candidate, &error) ||
            !bookPaymentReversal(db, invoiceId, candidate, args.at(1), QDate::currentDate(), &reversalId,
                                 &error))
            return Probe::fail(QStringLiteral("Gegenbuchung: ") + error);
        Probe::print(QString::number(reversalId));
        return 0;
    });

static Probe::Registrar paidCommand(
    QStringLiteral("paid"),
    QStringLiteral("paid INVOICE_NUMBER  gross, paid and open amount as the payments dialog shows them"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: paid RECHNUNGSNUMMER"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        qint64 invoiceId = 0;
        if (!findInvoice(db, args.at(0), &invoiceId, &error))
            return Probe::fail(error);
        InvoicePaymentSummary summary;
        // All three amounts come from one summary, so they belong to the same reading of the
        // invoice.
        if (!loadInvoicePaymentSummary(db, invoiceId, &summary, &error))
            return Probe::fail(QStringLiteral("Zahlungen: ") + error);
        Probe::print(QStringLiteral("Brutto ") + formatCentsDe(summary.grossCents));
        Probe::print(QStringLiteral("Bezahlt ") + formatCentsDe(summary.paidCents));
        Probe::print(QStringLiteral("Offen ") + formatCentsDe(summary.openCents));
        return 0;
    });
