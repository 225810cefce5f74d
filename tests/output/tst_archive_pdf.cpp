// The archived PDF of an issued invoice is written once, also when two processes draw it at the same
// moment: one stores the archive, the other a layout copy, and the archive stays as it was.

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/company_schema.h"
#include "output/invoice_pdf.h"
#include "output/ui/pdf_actions.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace InvoiceFixture;

namespace {

// The writer role of this program: set in the environment of the child processes.
const char *const kWriterDatabase = "TL_ARCHIVE_WRITER_DB";
const char *const kWriterInvoice = "TL_ARCHIVE_WRITER_INVOICE";
const char *const kWriterGo = "TL_ARCHIVE_WRITER_GO";

QString invoicesFolder()
{
    return documentsPath(QStringLiteral("Rechnungen"));
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Opens the database of the test, says "bereit", waits for the start signal and draws the invoice
// as "PDF speichern" does. Prints which file it wrote.
int runWriter()
{
    const QString connection = QStringLiteral("archive_writer");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(qEnvironmentVariable(kWriterDatabase));
    if (!db.open() || !runStatements(db, connectionPragmas()))
        return 3;
    QTextStream(stdout) << "bereit\n";
    const QString go = qEnvironmentVariable(kWriterGo);
    // The limit only ends a writer whose test has gone.
    const QDeadlineTimer watchdog(60000);
    while (!QFile::exists(go) && !watchdog.hasExpired())
        QThread::usleep(500);
    InvoicePdfTarget written;
    const bool ok = writeInvoicePdf(nullptr, connection, qEnvironmentVariable(kWriterInvoice).toLongLong(),
                                    QString(), &written);
    QTextStream(stdout) << (written.kind == InvoicePdfTargetKind::Stored ? "archive " : "layout ")
                        << written.path << "\n";
    return ok ? 0 : 1;
}

} // namespace

class TestArchivePdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoWritersLeaveOneArchive();

private:
    qint64 issuedInvoice(const QString &number);

    QSqlDatabase m_db;
    int m_counter = 0;
};

void TestArchivePdf::initTestCase()
{
    TlTest::resetPrompts();
    m_db = freshDatabase(QStringLiteral("archive_pdf"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
}

qint64 TestArchivePdf::issuedInvoice(const QString &number)
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-A%1").arg(++m_counter));
    addLine(m_db, id, 1, 10000);
    mustExec(m_db,
             QStringLiteral("UPDATE tl_invoices SET seller_name='Sommer',seller_street='Farbweg 2',"
                            "seller_zip='34117',seller_city='Kassel',seller_tax_id='026 111' WHERE id=?"),
             {id});
    issue(m_db, id, number);
    return id;
}

void TestArchivePdf::twoWritersLeaveOneArchive()
{
    for (int round = 1; round <= 4; ++round) {
        const QString number = QStringLiteral("RE-2026-00070%1").arg(round);
        const qint64 id = issuedInvoice(number);
        const QString archive = QDir(invoicesFolder()).filePath(number + QStringLiteral(".pdf"));
        const QString layout =
            QDir(invoicesFolder()).filePath(number + QStringLiteral("_Layoutkontrolle.pdf"));
        const QString go = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("go_%1").arg(round));

        QList<QProcess *> writers;
        for (int i = 0; i < 2; ++i) {
            auto *writer = new QProcess(this);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(kWriterDatabase), m_db.databaseName());
            environment.insert(QLatin1String(kWriterInvoice), QString::number(id));
            environment.insert(QLatin1String(kWriterGo), go);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            writer->setProcessEnvironment(environment);
            writer->start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer->waitForStarted(60000));
            writers << writer;
        }
        // Both are up and waiting before either may draw.
        for (QProcess *writer : std::as_const(writers)) {
            while (!writer->canReadLine())
                QVERIFY2(writer->waitForReadyRead(60000), writer->readAllStandardError().constData());
            QCOMPARE(writer->readLine(), QByteArray("bereit\n"));
        }
        QFile(go).open(QIODevice::WriteOnly);
        QStringList outputs;
        for (QProcess *writer : std::as_const(writers)) {
            QVERIFY(writer->waitForFinished(60000));
            outputs << QString::fromUtf8(writer->readAllStandardOutput()).trimmed();
            QVERIFY2(writer->exitCode() == 0, qPrintable(outputs.last() + writer->readAllStandardError()));
            delete writer;
        }
        outputs.sort();
        QCOMPARE(outputs,
                 (QStringList{QStringLiteral("archive ") + archive, QStringLiteral("layout ") + layout}));
        QVERIFY(QFile::exists(layout));
        const QByteArray stored = hashOf(archive);
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));

        // Later writes go to the copy; the archive keeps its bytes.
        TlTest::resetPrompts();
        InvoicePdfTarget written;
        QVERIFY(writeInvoicePdf(nullptr, m_db.connectionName(), id, QString(), &written));
        QCOMPARE(written.path, layout);
        QCOMPARE(hashOf(archive), stored);
    }
    // Nothing half-written is left in the folder.
    QCOMPARE(QDir(invoicesFolder()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kWriterDatabase)) {
        // A child of the test: its environment (data folders, home) is the parent's.
        QApplication app(argc, argv);
        useGermanLocaleByDefault();
        TlPrompt::setTestMode(true);
        return runWriter();
    }
    TlTest::setUpEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    useGermanLocaleByDefault();
    TlTest::resetPrompts();
    TestArchivePdf tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_archive_pdf.moc"
