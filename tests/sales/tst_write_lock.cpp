// Saving and issuing drafts while another connection writes: the write lock is waited for within
// the busy timeout, and a lock held past it is reported in German, naming nothing but the advice.

#include "core/db_util.h"
#include "sales/draft_store.h"
#include "sales/invoice_issue.h"
#include "tests/sales/issue_fixture.h"
#include "tests/support/test_env.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <thread>

using namespace IssueFixture;

namespace {

DraftLine line(const QString &description, qint64 cents)
{
    DraftLine l;
    l.description = description;
    l.unit = QStringLiteral("Std");
    l.quantity = 1.0;
    l.unit_price_cents = cents;
    l.tax_bp = 1900;
    return l;
}

// The default id of 0 serves the first save of a draft; a later save passes the id which that save
// returned, so it addresses the same draft.
DraftHeader header(qint64 partnerId, qint64 id = 0)
{
    DraftHeader h;
    h.id = id;
    h.partnerId = partnerId;
    h.invoiceDate = QDate::currentDate();
    h.dueDate = h.invoiceDate.addDays(14);
    return h;
}

IssueRequest request(qint64 invoiceId, qint64 partnerId)
{
    IssueRequest r;
    r.invoiceId = invoiceId;
    r.partnerId = partnerId;
    r.issueDate = QDate::currentDate();
    r.serviceDate = r.issueDate;
    r.documentKind = QStringLiteral("Rechnung");
    r.seller = seller();
    return r;
}

// A second writer on the same file: short write transactions, one after the other, until stopped.
class OtherWriter
{
public:
    OtherWriter(const QString &file, int holdMs) : m_file(file), m_holdMs(holdMs) {}
    // A failed QVERIFY leaves the test function early. Stopping here joins the thread even then;
    // destroying a std::thread that is still joinable would end the program.
    ~OtherWriter() { stop(); }

    // Returns after the first committed round or the first failure, so the second connection has
    // proved to work, or has failed, before the caller goes on.
    void start()
    {
        m_thread = std::thread([this] { run(); });
        while (m_rounds.load() == 0 && m_failure.load() == 0)
            QThread::msleep(1);
    }
    // run() looks at the flag only between rounds, so a transaction under way is still finished
    // and counted before join() returns. The joinable() check lets the destructor call this again
    // after an explicit stop().
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int rounds() const { return m_rounds.load(); }
    int failures() const { return m_failure.load(); }
    // Waits until the writer holds the lock in a transaction begun after the one *seen counts.
    // The limit only catches a writer that hangs.
    bool waitForNextHold(int *seen) const
    {
        const QDeadlineTimer watchdog(60000);
        // Both conditions are needed: the flag alone could belong to a hold already counted, the
        // count alone to one that is over. With *seen at 4, a running fourth hold keeps the loop
        // waiting; the fifth ends it.
        while (!(m_holding.load() && m_holds.load() > *seen)) {
            if (watchdog.hasExpired() || m_failure.load() != 0)
                return false;
            QThread::yieldCurrentThread();
        }
        *seen = m_holds.load();
        return true;
    }

private:
    void run()
    {
        const QString name = QStringLiteral("other_writer");
        {
            // Added inside the thread, as a Qt connection may be used only by the thread that
            // created it. The inner block ends the lifetime of db and the queries before
            // removeDatabase(), which needs the connection unused.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_file);
            if (db.open() && runStatements(db, connectionPragmas())) {
                while (!m_stop) {
                    TlTransaction transaction(db);
                    QSqlQuery query(db);
                    // The name grows by one x per round; at 51 characters the second statement
                    // empties it, so the row stays short however long the writer runs.
                    const bool written =
                        transaction.isActive() &&
                        query.exec(QStringLiteral("UPDATE company SET name = name || 'x' WHERE id = 1")) &&
                        query.exec(QStringLiteral("UPDATE company SET name = '' WHERE length(name) > 50"));
                    if (written) {
                        ++m_holds;
                        m_holding = true;
                    }
                    QThread::msleep(m_holdMs);
                    // Cleared before the commit gives the lock back, so the flag never announces a
                    // lock that is already free.
                    m_holding = false;
                    // commit() is tried only after a successful write. A refused begin, update or
                    // commit counts as a failure, which ends waitForNextHold() and fails the test.
                    if (written && transaction.commit())
                        ++m_rounds;
                    else
                        ++m_failure;
                    // Busy, not greedy: a writer that gives the lock back for a mere moment starves
                    // every waiter under load, whatever the waiter does.
                    QThread::msleep(15);
                }
            } else {
                ++m_failure;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString m_file;
    int m_holdMs;
    std::thread m_thread;
    // Shared between the two threads: stop() sets m_stop, run() writes the counters and the flag
    // below, and the test thread reads them.
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_rounds = 0;
    std::atomic<int> m_failure = 0;
    std::atomic<int> m_holds = 0;
    std::atomic<bool> m_holding = false;
};

int count(QSqlDatabase db, const QString &sql)
{
    return TlTest::scalar(db, sql).toInt();
}

} // namespace

class TestWriteLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { TlTest::resetPrompts(); }
    void savesAndIssuesWaitForOtherWriters();
    void lockPastTheTimeout_data();
    void lockPastTheTimeout();

private:
    QSqlDatabase m_db;
    qint64 m_partner = 0;
};

void TestWriteLock::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("write_lock"));
    mustExec(m_db, QStringLiteral("INSERT INTO business_partners(name,street,zip,city) VALUES"
                                  "('Anna Bau','Lindenallee 12','34119','Kassel')"));
    m_partner = TlTest::scalar(m_db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Each save reads before it writes; with the lock taken first it waits instead of being refused.
void TestWriteLock::savesAndIssuesWaitForOtherWriters()
{
    OtherWriter other(m_db.databaseName(), 15);
    other.start();
    QStringList numbers;
    int holds = 0;
    const int rounds = 25;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts while the other writer holds the lock, however slow the machine is.
        QVERIFY2(other.waitForNextHold(&holds), qPrintable(QStringLiteral("round %1").arg(round)));
        qint64 id = 0;
        QString code;
        DraftSaveFailure failure;
        QVERIFY2(storeInvoiceDraft(m_db, header(m_partner), {line(QStringLiteral("Montage"), 5200)}, &id,
                                   &code, &failure),
                 qPrintable(QStringLiteral("save %1: %2").arg(round).arg(failure.text)));
        QThread::msleep(3);
        QVERIFY2(
            storeInvoiceDraft(m_db, header(m_partner, id),
                              {line(QStringLiteral("Montage"), 5200), line(QStringLiteral("Fahrt"), 900)},
                              &id, &code, &failure),
            qPrintable(QStringLiteral("save again %1: %2").arg(round).arg(failure.text)));
        QThread::msleep(3);
        QString number;
        IssueRefusal refusal;
        QVERIFY2(runInvoiceIssue(m_db, request(id, m_partner), &number, &refusal),
                 qPrintable(QStringLiteral("issue %1: %2").arg(round).arg(refusal.text)));
        numbers << number;
        // A pause as between two clicks lets the other writer in, so the next save meets its lock.
        QThread::msleep(3);
    }
    other.stop();
    QCOMPARE(other.failures(), 0);
    // Each of the 25 waits demanded a new hold, and stop() let the last one finish, so without
    // failures at least 25 rounds were committed.
    QVERIFY2(other.rounds() >= rounds, qPrintable(QString::number(other.rounds())));
    // Both counts must equal the 25 numbers collected: the first shows that each issue was stored,
    // the second that no number was given twice.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices WHERE status='Ausgestellt'")),
             numbers.size());
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(DISTINCT invoice_number) FROM tl_invoices")),
             numbers.size());
}

