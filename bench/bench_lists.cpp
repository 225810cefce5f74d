/*
 * Opens the main window repeatedly to time its first frame, then keeps one window open and visits
 * the invoice, partner and item pages in turn. On each page it times the list reload as the user
 * gets it and, separately, the bare SELECT on the window's own connection, so the difference shows
 * what filling the widgets costs. Each figure is the median of the same number of runs, and events
 * left over from a reload are worked off outside the clock. A failed SELECT leaves its text in the
 * shared error string, which is checked before anything is reported.
 */
#include "tools/tlprobe/probe.h"

#include "app/main_window.h"
#include "masterdata/item_records.h"
#include "masterdata/ui/item_manager_widget.h"
#include "masterdata/ui/partner_page.h"
#include "payments/invoice_list.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Median milliseconds of the list reloads, their SELECTs alone and the first frame of the window.
namespace {

// Takes a copy because sorting reorders it. An even count averages the middle two: 4, 1, 3, 2
// sorts to 1, 2, 3, 4 and gives 2.5. At least one value is required, which the check for repeat <
// 1 ensures.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The clock is read before between() runs, so clean-up such as settle() doesn't count but still
// happens ahead of the next run.
double timed(int repeat, const std::function<void()> &work, const std::function<void()> &between = {})
{
    std::vector<double> runs;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        runs.push_back(clock.nsecsElapsed() / 1e6);
        if (between)
            between();
    }
    return median(runs);
}

void report(const QString &name, double milliseconds)
{
    Probe::print(QStringLiteral("%1 %2").arg(name).arg(milliseconds, 0, 'f', 1));
}

// Steps through a SELECT forward-only and touches every column, as a fill loop would read it.
bool stepThrough(QSqlDatabase db, const QString &sql, const QList<std::pair<QString, QVariant>> &binds,
                 QString *error)
{
    QSqlQuery query(db);
    // Forward-only spares the query from caching rows for stepping back, which this loop doesn't
    // need.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        *error = query.lastError().text();
        return false;
    }
    // An empty name binds by position in the list, otherwise by placeholder name. The invoice
    // search passes three unnamed values, the partner and item lists one named value.
    for (int i = 0; i < binds.size(); ++i) {
        if (binds.at(i).first.isEmpty())
            query.bindValue(i, binds.at(i).second);
        else
            query.bindValue(binds.at(i).first, binds.at(i).second);
    }
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    const int columns = query.record().count();
    // The values are fetched and dropped; reading them is the work being timed.
    while (query.next())
        for (int c = 0; c < columns; ++c)
            query.value(c);
    return true;
}

// Paints until the first frame of the window has been drawn.
class FirstPaint : public QObject
{
public:
    // Filtering on the application object catches the paint events of child widgets too, not just
    // those sent to the window itself.
    explicit FirstPaint(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    // The flag is set just before the widget handles the event. By the time processEvents()
    // returns to the waiting loop, that paint has been carried out. Returning false lets the event
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            painted = true;
        return false;
    }

private:
    QWidget *m_window;
};

// Up to five rounds of about 50 ms each. A round ends early when nothing is pending, so an idle
// loop costs almost nothing, and later rounds pick up events that earlier ones have posted.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

