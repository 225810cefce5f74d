/*
 * Drives the real main window with synthetic clicks and keys and reports the longest time its
 * event loop was blocked per action. Each scenario first brings the page into a known state, lets
 * that settle unmeasured, then arms the meter, sends the input and waits until painting has
 * stopped. StallMeter and DialogCloser both watch paint events on the application object: one to
 * find the end of an action, the other to take down dialogs that would otherwise stay open. The
 * catalogue pages are measured last, from a callback queued before the browser opens, with the
 * closer switched off.
 */
#include "tools/tlprobe/probe.h"

#include "app/main_window.h"
#include "bench/dn_delivery.h"
#include "bench/dn_import_bench.h"
#include "core/prompt.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_paged_query.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "masterdata/ui/item_manager_widget.h"
#include "payments/ui/tax_overview_widget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

// How long the window stops answering while a page action runs: a 5 ms timer ticks through every
// event loop, nested ones included, and the longest gap between two ticks from the input event
// until the result has painted and the loop has stayed idle for 300 ms is the action's figure.
namespace {

constexpr qint64 kIdleNs = 300'000'000;

// Measures between arm() and stop(). Ticks at 0, 5, 180 and 185 ms give gaps of 5, 175 and 5, so
// the result is 175. The timer's own interval is part of each gap, so even a loop that never
// blocks reads about 5 ms rather than 0.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_clock.start();
        // A precise timer keeps to the millisecond, so timer slack isn't mistaken for a stall.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
        qApp->installEventFilter(this);
    }
    ~StallMeter() override { qApp->removeEventFilter(this); }

    // Moving m_last to now makes the first gap start at the input and not at the previous tick.
    // Clearing m_painted forces settled() to wait for a new paint, which is why the old
    // m_lastPaint can be left as it is.
    void arm()
    {
        m_last = m_clock.nsecsElapsed();
        m_maxGap = 0;
        m_painted = false;
        m_armed = true;
    }
    // The loop has painted since the input and has been idle (nothing painted) for 300 ms.
    bool settled() const { return m_painted && m_clock.nsecsElapsed() - m_lastPaint >= kIdleNs; }
    double stop()
    {
        // Closes the gap still open since the last timer tick, so a block that lasts right up to
        // this call is counted. It must come before disarming, because tick() ignores gaps while
        // m_armed is false.
        tick();
        m_armed = false;
        return m_maxGap / 1e6;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_armed && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_painted = true;
            m_lastPaint = m_clock.nsecsElapsed();
        }
        return false;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_armed)
            m_maxGap = std::max(m_maxGap, now - m_last);
        // Advances while disarmed as well; only the maximum is tied to m_armed.
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    // These three are nanoseconds on m_clock, which is started once and never reset; only stop()
    // converts to milliseconds.
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
    qint64 m_lastPaint = 0;
    bool m_painted = false;
    bool m_armed = false;
};

// Closes every dialog but a busy window once it has painted, as a user would who only looks.
class DialogCloser : public QObject
{
public:
    DialogCloser() { qApp->installEventFilter(this); }
    ~DialogCloser() override { qApp->removeEventFilter(this); }
    // Switched off while a dialog has to stay open for measuring.
    bool enabled = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!enabled || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        // The painted widget may be any child, so the dialog is looked up through its top-level
        // window.
        auto *dialog = qobject_cast<QDialog *>(static_cast<QWidget *>(watched)->window());
        // Progress dialogs belong to running work and are left alone. The set keeps several paints
        // of one dialog from queuing several closes.
        if (!dialog || qobject_cast<QProgressDialog *>(dialog) || m_closing.contains(dialog))
            return false;
        m_closing.insert(dialog);
        QPointer<QDialog> guard(dialog);
        // The zero timer puts reject() after the current paint event instead of inside it. With
        // the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [this, guard] {
            m_closing.remove(guard.data());
            if (guard)
                guard->reject();
        });
        return false;
    }

private:
    QSet<QDialog *> m_closing;
};

