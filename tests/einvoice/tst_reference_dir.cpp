/*
 * Checks which folder is taken for the reference material, what text reports missing parts of it,
 * and whether a case that needs it skips, fails or runs. The first two cases call TlReference in
 * this process after changing TL_REFERENCE_DIR, so each holds an EnvironmentGuard that puts the
 * variable back. The last check starts this same executable again with needsSamples selected,
 * since a skip or a failure can only be judged from outside: by the child's exit code, its output
 * and the skip log.
 */
#include "tests/support/reference_dir.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// Cases that need the official e-invoice material skip with one line where it is absent, fail
// under TL_REQUIRE_REFERENCE=1, and run where it is present.
class TestReferenceDir : public QObject
{
    Q_OBJECT
private slots:
    void folderChoice();
    void missingText();
    void skipFailOrRun_data();
    void skipFailOrRun();
    // The case the runs above start in a child process; in the suite it is one more case needing
    // the material.
    void needsSamples();
};

namespace {

// Restores the variable when the scope ends, also when a failed QCOMPARE or QVERIFY returns early
// from the test function. It keeps the pointer it is given, so the name must outlive the guard;
// the callers pass literals.
struct EnvironmentGuard
{
    explicit EnvironmentGuard(const char *name)
        : name(name), value(qgetenv(name)), was(qEnvironmentVariableIsSet(name))
    {
    }
    ~EnvironmentGuard()
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // the flag decides between setting and unsetting.
        if (was)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    const char *name;
    QByteArray value;
    bool was;
};

} // namespace

void TestReferenceDir::folderChoice()
{
    EnvironmentGuard guard("TL_REFERENCE_DIR");
    qunsetenv("TL_REFERENCE_DIR");
    // Beside the clone: the folder that holds the checkout, then shared/einvoice.
    QCOMPARE(TlReference::folder(), QDir::cleanPath(QStringLiteral(TL_TESTS_DIR "/../../shared/einvoice")));
    // The trailing slash has to go, or path() below would join with two.
    qputenv("TL_REFERENCE_DIR", "/opt/referenz/");
    QCOMPARE(TlReference::folder(), QStringLiteral("/opt/referenz"));
    QCOMPARE(TlReference::path(QStringLiteral("xsd/ubl-2.1")), QStringLiteral("/opt/referenz/xsd/ubl-2.1"));
    // A relative setting is resolved against the current directory.
    qputenv("TL_REFERENCE_DIR", "referenz");
    QCOMPARE(TlReference::folder(), QDir::current().absoluteFilePath(QStringLiteral("referenz")));
}

void TestReferenceDir::missingText()
{
    EnvironmentGuard guard("TL_REFERENCE_DIR");
    QTemporaryDir dir;
    qputenv("TL_REFERENCE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("fehlt"))));
    // An absent folder is named itself, not by the first file looked for in it.
    const QString absent = TlReference::missingText({QStringLiteral("samples")});
    QVERIFY2(absent.startsWith(QStringLiteral("official e-invoice material missing: ") +
                               dir.filePath(QStringLiteral("fehlt")) + QStringLiteral(" - ")),
             qPrintable(absent));
    QVERIFY(absent.contains(QLatin1String("TL_REFERENCE_DIR")));
    QVERIFY(!absent.contains(QLatin1Char('\n')));

    // The folder now exists, so its entries are judged singly: samples is made and gives an empty
    // text, xsd/ubl-2.1 is not made and is named with its full path.
    qputenv("TL_REFERENCE_DIR", QFile::encodeName(dir.path()));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("samples")));
    QCOMPARE(TlReference::missingText({QStringLiteral("samples")}), QString());
    QVERIFY(TlReference::missingText({QStringLiteral("samples"), QStringLiteral("xsd/ubl-2.1")})
                .contains(dir.filePath(QStringLiteral("xsd/ubl-2.1"))));
}

void TestReferenceDir::skipFailOrRun_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("loggedSkips");
    // A skip leaves the exit code at 0, so only the output and the one log line tell it from a
    // pass.
    QTest::newRow("absent: skipped") << false << false << 0 << "SKIP   : TestReferenceDir::needsSamples()"
                                     << 1;
    QTest::newRow("absent under CI: failed")
        << false << true << 1 << "FAIL!  : TestReferenceDir::needsSamples()" << 0;
    QTest::newRow("present: run") << true << false << 0 << "PASS   : TestReferenceDir::needsSamples()" << 0;
    QTest::newRow("present under CI: run")
        << true << true << 0 << "PASS   : TestReferenceDir::needsSamples()" << 0;
}

void TestReferenceDir::skipFailOrRun()
{
    QFETCH(bool, present);
    QFETCH(bool, strict);
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("einvoice"));
    if (present)
        QVERIFY(QDir().mkpath(reference + QStringLiteral("/samples")));
    const QString log = dir.filePath(QStringLiteral("skips.txt"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TL_REFERENCE_DIR"), reference);
    env.insert(QStringLiteral("TL_REFERENCE_SKIP_LOG"), log);
    // The child starts from this process's environment. Where the suite itself runs with the
    // variable set, it must be removed here, or the row "absent: skipped" would fail instead of
    // skip.
    if (strict)
        env.insert(QStringLiteral("TL_REQUIRE_REFERENCE"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("TL_REQUIRE_REFERENCE"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("needsSamples")});
    // Also false when the child could not be started at all.
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    QTEST(child.exitCode(), "exitCode");
    QFETCH(QString, verdict);
    QVERIFY2(output.contains(verdict), qPrintable(output));
    if (!present)
        QVERIFY2(output.contains(QStringLiteral("material missing: ") + reference), qPrintable(output));

    QFile file(log);
    // A log that was never written counts as zero lines, which is what the three rows without a
    // skip expect.
    const QStringList lines =
        file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            : QStringList();
    QTEST(int(lines.size()), "loggedSkips");
    if (!lines.isEmpty())
        QVERIFY2(lines.first().endsWith(QLatin1String(" needsSamples")), qPrintable(lines.first()));
}

void TestReferenceDir::needsSamples()
{
    TL_NEED_REFERENCE("samples");
    QVERIFY(QFileInfo(TlReference::path(QStringLiteral("samples"))).isDir());
}

TL_TEST_MAIN(TestReferenceDir)
#include "tst_reference_dir.moc"
