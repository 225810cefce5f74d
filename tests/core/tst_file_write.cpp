/*
 * Runs the program's file writers against real folders and disks, and checks that a write either
 * replaces the target completely or leaves it as it was. Whole, streamed and PDF writes go through
 * writeBy, so one table can put the same case to several of them. Failures come from a fault set
 * through TestSeams, from a small mounted disk or from the state of the folder; afterwards the
 * tests look at the reason, the old content and any *.tlpart files. Each row gets a new folder in
 * init, and cleanup clears the fault so that it cannot reach the next row.
 */
#include "core/file_write.h"
#include "core/test_seams.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTextStream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Yields any byte value, zero included, so the result suits binary writes but not the text stream.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The temporary files have names beginning with a dot, so without QDir::Hidden the list would be
// empty even when some are left.
QStringList temporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tlpart")}, QDir::Files | QDir::Hidden);
}

// A PDF of about 100 KiB: random pixels do not compress.
QByteArray noisePdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    // 180 x 180 pixels with three random colour bytes each make 97,200 bytes, which gives the file
    // its size.
    QImage noise(180, 180, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    painter.drawImage(QRect(0, 0, 4000, 4000), noise);
    painter.drawText(100, 4500, QStringLiteral("Rechnung"));
    // Finishes the document in the buffer. The painter is still in scope at the return, so without
    // this call the trailer would be missing from the data.
    painter.end();
    return buffer.data();
}

// Names the writer a table row goes through; writeBy turns it into the call.
enum class Form { Whole, Streamed, Pdf };

// Writes through the form the writers of the program use.
bool writeBy(Form form, const QString &path, const QByteArray &bytes, QString *reason)
{
    switch (form) {
    case Form::Whole:
        return writeFileWhole(path, bytes, reason);
    case Form::Pdf:
        return writePdfFile(path, bytes, reason);
    case Form::Streamed: {
        // Lives only in this block: on an early return it is dropped without commit, which leaves
        // the old file in place.
        TlStreamedFile file(path);
        if (!file.open(reason))
            return false;
        QTextStream out(&file);
        // Row by row, as a report writer does.
        for (qsizetype at = 0; at < bytes.size(); at += 100)
            out << QString::fromLatin1(bytes.mid(at, 100));
        // The text stream has a buffer of its own; without the flush its last rows would not be in
        // the file at commit.
        out.flush();
        return file.commit(reason);
    }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Form)

class TestFileWrite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writes_data();
    void writes();
    void shortWrite_data();
    void shortWrite();
    void smallDisk_data();
    void smallDisk();
    void readOnlyDisk();
    void refusals();
    void createNew();
    void incompletePdf();
    void pdfFileClaimsTheFolderFirst();
    void streamStopsAfterFailure();
    void leftovers();

private:
    // A pointer, so that init and cleanup can give every row an empty folder; a plain member would
    // last for the whole class.
    QTemporaryDir *m_dir = nullptr;
    QString folder() const { return m_dir->path(); }
};

void TestFileWrite::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestFileWrite::cleanup()
{
    // A failed check leaves a test before its own reset, so the fault is switched off here too; -1
    // means no fault.
    TestSeams::setFileWriteFault(-1);
    delete m_dir;
    m_dir = nullptr;
}

void TestFileWrite::writes_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("existing");
    QTest::newRow("empty") << Form::Whole << 0 << false;
    QTest::newRow("small over old") << Form::Whole << 300 << true;
    QTest::newRow("beyond one chunk") << Form::Whole << 300000 << false;
    QTest::newRow("streamed rows over old") << Form::Streamed << 200000 << true;
    // The size is not used for this form, as noisePdf decides the length.
    QTest::newRow("pdf over old") << Form::Pdf << 0 << true;
}

