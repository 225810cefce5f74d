/*
 * Fills the real payments page without showing it and prints its table and footer, so the output
 * follows the page's own loading and filtering. Arguments are turned into the widget states a user
 * would set: payment method first, then search text, then further blocks. The page works on the
 * named connection and has to be gone before that connection is closed, hence the inner block.
 */
#include "tools/tlprobe/probe.h"

#include "core/ui/search_debounce.h"
#include "payments/ui/payment_overview_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTextStream>

// The journal of the page "Zahlungen" as the page fills it, one booking a line, then its footer:
// the first block, or with --all every block.

static Probe::Registrar paymentJournalCommand(
    QStringLiteral("payment-journal"),
    QStringLiteral("payment-journal [--all] [SEARCH [METHOD]]  the payments page's first block (--all: every "
                   "block) and footer line"),
    [](const QStringList &arguments) {
        QStringList args = arguments;
        // Removing the option before the count lets it stand anywhere among the search text and
        // the method.
        const bool all = args.removeAll(QStringLiteral("--all")) > 0;
        if (args.size() > 2)
            return Probe::fail(QStringLiteral("Aufruf: payment-journal [--all] [SUCHE [ZAHLUNGSART]]"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        int result = 0;
        {
            TlPaymentOverviewWidget page(connection);
            if (args.size() == 2) {
                // findText returns -1 for a text the filter does not offer, so the page's own
                // entries decide which methods are accepted.
                const int index = page.methodFilter()->findText(args.at(1));
                if (index < 0)
                    result = Probe::fail(QStringLiteral("Unbekannte Zahlungsart: ") + args.at(1));
                page.methodFilter()->setCurrentIndex(index);
            }
            if (result == 0) {
                if (!args.isEmpty()) {
                    page.searchBox()->setText(args.first());
                    // Setting the text leaves the search to a delayed run. It is triggered here at
                    // once, because the table is read without waiting for a timer.
                    TlSearchDebounce::runPending(page.searchBox());
                }
                // Without the option the left side is false and no further block is requested.
                // With it, loading goes on until loadNextBlock returns false.
                while (all && page.loadNextBlock()) {
                }
                QTextStream out(stdout);
                QTableWidget *table = page.journalTable();
                for (int row = 0; row < table->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < table->columnCount(); ++column)
                        cells << table->item(row, column)->text();
                    out << cells.join(QLatin1Char('\t')) << '\n';
                }
                // The stream has its own buffer. Flushing it puts the table rows out before the
                // footer, which is printed by another route.
                out.flush();
                Probe::print(page.footerLabel()->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
            }
        }
        Probe::closeDatabase(connection);
        return result;
    });
