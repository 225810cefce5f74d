/*
 * Computes the VAT evaluation for the month, quarter or year around a date and prints it as lines
 * separated by semicolons. The words on the command line become a period kind and a tax basis, the
 * kind and date become start and end, and evaluateTax returns everything to be printed in one
 * object. An unusable connection is the one evaluation outcome treated as a failure.
 */
#include "tools/tlprobe/probe.h"

#include "core/value_helpers.h"
#include "payments/tax_evaluation.h"

#include <QDate>
#include <QSqlDatabase>

// The tax evaluation of one period as the tax page computes it: the sums rows, then the notes,
// then the data errors. Data errors are a result, not a failure of the command.
static Probe::Registrar taxEval(
    QStringLiteral("tax-eval"),
    QStringLiteral(
        "tax-eval monat|quartal|jahr YYYY-MM-DD soll|ist  VAT evaluation of the period of that date"),
    [](const QStringList &args) {
        const QString usage = QStringLiteral("Aufruf: tax-eval monat|quartal|jahr YYYY-MM-DD soll|ist");
        if (args.size() != 3)
            return Probe::fail(usage);
        const QStringList kinds = {QStringLiteral("monat"), QStringLiteral("quartal"),
                                   QStringLiteral("jahr")};
        // The position in the list is the kind passed on, 0 for monat, 1 for quartal and 2 for
        // jahr, so the order of the words must not change. An unknown word gives -1.
        const int kind = int(kinds.indexOf(args.at(0).toLower()));
        // The fixed pattern accepts a plain calendar date only; other text gives an invalid date
        // and the usage line.
        const QDate reference = QDate::fromString(args.at(1), QStringLiteral("yyyy-MM-dd"));
        const QString basisText = args.at(2).toLower();
        if (kind < 0 || !reference.isValid() ||
            (basisText != QStringLiteral("soll") && basisText != QStringLiteral("ist")))
            return Probe::fail(usage);

        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const auto [start, end] = taxPeriodBounds(kind, reference);
        const TaxEvaluation evaluation =
            evaluateTax(QSqlDatabase::database(connection),
                        basisText == QStringLiteral("ist") ? TaxBasis::Cash : TaxBasis::Accrual, start, end);
        // The evaluation was returned by value and the temporary database handle ended with the
        // statement above, so the connection can be closed before printing.
        Probe::closeDatabase(connection);
        if (!evaluation.connectionUsable)
            return Probe::fail(evaluation.summary);
        // Net and tax are formatted from cents, and the four fields keep their places. Notes and
        // data errors carry a leading word instead, which lets a reader of the output tell the
        // kinds of line apart.
        for (const TaxSummaryRow &row : evaluation.sums)
            Probe::print(
                QStringList{row.label, formatCentsDe(row.net), formatCentsDe(row.tax), row.note}.join(
                    QLatin1Char(';')));
        for (const QString &note : evaluation.notes)
            Probe::print(QStringLiteral("Hinweis;") + note);
        for (const QString &dataError : evaluation.dataErrors)
            Probe::print(QStringLiteral("Datenfehler;") + dataError);
        return 0;
    });