void TestFileWrite::writes()
{
    QFETCH(Form, form);
    QFETCH(int, size);
    QFETCH(bool, existing);
    const QString path = folder() + QStringLiteral("/Rechnung 2024-001.pdf");
    if (existing) {
        TlTest::writeFile(path, "old content");
        // Permissions that differ from the usual ones show whether the new file takes over those
        // of the old one.
        QFile::setPermissions(path,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }
    // Text-safe bytes, so the streamed form writes them unchanged.
    const QByteArray bytes = form == Form::Pdf        ? noisePdf()
                             : form == Form::Streamed ? randomBytes(size).toBase64().left(size)
                                                      : randomBytes(size);
    QString reason;
    QVERIFY2(writeBy(form, path, bytes, &reason), qPrintable(reason));
    QCOMPARE(TlTest::readFile(path), bytes);
    QVERIFY(temporaries(folder()).isEmpty());
    // The mask drops Qt's owner bits (0x7000) and keeps user, group and other. The user bits
    // repeat the owner's for the test's own file, so 0x0640 is expected.
    if (existing)
        QCOMPARE(QFile::permissions(path) & 0x0fff,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    if (form == Form::Pdf) {
        QPdfDocument document;
        QCOMPARE(document.load(path), QPdfDocument::Error::None);
    }
}

void TestFileWrite::shortWrite_data()
{
    QTest::addColumn<Form>("form");
    // How many bytes the fault lets through before writes fail with the given error number.
    QTest::addColumn<qint64>("accepted");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("nothing fits") << Form::Whole << qint64(0) << ENOSPC << QStringLiteral("Speicherplatz");
    QTest::newRow("cut in the middle")
        << Form::Whole << qint64(4096) << ENOSPC << QStringLiteral("Speicherplatz");
    // The write has 100,000 bytes, so only the very last one is refused.
    QTest::newRow("one byte short") << Form::Whole << qint64(99999) << ENOSPC
                                    << QStringLiteral("Speicherplatz");
    QTest::newRow("streamed, cut after a chunk")
        << Form::Streamed << qint64(70000) << ENOSPC << QStringLiteral("Speicherplatz");
    QTest::newRow("pdf cut") << Form::Pdf << qint64(8192) << ENOSPC << QStringLiteral("Speicherplatz");
    // A used-up quota is reported to the user like a full disk.
    QTest::newRow("quota") << Form::Whole << qint64(10) << EDQUOT << QStringLiteral("Speicherplatz");
    QTest::newRow("no permission") << Form::Whole << qint64(0) << EACCES << QStringLiteral("Berechtigung");
    QTest::newRow("device error") << Form::Streamed << qint64(100) << EIO
                                  << QStringLiteral("Ein-/Ausgabefehler");
}

void TestFileWrite::shortWrite()
{
    QFETCH(Form, form);
    QFETCH(qint64, accepted);
    QFETCH(int, errorNumber);
    QFETCH(QString, reasonPart);
    const QString path = folder() + QStringLiteral("/target.bin");
    const QByteArray old = randomBytes(5000);
    TlTest::writeFile(path, old);
    // The text forms get exactly 100,000 ASCII characters, which keeps the accepted counts of the
    // table meaningful and lets the streamed form write them unchanged.
    const QByteArray bytes = form == Form::Pdf ? noisePdf() : randomBytes(100000).toBase64().left(100000);

    TestSeams::setFileWriteFault(accepted, errorNumber);
    QString reason;
    QVERIFY(!writeBy(form, path, bytes, &reason));
    QVERIFY2(reason.contains(reasonPart), qPrintable(reason));
    // The reason comes without the leading sentence, which fileWriteFailedText puts in front.
    QCOMPARE(fileWriteFailedText(reason), QStringLiteral("Datei konnte nicht geschrieben werden: ") + reason);
    // The old content has to survive even when nearly all of the new bytes were accepted.
    QCOMPARE(TlTest::readFile(path), old);
    QCOMPARE(temporaries(folder()), QStringList());

    // The same call goes through once the disk has room again.
    TestSeams::setFileWriteFault(-1);
    QVERIFY2(writeBy(form, path, bytes, &reason), qPrintable(reason));
    QCOMPARE(TlTest::readFile(path), bytes);
}

void TestFileWrite::smallDisk_data()
{
    QTest::addColumn<Form>("form");
    // Room left on the disk before the write, in multiples of 4096 bytes.
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("oldExists");
    QTest::newRow("some free, old file") << Form::Whole << qint64(16384) << true;
    QTest::newRow("some free, no old file") << Form::Whole << qint64(16384) << false;
    QTest::newRow("none free, old file") << Form::Whole << qint64(0) << true;
    QTest::newRow("streamed, some free") << Form::Streamed << qint64(20480) << true;
    QTest::newRow("streamed, none free") << Form::Streamed << qint64(0) << true;
    QTest::newRow("pdf, some free") << Form::Pdf << qint64(12288) << true;
    QTest::newRow("pdf, none free") << Form::Pdf << qint64(0) << false;
}

void TestFileWrite::smallDisk()
{
    QFETCH(Form, form);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, oldExists);
    const QString mountPoint = folder() + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(mountPoint));
    TlTest::SmallDisk disk;
    QString why;
    // Mounting needs rights that not every environment grants, so a refused mount skips the test.
    if (!disk.mount(mountPoint, 1024 * 1024, &why))
        QSKIP(qPrintable(why));

    const QString path = mountPoint + QStringLiteral("/Steuerexport.pdf");
    const QByteArray old = randomBytes(6000);
    // Written before the disk is filled up, as there would be no room for it later.
    if (oldExists)
        TlTest::writeFile(path, old);
    QVERIFY(disk.leaveFree(freeBytes));
    QVERIFY(disk.freeBytes() <= freeBytes);
    const QByteArray bytes = form == Form::Pdf ? noisePdf() : randomBytes(60000).toBase64();
    // Makes sure that the write cannot fit. 60,000 bytes become 80,000 characters, against at most
    // 20,480 + 4,096 = 24,576 in the table.
    QVERIFY(bytes.size() > freeBytes + 4096);

    QString reason;
    QVERIFY(!writeBy(form, path, bytes, &reason));
    QVERIFY2(reason.contains(QStringLiteral("Speicherplatz")), qPrintable(reason));
    if (oldExists)
        QCOMPARE(TlTest::readFile(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(temporaries(mountPoint), QStringList());
    // What the failed write took is given back.
    QVERIFY(disk.freeBytes() >= freeBytes);
}

void TestFileWrite::readOnlyDisk()
{
    const QString mountPoint = folder() + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(mountPoint));
    TlTest::SmallDisk disk;
    QString why;
    if (!disk.mount(mountPoint, 256 * 1024, &why))
        QSKIP(qPrintable(why));
    const QString path = mountPoint + QStringLiteral("/Mahnung.pdf");
    TlTest::writeFile(path, "old");
    // The file has to be written first; the remount then changes only the flags and keeps the
    // content.
    QVERIFY(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                    nullptr) == 0);
    QString reason;
    QVERIFY(!writeFileWhole(path, "new", &reason));
    QCOMPARE(reason, QStringLiteral("Der Datenträger ist schreibgeschützt."));
    QCOMPARE(TlTest::readFile(path), QByteArray("old"));
}

