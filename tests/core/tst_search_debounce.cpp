/*
 * Checks that keystrokes in a search field are gathered into one delayed reload. Each test
 * connects a field, a context object and a callback, then types or sets text and counts the calls.
 * Between them they cover the delay running out, a forced early reload and a context that is
 * destroyed while a reload is waiting.
 */
#include "core/ui/search_debounce.h"
#include "tests/support/test_env.h"

#include <QLineEdit>

#include <memory>

class TestSearchDebounce : public QObject
{
    Q_OBJECT

private slots:
    void burstRunsOneReloadWithTheFinalText();
    void pausesBetweenKeysRunOneReloadEach();
    void runPendingReloadsAtOnce();
    void endedContextReloadsNothing();
};

namespace {

struct Probe
{
    // The callback copies the field's text at the moment it runs, so the list shows both how many
    // reloads happened and which text each one saw.
    QLineEdit field;
    QObject context;
    QStringList seen;

    Probe()
    {
        TlSearchDebounce::connect(&field, &context, [this] { seen << field.text(); });
    }
};

} // namespace

void TestSearchDebounce::burstRunsOneReloadWithTheFinalText()
{
    Probe probe;
    QTest::keyClicks(&probe.field, QStringLiteral("Koch"));
    QVERIFY(probe.seen.isEmpty());
    QVERIFY(TlSearchDebounce::isPending(&probe.field));
    // The minute is only an upper limit for slow machines; the macro returns as soon as the lists
    // match.
    QTRY_COMPARE_WITH_TIMEOUT(probe.seen, QStringList{QStringLiteral("Koch")}, 60000);
    // Waits two further delays so that a surplus second reload would have time to show up.
    QTest::qWait(2 * TlSearchDebounce::kDelayMs);
    QCOMPARE(probe.seen, QStringList{QStringLiteral("Koch")});
    QVERIFY(!TlSearchDebounce::isPending(&probe.field));
}

void TestSearchDebounce::pausesBetweenKeysRunOneReloadEach()
{
    Probe probe;
    QTest::keyClicks(&probe.field, QStringLiteral("Ko"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.seen.size(), 1, 60000);
    QTest::keyClick(&probe.field, Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(probe.seen, (QStringList{QStringLiteral("Ko"), QStringLiteral("K")}), 60000);
}

void TestSearchDebounce::runPendingReloadsAtOnce()
{
    Probe probe;
    QVERIFY(!TlSearchDebounce::runPending(&probe.field));
    probe.field.setText(QStringLiteral("Bauer"));
    QVERIFY(TlSearchDebounce::runPending(&probe.field));
    QCOMPARE(probe.seen, QStringList{QStringLiteral("Bauer")});
    // The forced reload used up the pending one, so a second call finds nothing, and the wait
    // below shows that no timer fires late.
    QVERIFY(!TlSearchDebounce::runPending(&probe.field));
    QTest::qWait(2 * TlSearchDebounce::kDelayMs);
    QCOMPARE(probe.seen.size(), 1);
}

void TestSearchDebounce::endedContextReloadsNothing()
{
    QLineEdit field;
    int reloads = 0;
    auto context = std::make_unique<QObject>();
    TlSearchDebounce::connect(&field, context.get(), [&reloads] { ++reloads; });
    field.setText(QStringLiteral("x"));
    // Destroys the context while the reload is still pending; the callback must then never run, or
    // the count would reach 1.
    context.reset();
    QTest::qWait(2 * TlSearchDebounce::kDelayMs);
    QCOMPARE(reloads, 0);
}

TL_TEST_MAIN(TestSearchDebounce)
#include "tst_search_debounce.moc"
