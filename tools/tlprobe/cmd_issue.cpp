/*
 * Issues a draft invoice from command line options. parseArgs turns the options into IssueArgs;
 * the command finds the draft, has it checked, and combines options, seller and selected advances
 * into an IssueInput. That input must pass its own checks before buildIssueRequest makes the
 * request that runInvoiceIssue carries out. The order is binding, since each step uses the results
 * of the one before, and a refusal at any step ends the command before the invoice is issued.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "sales/invoice_issue.h"

#include <QDate>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

const QString kUsage =
    QStringLiteral("Aufruf: issue ENTWURFSCODE [--kind Rechnung|Abschlagsrechnung|Schlussrechnung] "
                   "[--advance RECHNUNGSNUMMER]... [--service-date JJJJ-MM-TT] [--skonto PROZENT TAGE]");

// The initial values stand for options that were not given. kindIndex is a position in
// issueDocumentKinds(), and an invalid serviceDate means that the issue date of the draft is used.
struct IssueArgs
{
    QString draftCode;
    int kindIndex = kKindInvoice;
    QStringList advances;
    QDate serviceDate;
    double skontoPercent = 0.0;
    int skontoDays = 10;
};

// The usage text is set first, so a bare return false reports wrong usage, while the branches with
// a more exact message overwrite it. After success error still holds the usage text, so only the
// return value tells the outcome.
bool parseArgs(const QStringList &args, IssueArgs *parsed, QString *error)
{
    *error = kUsage;
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return false;
    parsed->draftCode = args.first();
    for (int i = 1; i < args.size(); ++i) {
        const QString &option = args.at(i);
        // value() gives an empty string past the end of the list; the branches check the index
        // themselves before they rely on it.
        const QString value = args.value(i + 1);
        if (option == QLatin1String("--kind") && i + 1 < args.size()) {
            // indexOf gives -1 for a name that is not in the list, and the comparison includes
            // case.
            parsed->kindIndex = int(issueDocumentKinds().indexOf(value));
            if (parsed->kindIndex < 0) {
                *error = QStringLiteral("Unbekannte Belegart: %1").arg(value);
                return false;
            }
            ++i;
        } else if (option == QLatin1String("--advance") && i + 1 < args.size()) {
            // The option may be repeated: "--advance A --advance B" collects both numbers.
            parsed->advances << value;
            ++i;
        } else if (option == QLatin1String("--service-date") && i + 1 < args.size()) {
            parsed->serviceDate = QDate::fromString(value, Qt::ISODate);
            if (!parsed->serviceDate.isValid()) {
                *error = QStringLiteral("Ungültiges Leistungsdatum: %1").arg(value);
                return false;
            }
            ++i;
        } else if (option == QLatin1String("--skonto") && i + 2 < args.size()) {
            bool percentOk = false;
            bool daysOk = false;
            // A decimal comma is turned into a point first, so "2,5" and "2.5" both give 2.5
            // whatever the system locale is.
            parsed->skontoPercent =
                QLocale::c().toDouble(QString(value).replace(QLatin1Char(','), QLatin1Char('.')), &percentOk);
            parsed->skontoDays = args.at(i + 2).toInt(&daysOk);
            // The dialog's spin boxes offer no other values.
            if (!percentOk || !daysOk || parsed->skontoPercent < 0 || parsed->skontoPercent > 99.99 ||
                parsed->skontoDays < 1 || parsed->skontoDays > 365) {
                *error = QStringLiteral("Skonto: PROZENT 0 bis 99,99 und TAGE 1 bis 365 erwartet.");
                return false;
            }
            // Two values were consumed. With "--skonto" at index 1 this gives 3, and the loop's
            // own increment moves on to index 4.
            i += 2;
        } else {
            // Reached by an unknown option and also by a known one with too few values after it.
            return false;
        }
    }
    return true;
}

// Brings a refusal from the issue steps into the form "title: text" and ends the command with it.
int refused(const IssueRefusal &refusal)
{
    return Probe::fail(refusal.title + QStringLiteral(": ") + refusal.text);
}

} // namespace

// The issue dialog's road without the dialog: the seller as the dialog prefills it, every question
// answered yes.
static Probe::Registrar issueCommand(
    QStringLiteral("issue"),
    QStringLiteral("issue DRAFT_CODE [--kind Rechnung|Abschlagsrechnung|Schlussrechnung] [--advance "
                   "INVOICE_NUMBER]... [--service-date YYYY-MM-DD] [--skonto PERCENT DAYS]  issue a draft, "
                   "prints the invoice number"),
    [](const QStringList &args) {
        IssueArgs parsed;
        QString error;
        if (!parseArgs(args, &parsed, &error))
            return Probe::fail(error);
        QString connection;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);

        QSqlQuery find(db);
        if (!prepareQuery(find, QStringLiteral("SELECT id FROM tl_invoices WHERE draft_code=?"), &error))
            return Probe::fail(error);
        find.addBindValue(parsed.draftCode);
        if (!execPrepared(find, &error))
            return Probe::fail(error);
        if (!find.next())
            return Probe::fail(QStringLiteral("Kein Entwurf %1.").arg(parsed.draftCode));
        const qint64 draftId = find.value(0).toLongLong();
        // Left open, the look-up would hold its read lock into the issue transaction.
        find.finish();

        IssueDraft draft;
        IssueRefusal refusal;
        if (!checkIssueDraft(db, draftId, QDate::currentDate(), &draft, &refusal))
            return refused(refusal);

        IssueInput input;
        input.seller = prefilledIssueSeller(db);
        input.serviceDate = parsed.serviceDate.isValid() ? parsed.serviceDate : draft.issueDate;
        input.kindIndex = parsed.kindIndex;
        input.skontoPercent = parsed.skontoPercent;
        input.skontoDays = parsed.skontoDays;
        QList<AdvanceCandidate> candidates;
        if (!loadAdvanceCandidates(db, draft.header.partner_id, &candidates, &error))
            return Probe::fail(error);
        // The loop after this one only picks from the candidates, so a number that is not among
        // them would be dropped silently and the invoice issued without that advance. Hence each
        // requested number is checked first.
        for (const QString &number : std::as_const(parsed.advances)) {
            bool listed = false;
            for (const AdvanceCandidate &candidate : std::as_const(candidates))
                listed = listed || candidate.number == number;
            if (!listed)
                return Probe::fail(
                    QStringLiteral("Abschlag %1 steht für diesen Entwurf nicht zur Auswahl.").arg(number));
        }
        // Ticked rows count in the order of the list, as in the dialog.
        for (const AdvanceCandidate &candidate : std::as_const(candidates)) {
            // Going through the candidates also means that a number given twice on the command
            // line selects its row only once.
            if (parsed.advances.contains(candidate.number))
                input.checkedAdvances.append(candidate);
        }

        IssueSelection selection;
        // The second check runs only if the first one passed, so refusal holds the reason of the
        // check that failed.
        if (!checkIssueInput(db, draft, input, &selection, &refusal) ||
            !checkServiceDateTaxStatus(db, draft, input.serviceDate, &refusal))
            return refused(refusal);
        const IssueRequest request = buildIssueRequest(draft, input, selection);
        const QString confirmation =
            issueConfirmationText(request.documentKind, draft.header.customer_name, request.advances,
                                  draft.smallBusiness, issueTotalsFor(draft, input, selection));
        // Only the first paragraph of the confirmation is printed, up to the first blank line. It
        // appears before the invoice is issued, so it can be followed by a refusal; the number on
        // the last line is the sign of success.
        Probe::print(confirmation.section(QStringLiteral("\n\n"), 0, 0));

        QString number;
        if (!runInvoiceIssue(db, request, &number, &refusal))
            return refused(refusal);
        // The seller is remembered only after the invoice has been issued, so a refused attempt
        // leaves the remembered one as it was.
        rememberIssueSeller(request);
        Probe::print(number);
        return 0;
    });