static Probe::Registrar benchLists(
    QStringLiteral("bench-lists"),
    QStringLiteral("bench-lists [REPEAT]  median ms of list reloads, their SELECTs and the first frame"),
    [](const QStringList &args) {
        bool ok = true;
        // Without an argument each figure is the median of five runs.
        const int repeat = args.isEmpty() ? 5 : args.first().toInt(&ok);
        if (args.size() > 1 || !ok || repeat < 1)
            return Probe::fail(QStringLiteral("Aufruf: bench-lists [REPEAT]"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QString path = QSqlDatabase::database(connection, false).databaseName();

        std::vector<double> frames;
        for (int i = 0; i < repeat; ++i) {
            // The clock starts before construction, so the figure covers building the window as
            // well as showing it. Destroying it at the end of the round isn't counted.
            QElapsedTimer clock;
            clock.start();
            auto window = std::make_unique<MainWindow>(path);
            FirstPaint watch(window.get());
            window->show();
            while (!watch.painted)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frames.push_back(clock.nsecsElapsed() / 1e6);
        }

        auto window = std::make_unique<MainWindow>(path);
        window->show();
        settle();
        // This handle shares the window's connection, so the bare SELECTs run under the same
        // connection settings as the reloads.
        QSqlDatabase db = window->database;
        if (!db.isOpen())
            return Probe::fail(QStringLiteral("Datenbank nicht geöffnet"));

        window->navigation->setCurrentRow(TlRow::Invoices);
        settle();
        // The page has no meta-object of its own: found by its name.
        auto *invoices = static_cast<InvoiceManagerWidget *>(
            window->findChild<QWidget *>(QStringLiteral("tolvanis_invoice_manager")));
        if (!invoices)
            return Probe::fail(QStringLiteral("Rechnungsseite fehlt"));
        const auto setSearch = [](QLineEdit *field, const QString &text) {
            // The text alone, without the reload its change would start.
            const bool blocked = field->blockSignals(true);
            field->setText(text);
            field->blockSignals(blocked);
        };
        setSearch(invoices->searchField(), QString());
        // The empty search text makes this the unfiltered reload; the next measurement repeats it
        // with a term, as after a keystroke.
        const double invoiceReload = timed(
            repeat, [&] { reloadInvoiceList(invoices); }, settle);
        const QString koch = QStringLiteral("Koch");
        setSearch(invoices->searchField(), koch);
        const double invoiceKeystroke = timed(
            repeat, [&] { reloadInvoiceList(invoices); }, settle);
        const QString kochPattern = QStringLiteral("%Koch%");
        // The lambda can't end the command itself. Its error text stays set, since later
        // successful queries don't clear it, and the check ahead of the reports stops the run.
        double invoiceSelect = timed(repeat, [&] {
            if (!stepThrough(db, invoiceListStatement(),
                             {{{}, kochPattern}, {{}, kochPattern}, {{}, kochPattern}}, &error))
                Probe::fail(error);
        });
        // Puts the unfiltered list back before leaving the page, so the search doesn't linger into
        // the later measurements.
        setSearch(invoices->searchField(), QString());
        reloadInvoiceList(invoices);

        window->navigation->setCurrentRow(TlRow::Partners);
        settle();
        const double partnerReload = timed(
            repeat, [&] { reloadPartnerList(window.get()); }, settle);
        // The bound "%%" is the "%Koch%" pattern with an empty search text, matching the reload
        // without a term.
        const double partnerSelect = timed(repeat, [&] {
            if (!stepThrough(db, partnerListStatement(0, 0),
                             {{QStringLiteral(":term"), QStringLiteral("%%")}}, &error))
                Probe::fail(error);
        });

        window->navigation->setCurrentRow(TlRow::Items);
        settle();
        auto *items = window->findChild<ItemManagerWidget *>();
        if (!items)
            return Probe::fail(QStringLiteral("Artikelseite fehlt"));
        const double itemReload = timed(
            repeat, [&] { items->reloadItemList(); }, settle);
        const double itemSelect = timed(repeat, [&] {
            if (!stepThrough(db, itemListStatement(ItemFilter::ActiveAll),
                             {{QStringLiteral(":search"), QStringLiteral("%%")}}, &error))
                Probe::fail(error);
        });
        if (!error.isEmpty())
            return Probe::fail(error);

        report(QStringLiteral("invoice-reload"), invoiceReload);
        report(QStringLiteral("invoice-keystroke"), invoiceKeystroke);
        report(QStringLiteral("invoice-search-select"), invoiceSelect);
        report(QStringLiteral("partner-reload"), partnerReload);
        report(QStringLiteral("partner-select"), partnerSelect);
        report(QStringLiteral("item-reload"), itemReload);
        report(QStringLiteral("item-select"), itemSelect);
        report(QStringLiteral("first-frame"), median(frames));
        // Destroys the window while db still exists; at the closing brace db, declared later,
        // would go first.
        window.reset();
        return 0;
    });