void TestWriteLock::lockPastTheTimeout_data()
{
    QTest::addColumn<bool>("issue");
    QTest::newRow("saving a draft") << false;
    QTest::newRow("issuing") << true;
}

// Another connection keeps its write transaction open longer than this one waits.
void TestWriteLock::lockPastTheTimeout()
{
    QFETCH(bool, issue);
    qint64 id = 0;
    QString code;
    DraftSaveFailure failure;
    // Stored while nothing holds the lock: the issuing row needs a draft to issue, and the final
    // checks need one that must stay unchanged.
    QVERIFY(storeInvoiceDraft(m_db, header(m_partner), {line(QStringLiteral("Montage"), 5200)}, &id, &code,
                              &failure));
    const int invoices = count(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices"));
    // The qualified name is needed, since the variable being declared already hides the function
    // in its own initializer.
    const qint64 counter = IssueFixture::counter(m_db, QDate::currentDate().year());

    const QString name = QStringLiteral("lock_holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(m_db.databaseName());
        QVERIFY(holder.open());
        QVERIFY(runStatements(holder, connectionPragmas()));
        TlTransaction held(holder);
        QVERIFY(held.isActive());
        QVERIFY(runStatements(holder, {QStringLiteral("UPDATE company SET name = 'belegt' WHERE id = 1")}));
        // The timeout belongs to this connection alone; 300 ms keeps the wait short, while the
        // holder does not let go until the rollback below.
        QVERIFY(runStatements(m_db, {QStringLiteral("PRAGMA busy_timeout = 300")}));

        QString text;
        QString title;
        if (issue) {
            QString number;
            IssueRefusal refusal;
            QVERIFY(!runInvoiceIssue(m_db, request(id, m_partner), &number, &refusal));
            text = refusal.text;
            title = refusal.title;
        } else {
            // No id is requested back, so id still names the draft stored above when its status is
            // checked at the end.
            QVERIFY(!storeInvoiceDraft(m_db, header(m_partner), {line(QStringLiteral("Fahrt"), 900)}, nullptr,
                                       nullptr, &failure));
            text = failure.text;
            title = failure.title;
        }
        QVERIFY(runStatements(m_db, connectionPragmas()));
        QCOMPARE(title, QStringLiteral("Datenbank"));
        QCOMPARE(
            text.section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("Die Datenbank wird gerade von einem anderen Vorgang benutzt. Bitte gleich noch "
                           "einmal versuchen."));
        // The driver's own words stay available on the second line.
        QVERIFY2(text.section(QLatin1Char('\n'), 1).contains(QLatin1String("locked")), qPrintable(text));
        // Rolling back drops the 'belegt' name and ends the transaction before its connection is
        // closed; the block then ends so that holder is gone before removeDatabase().
        held.rollback();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    // A refusal must leave no trace: no added invoice, the draft still a draft and no number used
    // up from the year's counter.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")), invoices);
    QCOMPARE(IssueFixture::status(m_db, id), QStringLiteral("Entwurf"));
    QCOMPARE(IssueFixture::counter(m_db, QDate::currentDate().year()), counter);
}

TL_TEST_MAIN(TestWriteLock)
#include "tst_write_lock.moc"
