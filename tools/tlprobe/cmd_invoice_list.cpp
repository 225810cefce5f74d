/*
 * Prints the invoice list as tab-separated lines followed by the footer. The arguments are checked
 * completely before the database is opened; loadInvoiceList then applies search and filter with
 * today's date and returns the rows and the footer together.
 */
#include "tools/tlprobe/probe.h"

#include "core/value_helpers.h"
#include "payments/invoice_list.h"

#include <QDate>
#include <QSqlDatabase>
#include <QTextStream>

// The invoice page's list without the page: the same rows, states and footer.

static Probe::Registrar invoiceListCommand(
    QStringLiteral("invoice-list"),
    QStringLiteral("invoice-list [SEARCH] [--filter 0-4]  the invoice list: number, state, gross, open; "
                   "the footer last"),
    [](const QStringList &args) {
        const QString usage = QStringLiteral("Aufruf: invoice-list [SUCHE] [--filter 0-4]");
        QString search;
        bool searchGiven = false;
        int filter = InvoiceListFilter::All;
        for (int i = 0; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--filter")) {
                bool ok = false;
                // The increment consumes the filter value so that the loop does not take it for
                // the search text. If the value is absent, ok stays false and the usage text
                // follows.
                filter = i + 1 < args.size() ? args.at(++i).toInt(&ok) : -1;
                if (!ok || filter < InvoiceListFilter::All || filter > InvoiceListFilter::Drafts)
                    return Probe::fail(usage);
            } else if (!searchGiven) {
                // A flag records that a search was given, because an empty argument is a valid
                // search text and must still make a second one an error.
                search = args.at(i);
                searchGiven = true;
            } else {
                return Probe::fail(usage);
            }
        }
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        InvoiceListResult list;
        if (!loadInvoiceList(QSqlDatabase::database(connection), search, filter, QDate::currentDate(), &list,
                             &error))
            return Probe::fail(error);
        QTextStream out(stdout);
        // A row that has not been issued shows a dash in place of an open amount.
        for (const InvoiceListRow &row : list.rows)
            out << row.shownNumber() << '\t' << row.stateText << '\t' << formatCentsDe(row.grossCents) << '\t'
                << (row.issued ? formatCentsDe(row.openCents) : QStringLiteral("—")) << '\n';
        out << list.footerText() << '\n';
        return 0;
    });
