/*
 * Tests the runners that execute a DATANORM job on a worker thread while a progress dialog keeps
 * the GUI thread responsive. The run calls return once the job is done, so a test must arrange its
 * dialog actions beforehand with whenDialogShown(). Both threads meet through atomic flags: the
 * job waits on the worker until the GUI side has looked at or operated the dialog. Plain locals
 * written by the job are read after the run call has returned.
 */
#include "datanorm/dn_job_runner.h"
#include "tests/support/test_env.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

// Calls fn on the GUI thread as soon as the runner's dialog is on screen.
void whenDialogShown(QWidget *parent, const std::function<void(QProgressDialog *)> &fn)
{
    // The dialog is created inside the blocking run call, so it has to be polled for from that
    // call's event loop. Using the parent as owner and context ties the timer to the test's
    // window.
    auto *timer = new QTimer(parent);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, parent, [parent, timer, fn] {
        auto *dialog = parent->findChild<QProgressDialog *>();
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping before fn() makes the callback run once; deleteLater() is needed because this
        // code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

// Waits on the worker for a condition the GUI thread sets, with a bound so a fault cannot hang the run.
bool waitFor(const std::atomic_bool &flag)
{
    const QDeadlineTimer watchdog(60000);
    while (!flag.load() && !watchdog.hasExpired())
        QThread::msleep(5);
    // The flag is read again after the loop, so a value set just as the time ran out still counts.
    return flag.load();
}

} // namespace

class TestDnRunner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TlTest::resetPrompts(); }
    void percent_data();
    void percent();
    void jobFinishingAtOnceEndsTheLoop();
    void progressReachesTheBar();
    void cancelKeepsDialogUntilJobReturns_data();
    void cancelKeepsDialogUntilJobReturns();
    void busyJobWithoutCancel();
};

void TestDnRunner::percent_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("half") << qint64(500) << qint64(1000) << 50;
    // While a job runs, the percentage is held at 99; 100 is left for the finished job.
    QTest::newRow("all read stays below 100") << qint64(1000) << qint64(1000) << 99;
    // With a total of 0 the result is 100, which avoids a division by zero.
    QTest::newRow("unknown total") << qint64(0) << qint64(0) << 100;
    QTest::newRow("integer arithmetic") << qint64(1) << qint64(3) << 33;
    // Both sizes exceed 32 bits, so the calculation has to be done in 64 bits throughout.
    QTest::newRow("large file") << qint64(3'000'000'000) << qint64(6'000'000'000) << 50;
}

void TestDnRunner::percent()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(dnProgressPercent(done, total), percent);
}

void TestDnRunner::jobFinishingAtOnceEndsTheLoop()
{
    QWidget parent;
    parent.show();
    // The job returns at once and may be done before the dialog's event loop is running. Twenty
    // rounds give that race a chance to show as a hang.
    for (int run = 0; run < 20; ++run) {
        const DnResult result =
            runDnJobWithProgress(&parent, QStringLiteral("T"), QStringLiteral("L"),
                                 [](const std::atomic_bool &, const DnProgressCallback &) {
                                     DnResult r;
                                     r.articleRecords = 7;
                                     r.messages << QStringLiteral("Zeile 1: x");
                                     return r;
                                 });
        QCOMPARE(result.articleRecords, 7);
        QCOMPARE(result.messages, QStringList{QStringLiteral("Zeile 1: x")});
        QVERIFY(!result.cancelled);
    }
    // No dialog may be left behind as a child of the parent window.
    QVERIFY(!parent.findChild<QProgressDialog *>());
}

void TestDnRunner::progressReachesTheBar()
{
    QWidget parent;
    parent.show();
    std::atomic_bool watching{false};
    QList<int> values;
    QString title;
    QString label;
    whenDialogShown(&parent, [&](QProgressDialog *dialog) {
        // Title and label are copied here because the dialog no longer exists once the run call
        // returns.
        title = dialog->windowTitle();
        label = dialog->labelText();
        QObject::connect(dialog->findChild<QProgressBar *>(), &QProgressBar::valueChanged, dialog,
                         [&values](int value) { values << value; });
        // Set last, after the connection is made, so that no value reported by the job is missed.
        watching.store(true);
    });
    const DnResult result =
        runDnJobWithProgress(&parent, QStringLiteral("DATANORM-Vorschau"), QStringLiteral("Analyse"),
                             [&](const std::atomic_bool &, const DnProgressCallback &progress) {
                                 DnResult r;
                                 if (!waitFor(watching))
                                     r.error = QStringLiteral("Dialog nicht gesehen");
                                 progress(500, 1000);
                                 progress(500, 1000);
                                 progress(1000, 1000);
                                 return r;
                             });
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(title, QStringLiteral("DATANORM-Vorschau"));
    QCOMPARE(label, QStringLiteral("Analyse"));
    // 500 of 1000 gives 50 and its repetition adds no entry, 1000 of 1000 is held at 99, and the
    // final 100 follows when the job has returned.
    QCOMPARE(values, (QList<int>{50, 99, 100}));
}

