/*
 * Checks the template store in two ways: data-driven slots call its path, file-name and key
 * functions in this process, while the other slots start a helper program inside a temporary
 * installation and compare the lines it prints. The flag file beside the helper and the source
 * tree around it decide where templates live and whether standard ones appear. Each helper start
 * is a new process, so what carries over from one run to the next lies in the installation's
 * folders. Within a slot the order of placing files, running and reading back therefore matters.
 */
#include "output/template_store.h"
#include "tests/support/pipe_release.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Missing parent folders are created first, because opening a file for writing does not create
// them. Existing content is replaced, and empty bytes leave an empty file and still count as
// success. The file closes on return, so a helper started afterwards sees the whole content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder holding a copy of the helper program, optionally with the standard templates and the
// edition flag beside it, optionally inside a development tree; its own XDG data and config folders.
struct Installation
{
    // Removes the whole tree when the Installation is destroyed, so the paths below are only good
    // while the object lives.
    QTemporaryDir dir;
    QString bin;
    QString data;
    QString config;

    Installation(bool secondEdition, bool inTree)
    {
        QDir root(dir.path());
        // An empty CMakeLists.txt and a src folder are all that marks the root as a development
        // tree here. They sit two levels above the program, which goes to build/bin.
        if (inTree) {
            writeFile(root.filePath(QStringLiteral("CMakeLists.txt")), QByteArray());
            root.mkdir(QStringLiteral("src"));
        }
        bin = root.filePath(QStringLiteral("build/bin"));
        data = root.filePath(QStringLiteral("xdg/data"));
        config = root.filePath(QStringLiteral("xdg/config"));
        QDir().mkpath(bin);
        // The helper is copied, not started where it was built, so that the flag, the forms and
        // the surrounding tree can differ per installation. A copy that did not succeed shows up
        // later as a failed helper in run().
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/tl_template_helper"),
                    bin + QStringLiteral("/tl_template_helper"));
        const QString standards =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../Standardformulare");
        // The forms go beside the program whatever secondEdition says, which leaves the flag as
        // the only difference between the editions. The empty list in workingEditionSeedsNothing
        // depends on that.
        QDir().mkpath(bin + QStringLiteral("/Standardformulare"));
        for (const QString &name : QDir(standards).entryList(QDir::Files))
            QFile::copy(standards + QLatin1Char('/') + name,
                        bin + QStringLiteral("/Standardformulare/") + name);
        if (secondEdition)
            writeFile(bin + QStringLiteral("/lum-vennat.flag"), QByteArray());
    }

    QString root() const { return dir.path(); }

    // The steps become the helper's arguments and are worked through in order: "list" and "offer"
    // stand alone, "standard" and "get" take one value, "set" takes a key and a value and adds no
    // output line. Any failure comes back as a single "helper failed" line, so the caller's
    // QCOMPARE shows the reason instead of an empty list.
    QStringList run(const QStringList &steps) const
    {
        QProcess process;
        // Starting from the system environment keeps what the helper needs to load and run; only
        // the two XDG folders are redirected, away from those of the user running the test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        process.setProcessEnvironment(environment);
        process.start(bin + QStringLiteral("/tl_template_helper"), steps);
        // False from waitForFinished covers both a helper that did not start and one still running
        // after 120 seconds.
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return {QStringLiteral("helper failed: ") + QString::fromUtf8(process.readAllStandardError())};
        // Skipping empty parts drops the piece behind the last line break. A line such as "list "
        // survives, since its trailing space keeps it from being empty, and the tests use that to
        // see an empty result.
        return QString::fromUtf8(process.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for each row; the
// slots without such a partner run once.
class TestTemplateStore : public QObject
{
    Q_OBJECT
private slots:
    void storedFilePathStaysInFolder_data();
    void storedFilePathStaysInFolder();
    void kindNamesAndKeys_data();
    void kindNamesAndKeys();
    void secondEditionSeedsStandardTemplates();
    void workingEditionSeedsNothing();
    void takeOverFromOlderFolder();
    void takeOverPassesPipes();
};

// The expected column holds a bare file name, which the test joins to the templates folder; an
// empty one means that no path may come back.
void TestTemplateStore::storedFilePathStaysInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare name") << QStringLiteral("x.json") << QStringLiteral("x.json");
    QTest::newRow("parent step") << QStringLiteral("../x.json") << QStringLiteral("x.json");
    QTest::newRow("full path elsewhere") << QStringLiteral("/abs/andere/x.json") << QStringLiteral("x.json");
    QTest::newRow("empty") << QString() << QString();
    // The two dot names need rows of their own: cutting a path down to its last part would leave
    // them as they are, and they name folders, not files.
    QTest::newRow("dot") << QStringLiteral(".") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QString();
    QTest::newRow("folder only") << QStringLiteral("/abs/andere/") << QString();
}

void TestTemplateStore::storedFilePathStaysInFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The empty case is kept apart because filePath() with an empty name returns the folder
    // itself, not an empty string.
    QCOMPARE(storedFilePath(name),
             expected.isEmpty() ? QString() : QDir(templatesFolderPath()).filePath(expected));
    // Checked for the rows without a result too: the folder must exist on disk, not just have a
    // name.
    QVERIFY(QFileInfo(templatesFolderPath()).isDir());
}