// Runs the loop until the meter has settled and done() holds (at most a minute).
void waitSettled(StallMeter &meter, const std::function<bool()> &done = {})
{
    // The nested loop keeps the meter's timer running while this waits, and the condition is
    // polled every 10 ms.
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (meter.settled() && (!done || done()))
            loop.quit();
    });
    check.start();
    // Bound to loop, so the pending time-out vanishes with it when the wait ends early. Reaching
    // the limit returns in the same way as settling does.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Unmeasured steps between the measured ones: their paints and reloads are over before the next.
void settle(StallMeter &meter)
{
    meter.arm();
    // Something to paint, so that an action that paints nothing still settles.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->update();
    waitSettled(meter);
    // Only disarms the meter; the figure is thrown away.
    meter.stop();
}

// Arming comes before the input, so work done synchronously inside the click counts. If the input
// runs a loop of its own, for instance a modal dialog, the ticks go on there and only its blocked
// stretches add to the gap.
double measure(StallMeter &meter, const std::function<void()> &input, const std::function<bool()> &done = {})
{
    meter.arm();
    input();
    waitSettled(meter, done);
    return meter.stop();
}

void clickRow(QListWidget *navigation, int row)
{
    // The click goes to the viewport at the item's visible rectangle, so the row has to be
    // scrolled into view first.
    navigation->scrollToItem(navigation->item(row));
    const QRect rect = navigation->visualItemRect(navigation->item(row));
    QTest::mouseClick(navigation->viewport(), Qt::LeftButton, {}, rect.center());
    // Stops the whole program, as the figures that follow would otherwise describe the wrong page.
    if (navigation->currentRow() != row)
        qFatal("navigation row %d not reached", row);
}

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The visible button of that text, else the panel action that stands for it.
bool clickOrTrigger(QWidget *root, const QString &text)
{
    // The text has to match exactly, including a leading "+" or a trailing ellipsis. Buttons must
    // be visible, whereas actions are taken by text alone. Returns false if neither exists.
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == text) {
            click(button);
            return true;
        }
    for (QAction *action : root->findChildren<QAction *>())
        if (action->text() == text) {
            action->trigger();
            return true;
        }
    return false;
}

// Runs are kept in the order they were made, because the first one is reported separately.
struct Figure
{
    QString name;
    std::vector<double> runs;
};

// Keeps the first, often slower run out of the median: 40, 12, 10, 11 prints 40 as the first
// figure and, from the sorted 10, 11, 12, the value 11. A single run serves as both figures, and
// an empty list prints nothing.
void report(const Figure &figure)
{
    if (figure.runs.empty())
        return;
    std::vector<double> rest(figure.runs.begin() + 1, figure.runs.end());
    std::sort(rest.begin(), rest.end());
    const double median = rest.empty() ? figure.runs.front() : rest.at(rest.size() / 2);
    Probe::print(QStringLiteral("%1-first %2").arg(figure.name).arg(figure.runs.front(), 0, 'f', 1));
    Probe::print(QStringLiteral("%1 %2").arg(figure.name).arg(median, 0, 'f', 1));
}

// Returns 0 when the catalogue is empty or the query fails.
int supplierWithMostArticles(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT supplier_id FROM datanorm_catalog GROUP BY supplier_id ORDER BY "
                                  "count(*) DESC LIMIT 1")) &&
        query.next())
        return query.value(0).toInt();
    return 0;
}

// A supplier of its own for the import that leaves rows pending before each opening of the browser.
int benchSupplier(QSqlDatabase db, QString *error)
{
    // Looks the supplier up by name first, so repeated runs on one database reuse the same row. A
    // result of 0 means that the insert failed and error holds the reason.
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT id FROM business_partners WHERE name='Bench Nachschub' AND "
                                  "is_supplier=1")) &&
        query.next())
        return query.value(0).toInt();
    if (!query.exec(QStringLiteral("INSERT INTO business_partners(name,is_customer,is_supplier) VALUES("
                                   "'Bench Nachschub',0,1)"))) {
        *error = query.lastError().text();
        return 0;
    }
    return query.lastInsertId().toInt();
}

} // namespace