void TestDnRunner::cancelKeepsDialogUntilJobReturns_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Abbrechen") << false;
    QTest::newRow("window closed") << true;
}

void TestDnRunner::cancelKeepsDialogUntilJobReturns()
{
    QFETCH(bool, byClosing);
    QWidget parent;
    parent.show();
    std::atomic_bool release{false};
    bool visibleAfterCancel = false;
    QString labelAfterCancel;
    whenDialogShown(&parent, [&](QProgressDialog *dialog) {
        if (byClosing) {
            dialog->close();
        } else {
            QPushButton *cancel = TlTest::buttonByText(dialog, QStringLiteral("Abbrechen"));
            QVERIFY(cancel);
            cancel->click();
        }
        // The job is still rolling back: the dialog must stay and say so.
        QTimer::singleShot(50, dialog, [&, dialog] {
            // The dialog pointer is captured by value since it is a parameter of the outer
            // callback, which has ended when this timer fires.
            visibleAfterCancel = dialog->isVisible();
            labelAfterCancel = dialog->labelText();
            release.store(true);
        });
    });
    bool sawCancel = false;
    const DnResult result =
        runDnJobWithProgress(&parent, QStringLiteral("DATANORM-Import"), QStringLiteral("Import"),
                             [&](const std::atomic_bool &cancel, const DnProgressCallback &progress) {
                                 DnResult r;
                                 // Watching release as well ends the loop if the cancel request
                                 // never arrives; sawCancel then stays false and the test fails.
                                 while (!cancel.load() && !release.load()) {
                                     progress(1, 10);
                                     QThread::msleep(2);
                                 }
                                 sawCancel = cancel.load();
                                 r.cancelled = sawCancel;
                                 // Holding the job here imitates a slow rollback, giving the GUI
                                 // thread time to inspect the dialog after the cancel.
                                 waitFor(release);
                                 return r;
                             });
    QVERIFY(sawCancel);
    QVERIFY(result.cancelled);
    QVERIFY(visibleAfterCancel);
    QCOMPARE(labelAfterCancel, QStringLiteral("Abbruch wird durchgefuehrt, Daten werden zurueckgesetzt …"));
}

void TestDnRunner::busyJobWithoutCancel()
{
    QWidget parent;
    parent.show();
    bool hadCancelButton = true;
    bool stayedAfterClose = false;
    int minimum = -1;
    int maximum = -1;
    std::atomic_bool release{false};
    whenDialogShown(&parent, [&](QProgressDialog *dialog) {
        hadCancelButton = TlTest::buttonByText(dialog, QStringLiteral("Abbrechen")) != nullptr;
        minimum = dialog->minimum();
        maximum = dialog->maximum();
        // This job cannot be cancelled, so closing the window must have no effect while it runs.
        // Visibility is read straight afterwards, before the job is released.
        dialog->close();
        stayedAfterClose = dialog->isVisible();
        release.store(true);
    });
    bool ran = false;
    runDnBusyJob(&parent, QStringLiteral("DATANORM-Katalog loeschen"), QStringLiteral("loeschen"),
                 [&] { ran = waitFor(release); });
    QVERIFY(ran);
    QVERIFY(!hadCancelButton);
    QVERIFY(stayedAfterClose);
    // Minimum and maximum both 0 put a Qt progress bar into its busy mode, without a percentage.
    QCOMPARE(minimum, 0);
    QCOMPARE(maximum, 0);

    // A job that ends at once does not leave the caller waiting.
    int calls = 0;
    runDnBusyJob(&parent, QStringLiteral("T"), QStringLiteral("L"), [&] { ++calls; });
    QCOMPARE(calls, 1);
}

TL_TEST_MAIN(TestDnRunner)
#include "tst_dn_runner.moc"