void TestTemplateStore::kindNamesAndKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("key");
    QTest::newRow("Angebot") << QStringLiteral("Angebot") << QStringLiteral("Angebot-Standard.json")
                             << QStringLiteral("Templates/standardOffer");
    QTest::newRow("Rechnung") << QStringLiteral("Rechnung") << QStringLiteral("Rechnung-Standard.json")
                              << QStringLiteral("Templates/standardInvoice");
    QTest::newRow("Mahnung") << QStringLiteral("Mahnung") << QStringLiteral("Mahnung-Standard.json")
                             << QStringLiteral("Templates/standardReminder");
    // An unknown kind has no standard file name, yet its key falls back to that of the offer.
    QTest::newRow("other kind") << QStringLiteral("Lieferschein") << QString()
                                << QStringLiteral("Templates/standardOffer");
    QTest::newRow("letter case counts")
        << QStringLiteral("rechnung") << QString() << QStringLiteral("Templates/standardOffer");
}

void TestTemplateStore::kindNamesAndKeys()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, key);
    QCOMPARE(standardTemplateFileName(kind), fileName);
    QCOMPARE(standardTemplateKey(kind), key);
}

// Three stages share one installation: the first run seeds, the second meets a changed and an
// added file, the third stores standards by hand. In the last, "../../Mahnung-Standard.json" must
// lead to the file of that name inside the folder, the rule storedFilePathStaysInFolder checks
// directly.
void TestTemplateStore::secondEditionSeedsStandardTemplates()
{
    const Installation second(true, true);
    // The second edition never takes the development tree: its data root is the XDG data folder.
    const QString folder = second.data + QStringLiteral("/Lumetta/Vennat/Vorlagen");
    // All three files are seeded, but only Rechnung has a standard set from the start; the lines
    // for Mahnung and Angebot end after the kind. The offer still finds a template,
    // Angebot-Standard.json.
    QCOMPARE(second.run({QStringLiteral("list"), QStringLiteral("standard"), QStringLiteral("Rechnung"),
                         QStringLiteral("standard"), QStringLiteral("Mahnung"), QStringLiteral("standard"),
                         QStringLiteral("Angebot"), QStringLiteral("offer")}),
             (QStringList{
                 QStringLiteral("list Angebot-Standard.json,Mahnung-Standard.json,Rechnung-Standard.json"),
                 QStringLiteral("standard Rechnung ") + folder + QStringLiteral("/Rechnung-Standard.json"),
                 QStringLiteral("standard Mahnung "), QStringLiteral("standard Angebot "),
                 QStringLiteral("offer ") + folder + QStringLiteral("/Angebot-Standard.json")}));
    QCOMPARE(TlTest::readFile(folder + QStringLiteral("/Mahnung-Standard.json")),
             TlTest::readFile(second.bin + QStringLiteral("/Standardformulare/Mahnung-Standard.json")));

    // A changed standard file survives the next start; a template of the user's own is preselected.
    QVERIFY(writeFile(folder + QStringLiteral("/Angebot-Standard.json"), "geändert"));
    // Eigenes.json sorts behind Angebot-Standard.json, so its preselection cannot come from name
    // order.
    QVERIFY(writeFile(folder + QStringLiteral("/Eigenes.json"), "{}"));
    QCOMPARE(second.run({QStringLiteral("offer")}),
             QStringList{QStringLiteral("offer ") + folder + QStringLiteral("/Eigenes.json")});
    QCOMPARE(TlTest::readFile(folder + QStringLiteral("/Angebot-Standard.json")), QByteArray("geändert"));

    // A stored standard that no longer exists gives nothing, not the seeded file.
    QCOMPARE(
        second.run({QStringLiteral("set"), QStringLiteral("Templates/standardInvoice"),
                    QStringLiteral("geloescht.json"), QStringLiteral("standard"), QStringLiteral("Rechnung"),
                    QStringLiteral("set"), QStringLiteral("Templates/standardReminder"),
                    QStringLiteral("../../Mahnung-Standard.json"), QStringLiteral("standard"),
                    QStringLiteral("Mahnung")}),
        (QStringList{QStringLiteral("standard Rechnung "), QStringLiteral("standard Mahnung ") + folder +
                                                               QStringLiteral("/Mahnung-Standard.json")}));
}