void TestFileWrite::refusals()
{
    QString reason;
    // Two folder levels are missing, and the writer refuses instead of creating them.
    QVERIFY(!writeFileWhole(folder() + QStringLiteral("/missing/sub/a.csv"), "x", &reason));
    QCOMPARE(reason, QStringLiteral("Der Zielordner existiert nicht."));

    QVERIFY(QDir(folder()).mkdir(QStringLiteral("taken")));
    QVERIFY(!writeFileWhole(folder() + QStringLiteral("/taken"), "x", &reason));
    QCOMPARE(reason, QStringLiteral("Unter diesem Namen liegt ein Ordner."));
    QVERIFY(QFileInfo(folder() + QStringLiteral("/taken")).isDir());

    // Root may write anywhere; everyone else is refused in a locked folder.
    if (::geteuid() != 0) {
        const QString locked = folder() + QStringLiteral("/gesperrt");
        QVERIFY(QDir(folder()).mkdir(QStringLiteral("gesperrt")));
        // Read and enter, but no write: the folder can be looked into, yet no file can be created
        // in it, not even a temporary one.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(!writeFileWhole(locked + QStringLiteral("/a.csv"), "x", &reason));
        QCOMPARE(reason,
                 QStringLiteral("Keine Berechtigung zum Schreiben in diesen Ordner oder diese Datei."));
        // Gives back the write permission, so that the folder can be cleaned up like the others.
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Through a link the file it names is written, the link stays.
    const QString real = folder() + QStringLiteral("/real.xml");
    const QString link = folder() + QStringLiteral("/link.xml");
    TlTest::writeFile(real, "old");
    QVERIFY(QFile::link(real, link));
    // Renaming a temporary file onto the link would replace the link itself, so the writer has to
    // work on the file it points to.
    QVERIFY2(writeFileWhole(link, "new", &reason), qPrintable(reason));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(TlTest::readFile(real), QByteArray("new"));
    QCOMPARE(temporaries(folder()), QStringList());
}

void TestFileWrite::createNew()
{
    const QString path = folder() + QStringLiteral("/Archiv R-1.pdf");
    QString reason;
    QVERIFY2(writeFileWhole(path, "first", &reason, FileWriteMode::CreateNew), qPrintable(reason));
    QCOMPARE(TlTest::readFile(path), QByteArray("first"));

    // In this mode an existing file is a refusal, whatever it contains.
    QVERIFY(!writeFileWhole(path, "second", &reason, FileWriteMode::CreateNew));
    QCOMPARE(reason, QStringLiteral("Eine Datei dieses Namens gibt es schon."));
    QCOMPARE(TlTest::readFile(path), QByteArray("first"));

    // Another process takes the name while the file is being written.
    const QString racy = folder() + QStringLiteral("/Archiv R-2.pdf");
    TlStreamedFile file(racy, FileWriteMode::CreateNew);
    // The name is still free here, so opening succeeds; the clash can only be noticed at commit,
    // which has to check again without overwriting.
    QVERIFY(file.open(&reason));
    QCOMPARE(file.write("mine"), qint64(4));
    TlTest::writeFile(racy, "theirs");
    QVERIFY(!file.commit(&reason));
    QCOMPARE(reason, QStringLiteral("Eine Datei dieses Namens gibt es schon."));
    QCOMPARE(TlTest::readFile(racy), QByteArray("theirs"));
    QCOMPARE(temporaries(folder()), QStringList());
}

void TestFileWrite::incompletePdf()
{
    const QString path = folder() + QStringLiteral("/Angebot.pdf");
    TlTest::writeFile(path, "old pdf");
    const QByteArray pdf = noisePdf();
    QVERIFY(pdfBytesLookWhole(pdf));
    QString reason;
    // The first half still has the PDF header, so only the missing end gives it away.
    QVERIFY(!writePdfFile(path, pdf.left(pdf.size() / 2), &reason));
    QCOMPARE(reason, QStringLiteral("Die PDF-Datei wurde nicht vollständig erzeugt."));
    QVERIFY(!writePdfFile(path, QByteArray(), &reason));
    // The end mark alone is not enough; the beginning has to be that of a PDF too.
    QVERIFY(!pdfBytesLookWhole("<html>%%EOF"));
    QCOMPARE(TlTest::readFile(path), QByteArray("old pdf"));
    QCOMPARE(temporaries(folder()), QStringList());
}

void TestFileWrite::pdfFileClaimsTheFolderFirst()
{
    QString reason;
    TlPdfFile missing(folder() + QStringLiteral("/fehlt/Mahnung.pdf"));
    // The refusal comes at open, before any work goes into painting.
    QVERIFY(!missing.open(&reason));
    QCOMPARE(reason, QStringLiteral("Der Zielordner existiert nicht."));

    const QString path = folder() + QStringLiteral("/Mahnung.pdf");
    TlTest::writeFile(path, "old pdf");
    {
        TlPdfFile pdf(path);
        QVERIFY(pdf.open(&reason));
        // While it is painted, only the temporary file exists beside the old one.
        QCOMPARE(temporaries(folder()).size(), 1);
        // Declared after the PDF file and so destroyed before it: writer and painter still use its
        // device while they end.
        QPdfWriter writer(pdf.device());
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Zahlungserinnerung"));
        // Ended painter missing: the trailer is not there yet.
        QVERIFY(!pdf.commit(&reason));
        QCOMPARE(reason, QStringLiteral("Die PDF-Datei wurde nicht vollständig erzeugt."));
        // Completes the bytes only after the refused commit, which must not bring the file into
        // place afterwards.
        painter.end();
    }
    QCOMPARE(TlTest::readFile(path), QByteArray("old pdf"));
    QCOMPARE(temporaries(folder()), QStringList());

    TlPdfFile pdf(path);
    QVERIFY(pdf.open(&reason));
    {
        // Painter and writer end with this block, which writes the trailer; only then can the
        // commit below succeed.
        QPdfWriter writer(pdf.device());
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Zahlungserinnerung"));
    }
    QVERIFY2(pdf.commit(&reason), qPrintable(reason));
    // The bytes stay available after the commit, and the file has to match them exactly.
    QCOMPARE(TlTest::readFile(path), pdf.bytes());
    QPdfDocument document;
    QCOMPARE(document.load(path), QPdfDocument::Error::None);
}

void TestFileWrite::streamStopsAfterFailure()
{
    const QString path = folder() + QStringLiteral("/Artikelbericht.csv");
    TlTest::writeFile(path, "old report");
    QString reason;
    {
        TlStreamedFile file(path);
        QVERIFY(file.open(&reason));
        // Set after open, so the temporary file already exists when the writes begin to fail.
        TestSeams::setFileWriteFault(1000);
        const QByteArray row(200, 'r');
        qint64 failedAt = -1;
        // Writes may be buffered, so the failure need not come right after the five rows that make
        // up 1,000 bytes. The limit of 2,000 rows, 400,000 bytes, ends the loop if none comes.
        for (int i = 0; i < 2000 && failedAt < 0; ++i)
            if (file.write(row) != row.size())
                failedAt = i;
        QVERIFY(failedAt > 0);
        QVERIFY(file.hasFailed());
        // The temporary file is gone at the first failure, not only at the end.
        QCOMPARE(temporaries(folder()), QStringList());
        // With the fault gone a write would go through again, yet the file stays failed: rows
        // already lost would leave a gap. The commit still gives the first reason.
        TestSeams::setFileWriteFault(-1);
        QCOMPARE(file.write(row), qint64(-1));
        QVERIFY(!file.commit(&reason));
        QVERIFY(reason.contains(QStringLiteral("Speicherplatz")));
    }
    {
        // Dropped without commit: the old file stays.
        TlStreamedFile file(path);
        QVERIFY(file.open(&reason));
        QCOMPARE(file.write("half a report"), qint64(13));
    }
    QCOMPARE(TlTest::readFile(path), QByteArray("old report"));
    QCOMPARE(temporaries(folder()), QStringList());
}

void TestFileWrite::leftovers()
{
    const QString dir = folder() + QStringLiteral("/Eingangsbelege");
    QVERIFY(QDir().mkpath(dir));
    // The number in the name is the process that wrote the file. This one is above the highest
    // process number Linux gives out, so its writer cannot be running.
    const QString dead = QStringLiteral(".R-7.xml.999999999-AbC123.tlpart");
    const QString live = QStringLiteral(".R-8.xml.%1-XyZ789.tlpart").arg(::getpid());
    // Carries the number of the running test, like the live one, and differs only in age: a
    // process number can be given out again, so a very old file counts as abandoned all the same.
    const QString stale = QStringLiteral(".R-9.xml.%1-Stale1.tlpart").arg(::getpid());
    // Has the ending but not the leading dot and process number, so it could be a file of the user
    // and must stay.
    const QString foreign = QStringLiteral("notes.tlpart");
    for (const QString &name : {dead, live, stale, foreign})
        TlTest::writeFile(dir + QLatin1Char('/') + name, "partial");
    // Sets access and modification time back by 13 hours, 46,800 seconds.
    struct utimbuf old = {time(nullptr) - 13 * 3600, time(nullptr) - 13 * 3600};
    QCOMPARE(::utime(QFile::encodeName(dir + QLatin1Char('/') + stale).constData(), &old), 0);
    QVERIFY(isLeftoverWriteName(dead));
    QVERIFY(!isLeftoverWriteName(foreign));

    // The first write into the folder sweeps it.
    QString reason;
    QVERIFY2(writeFileWhole(dir + QStringLiteral("/R-10.xml"), "<x/>", &reason), qPrintable(reason));
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Sorted by character code: the dot comes before "R", and "R" before the small "n".
    QCOMPARE(left, QStringList({live, QStringLiteral("R-10.xml"), foreign}));
    // A second sweep finds nothing to remove; the live and the foreign file are not counted.
    QCOMPARE(removeLeftoverWrites(dir), 0);
}

TL_TEST_MAIN(TestFileWrite)
#include "tst_file_write.moc"