static Probe::Registrar benchUiStalls(
    QStringLiteral("bench-ui-stalls"),
    QStringLiteral("bench-ui-stalls  longest stall in ms of page actions in the real window (first run, "
                   "median of 3)"),
    [](const QStringList &args) {
        if (!args.isEmpty())
            return Probe::fail(QStringLiteral("Aufruf: bench-ui-stalls"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QString path = QSqlDatabase::database(connection, false).databaseName();
        // Dialogs show for real; the closer takes them down after their first paint.
        TlPrompt::setTestMode(false);

        // Holds the generated delivery and deletes it at the end of the command. The files are
        // written once and imported again before each opening of the browser.
        QTemporaryDir work;
        DnDeliverySpec pendingSpec;
        pendingSpec.articles = 19000;
        pendingSpec.skuPrefix = QStringLiteral("NACH");
        DnDeliveryFiles pending;
        if (!work.isValid() ||
            !writeDnDelivery(work.path(), QStringLiteral("NACHSCHUB"), pendingSpec, &pending, &error))
            return Probe::fail(error.isEmpty() ? work.errorString() : error);

        // Both exist before the window, so dialogs and paints during its construction are already
        // seen, and both outlive it.
        StallMeter meter;
        DialogCloser closer;
        MainWindow window(path);
        // A fixed size keeps the painted area and the number of visible rows comparable between
        // runs.
        window.resize(1280, 800);
        window.show();
        QSqlDatabase db = window.database;
        if (!db.isOpen())
            return Probe::fail(QStringLiteral("Datenbank nicht geöffnet"));
        settle(meter);
        QListWidget *navigation = window.navigation;
        // One first run plus three for the median.
        const int runs = 4;

        QList<Figure> figures;
        // The settle() between before() and the measurement keeps the paints and reloads of the
        // preparation out of the figure. Since measure() arms the meter afresh, before() may
        // itself call settle().
        const auto run = [&](const QString &name, const std::function<void()> &before,
                             const std::function<void()> &input) {
            Figure figure{name, {}};
            for (int i = 0; i < runs; ++i) {
                before();
                settle(meter);
                figure.runs.push_back(measure(meter, input));
            }
            figures.append(figure);
        };

        // Starting from the offers page makes each click a real page change, not a click on the
        // row already selected.
        run(
            QStringLiteral("payments"), [&] { clickRow(navigation, TlRow::Offers); },
            [&] { clickRow(navigation, TlRow::Payments); });
        run(
            QStringLiteral("tax"), [&] { clickRow(navigation, TlRow::Offers); },
            [&] { clickOrTrigger(&window, QStringLiteral("Steuerauswertung")); });

        auto *tax = window.findChild<TlTaxOverviewWidget *>(QStringLiteral("tl_tax_overview"));
        run(
            QStringLiteral("tax-refresh"),
            [&] {
                // Enters the page only if another one is showing; the period and date are then set
                // alike for each run, so the refreshes cover the same month.
                if (navigation->currentRow() != TlRow::Tax)
                    clickOrTrigger(&window, QStringLiteral("Steuerauswertung"));
                if (tax) {
                    tax->periodBox->setCurrentIndex(TaxPeriodMonth);
                    tax->referenceDate->setDate(QDate::currentDate().addMonths(-2));
                }
            },
            [&] {
                clickOrTrigger(tax ? static_cast<QWidget *>(tax) : &window,
                               QStringLiteral("Auswertung aktualisieren"));
            });

        QWidget *invoices = window.findChild<QWidget *>(QStringLiteral("tolvanis_invoice_manager"));
        run(
            QStringLiteral("new-invoice"), [&] { clickRow(navigation, TlRow::Invoices); },
            [&] { clickOrTrigger(invoices ? invoices : &window, QStringLiteral("+ Neue Rechnung")); });

        auto *items = window.findChild<ItemManagerWidget *>();
        // The search starts at the parent because the button may sit beside the item widget rather
        // than inside it. Without the widget, the whole window is searched.
        QWidget *itemPage = items ? static_cast<QWidget *>(items->parentWidget()) : &window;
        // Made once, so that each opening has only what an import leaves behind to take over.
        ensureDnBrowseIndex(db, &window);
        const int pendingSupplier = benchSupplier(db, &error);
        run(
            QStringLiteral("wholesaler-browser"),
            [&] {
                clickRow(navigation, TlRow::Items);
                QSqlQuery drop(db);
                // Dropped before each import, so an index left from the round before isn't carried
                // over.
                drop.exec(QStringLiteral("DROP INDEX IF EXISTS idx_dn_supplier_sku_nocase"));
                QString importError;
                // Inside the lambda a failed import can only be reported; it doesn't end the
                // scenario.
                if (!importDnFiles(pending, path, pendingSupplier, true, &importError))
                    Probe::fail(importError);
            },
            [&] { clickOrTrigger(itemPage, QStringLiteral("Großhändlerartikel anzeigen …")); });

        QTableWidget *itemTable = items ? items->findChild<QTableWidget *>() : nullptr;
        run(
            QStringLiteral("item-ctrl-end"),
            [&] {
                clickRow(navigation, TlRow::Items);
                if (!items || !itemTable)
                    return;
                // Reloading and going to the first row gives each Ctrl+End the same full distance
                // to the end of the list.
                items->reloadItemList();
                itemTable->setFocus();
                QTest::keyClick(itemTable, Qt::Key_Home, Qt::ControlModifier);
            },
            [&] {
                if (itemTable)
                    QTest::keyClick(itemTable, Qt::Key_End, Qt::ControlModifier);
            });

        QLineEdit *partnerSearch = window.partnerSearch;
        run(
            QStringLiteral("partner-clear"),
            [&] {
                clickRow(navigation, TlRow::Partners);
                if (!partnerSearch)
                    return;
                partnerSearch->setFocus();
                // Types a term and lets the filtered list settle, then selects the text, so the
                // measured Backspace empties the field in a single change.
                QTest::keyClicks(partnerSearch, QStringLiteral("Schmidt"));
                settle(meter);
                QTest::keyClick(partnerSearch, Qt::Key_A, Qt::ControlModifier);
            },
            [&] {
                if (partnerSearch)
                    QTest::keyClick(partnerSearch, Qt::Key_Backspace);
            });

        // The browser stays open: its pages are turned from inside its own loop.
        const int supplier = supplierWithMostArticles(db);
        Figure nextPage{QStringLiteral("catalogue-next-page"), {}};
        clickRow(navigation, TlRow::Items);
        settle(meter);
        // The closer would otherwise reject the browser after its first paint.
        closer.enabled = false;
        // Queued before the click further down, because that click may not return until the
        // browser is closed. The callback then runs inside the browser's own event loop.
        QTimer::singleShot(0, &window, [&] {
            DnWholesalerBrowser *browser = nullptr;
            QEventLoop wait;
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
                // Polls the top-level windows until a visible browser turns up, as the click hands
                // back no pointer to it.
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *found = dynamic_cast<DnWholesalerBrowser *>(top); found && found->isVisible())
                        browser = found;
                if (browser)
                    wait.quit();
            });
            poll.start();
            QTimer::singleShot(120000, &wait, &QEventLoop::quit);
            wait.exec();
            // After two minutes without a browser the list of runs stays empty, and report()
            // prints nothing for it.
            if (!browser)
                return;
            settle(meter);
            browser->supplierBox->setCurrentIndex(browser->supplierBox->findData(supplier));
            browser->searchEdit->setText(QStringLiteral("Kugelhahn"));
            QTest::keyClick(browser->searchEdit, Qt::Key_Return);
            settle(meter);
            for (int i = 0; i < runs; ++i) {
                // Goes back one page before each further run, so each run measures the same turn
                // from the first result page to the second.
                if (i > 0) {
                    click(browser->previousButton);
                    settle(meter);
                }
                nextPage.runs.push_back(measure(meter, [&] { click(browser->nextButton); }));
            }
            // Closes the browser so that the click which opened it can return.
            browser->reject();
        });
        clickOrTrigger(itemPage, QStringLiteral("Großhändlerartikel anzeigen …"));
        closer.enabled = true;
        figures.append(nextPage);

        for (const Figure &figure : std::as_const(figures))
            report(figure);
        return 0;
    });