void TestTemplateStore::workingEditionSeedsNothing()
{
    const Installation working(false, false);
    const QString folder = working.data + QStringLiteral("/Tolvanis/Tolvanis/Vorlagen");
    // The second, third and fourth steps of the helper find nothing, which shows as lines ending
    // in a space.
    QCOMPARE(working.run({QStringLiteral("list"), QStringLiteral("standard"), QStringLiteral("Rechnung"),
                          QStringLiteral("offer")}),
             (QStringList{QStringLiteral("list "), QStringLiteral("standard Rechnung "),
                          QStringLiteral("offer ")}));
    // The folder is created even with nothing to put in it; the mkdir() further down needs it to
    // exist.
    QVERIFY(QFileInfo(folder).isDir());

    // The first name in case-blind order, even a standard file; only "*.json" files count.
    QVERIFY(writeFile(folder + QStringLiteral("/zeta.JSON"), "{}"));
    QVERIFY(writeFile(folder + QStringLiteral("/Mahnung-Standard.json"), "{}"));
    QVERIFY(writeFile(folder + QStringLiteral("/notiz.txt"), "x"));
    // As a file this name would come first in the list and be the offer, so the result below shows
    // that folders are left out.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("alt.json")));
    QCOMPARE(working.run({QStringLiteral("list"), QStringLiteral("offer"), QStringLiteral("standard"),
                          QStringLiteral("Rechnung")}),
             (QStringList{QStringLiteral("list Mahnung-Standard.json,zeta.JSON"),
                          QStringLiteral("offer ") + folder + QStringLiteral("/Mahnung-Standard.json"),
                          QStringLiteral("standard Rechnung ")}));
}

void TestTemplateStore::takeOverFromOlderFolder()
{
    // Working edition in a development tree: the data root is the tree, the older folder the
    // application-data one.
    const Installation working(false, true);
    // In the contents below "neu" marks what lies in the older folder and "alt" what the target
    // already holds, the reverse of what the folder names suggest.
    const QString folder = working.root() + QStringLiteral("/Vorlagen");
    const QString older = working.data + QStringLiteral("/Tolvanis/Tolvanis/Vorlagen");
    QVERIFY(writeFile(older + QStringLiteral("/a.json"), "a neu"));
    QVERIFY(writeFile(folder + QStringLiteral("/a.json"), "a alt"));
    QVERIFY(writeFile(older + QStringLiteral("/b.json"), "b neu"));
    QVERIFY(writeFile(folder + QStringLiteral("/b.json"), "b alt"));
    // Occupies the first free name for b.json, so the copy has to move on to b_importiert_2.json.
    QVERIFY(writeFile(folder + QStringLiteral("/b_importiert_1.json"), "b früher"));
    // Equal bytes on both sides: no second copy may appear in the list.
    QVERIFY(writeFile(older + QStringLiteral("/gleich.json"), "gleich"));
    QVERIFY(writeFile(folder + QStringLiteral("/gleich.json"), "gleich"));
    QVERIFY(writeFile(older + QStringLiteral("/neu.json"), "neu"));

    const QStringList keys = {QStringLiteral("get"), QStringLiteral("Templates/standardOffer"),
                              QStringLiteral("get"), QStringLiteral("Templates/standardInvoice"),
                              QStringLiteral("get"), QStringLiteral("Templates/standardReminder"),
                              QStringLiteral("get"), QStringLiteral("Offers/lastFormTemplate")};
    // Used for both runs, the second without any "set", so the stored values must also last
    // between starts. Standard a.json follows its content to a_importiert_1.json, gleich.json
    // keeps its name, and /irgendwo/neu.json shrinks to neu.json. The last form template is a full
    // path and is expected at a.json in the new folder, not at the renamed copy.
    const QStringList expected = {
        QStringLiteral(
            "list a.json,a_importiert_1.json,b.json,b_importiert_1.json,b_importiert_2.json,gleich.json,"
            "neu.json"),
        QStringLiteral("get Templates/standardOffer a_importiert_1.json"),
        QStringLiteral("get Templates/standardInvoice gleich.json"),
        QStringLiteral("get Templates/standardReminder neu.json"),
        QStringLiteral("get Offers/lastFormTemplate ") + folder + QStringLiteral("/a.json")};
    QCOMPARE(
        working.run(QStringList{QStringLiteral("set"), QStringLiteral("Templates/standardOffer"),
                                QStringLiteral("a.json"), QStringLiteral("set"),
                                QStringLiteral("Templates/standardInvoice"), QStringLiteral("gleich.json"),
                                QStringLiteral("set"), QStringLiteral("Templates/standardReminder"),
                                QStringLiteral("/irgendwo/neu.json"), QStringLiteral("set"),
                                QStringLiteral("Offers/lastFormTemplate"), QStringLiteral("/alt/a.json"),
                                QStringLiteral("list")} +
                    keys),
        expected);
    QCOMPARE(TlTest::readFile(folder + QStringLiteral("/a_importiert_1.json")), QByteArray("a neu"));
    QCOMPARE(TlTest::readFile(folder + QStringLiteral("/b_importiert_2.json")), QByteArray("b neu"));
    // The file already in the target keeps its content; the differing one went beside it under a
    // new name.
    QCOMPARE(TlTest::readFile(folder + QStringLiteral("/a.json")), QByteArray("a alt"));

    // A later start takes nothing over again: the copies are already there.
    QCOMPARE(working.run(QStringList{QStringLiteral("list")} + keys), expected);
    // The older folder stays as it was.
    QCOMPARE(QDir(older).entryList(QDir::Files),
             (QStringList{QStringLiteral("a.json"), QStringLiteral("b.json"), QStringLiteral("gleich.json"),
                          QStringLiteral("neu.json")}));
}

// A pipe in either folder is neither opened nor listed; the start goes on.
void TestTemplateStore::takeOverPassesPipes()
{
    const Installation working(false, true);
    const QString folder = working.root() + QStringLiteral("/Vorlagen");
    const QString older = working.data + QStringLiteral("/Tolvanis/Tolvanis/Vorlagen");
    // An ordinary file whose name a pipe occupies in the target. The pipe's content cannot be
    // compared, so the file is expected as rohr_importiert_1.json.
    QVERIFY(writeFile(older + QStringLiteral("/rohr.json"), "rohr neu"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TlTest::makePipe(folder + QStringLiteral("/rohr.json")));
    QVERIFY(TlTest::makePipe(older + QStringLiteral("/leitung.json")));
    // Opening a pipe to read normally blocks until a writer arrives, so a store that opened either
    // one could hang. Both guards must exist before the helper starts and are asked only after it
    // has ended.
    TlTest::PipeRelease guardNew(folder + QStringLiteral("/rohr.json"));
    TlTest::PipeRelease guardOld(older + QStringLiteral("/leitung.json"));
    QCOMPARE(working.run({QStringLiteral("list")}),
             QStringList{QStringLiteral("list rohr_importiert_1.json")});
    QVERIFY(guardNew.release());
    QVERIFY(guardOld.release());
    QCOMPARE(TlTest::readFile(folder + QStringLiteral("/rohr_importiert_1.json")), QByteArray("rohr neu"));
}

// The moc include after this supplies the meta object for the Q_OBJECT class above; a class
// declared in a .cpp file does not link without it.
TL_TEST_MAIN(TestTemplateStore)
#include "tst_template_store.moc"
