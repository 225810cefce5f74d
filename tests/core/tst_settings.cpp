/*
 * Checks where settings, data and the database live for the working edition and for the second
 * edition. Pure mapping functions are tested directly with tables of rows. The edition of a
 * running program is tested in a child process, because this test process is itself fixed as the
 * working edition. For that, a helper program is copied into a temporary folder, with or without a
 * flag file and a source tree around it, and its printed lines are compared. The application names
 * set in initTestCase are the base for the other tests.
 */
#include "core/edition.h"
#include "core/settings.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void organization_data();
    void organization();
    void dataRoot_data();
    void dataRoot();
    void profileAndApplicationStoreShareLocation();
    void documentsPathJoins();
    void editionNamesDiffer();
    void editionInOwnProcess_data();
    void editionInOwnProcess();
};

void TestSettings::initTestCase()
{
    // Has to run first: default-constructed settings, the standard data location and the
    // organization check further down all depend on these names.
    setApplicationNames();
    // The tests in this process expect the working edition's names and paths, so a flag that
    // switched the edition would make them meaningless.
    QVERIFY(!isProfileEdition());
}

void TestSettings::organization_data()
{
    QTest::addColumn<QString>("organization");
    QTest::addColumn<bool>("profile");
    QTest::addColumn<QString>("mapped");
    QTest::newRow("working keeps") << "Tolvanis" << false << "Tolvanis";
    QTest::newRow("working keeps other") << "Orvalen" << false << "Orvalen";
    QTest::newRow("second programme") << "Tolvanis" << true << "Lumetta Vennat Programm";
    QTest::newRow("second forms") << "Orvalen" << true << "Lumetta Vennat Formulare";
    // The match is exact: the lower-case spelling is not taken for the programme's own
    // organization and gets the forms name.
    QTest::newRow("second case-sensitive") << "tolvanis" << true << "Lumetta Vennat Formulare";
}

void TestSettings::organization()
{
    QFETCH(QString, organization);
    QFETCH(bool, profile);
    QFETCH(QString, mapped);
    QCOMPARE(settingsOrganizationFor(organization, profile), mapped);
}

void TestSettings::dataRoot_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("withSrc");
    QTest::addColumn<bool>("profile");
    // True when the temporary tree must be returned, false when the application data folder must
    // be.
    QTest::addColumn<bool>("foundTree");
    QTest::newRow("same folder") << 0 << true << false << true;
    QTest::newRow("three below") << 3 << true << false << true;
    // The start folder may lie up to six levels below the root. This row starts in
    // l0/l1/l2/l3/l4/l5 and still finds it, while the next row, one level deeper, must fall back
    // to the data folder.
    QTest::newRow("six below") << 6 << true << false << true;
    QTest::newRow("seven below") << 7 << true << false << false;
    // The CMakeLists.txt marker is present here, but without a src folder beside it the tree does
    // not count.
    QTest::newRow("no src folder") << 2 << false << false << false;
    // Tree and depth would both be fine, so this row shows that the profile flag alone rules out
    // the tree.
    QTest::newRow("second edition") << 1 << true << true << false;
}

void TestSettings::dataRoot()
{
    QFETCH(int, depth);
    QFETCH(bool, withSrc);
    QFETCH(bool, profile);
    QFETCH(bool, foundTree);
    QTemporaryDir tree;
    QDir root(tree.path());
    QFile marker(root.filePath(QStringLiteral("CMakeLists.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    if (withSrc)
        QVERIFY(root.mkdir(QStringLiteral("src")));
    QString start = root.absolutePath();
    for (int i = 0; i < depth; ++i)
        start += QStringLiteral("/l%1").arg(i);
    // With depth 0 the folder already exists, and mkpath reports success for that too.
    QVERIFY(QDir().mkpath(start));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCOMPARE(dataRootFolderFrom(start, profile), foundTree ? root.absolutePath() : appData);
}

void TestSettings::profileAndApplicationStoreShareLocation()
{
    {
        // The inner scope destroys this store before the next one opens, so the 42 read below must
        // come from the shared location and not from a live object.
        TlProfileSettings profile(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        profile.setValue(QStringLiteral("test/shared"), 42);
    }
    // Built without names, it takes them from the application, which is why initTestCase has to
    // come before it.
    TlProfileSettings application;
    QCOMPARE(application.value(QStringLiteral("test/shared")).toInt(), 42);
    QCOMPARE(application.format(), QSettings::NativeFormat);
    QCOMPARE(application.scope(), QSettings::UserScope);
    QVERIFY(application.fallbacksEnabled());
}

void TestSettings::documentsPathJoins()
{
    // A relative name is joined to the data root, while the absolute path in the next check comes
    // back unchanged. The expected value is computed because the root depends on where the test
    // binary lies.
    QCOMPARE(documentsPath(QStringLiteral("Rechnungen")), QDir(dataRootFolder()).filePath("Rechnungen"));
    QCOMPARE(documentsPath(QStringLiteral("/abs/x")), QStringLiteral("/abs/x"));
}

void TestSettings::editionNamesDiffer()
{
    const EditionNames working = editionNames(false);
    const EditionNames second = editionNames(true);
    QCOMPARE(working.organization, QStringLiteral("Tolvanis"));
    QCOMPARE(second.application, QStringLiteral("Vennat"));
    QVERIFY(working.mutexName != second.mutexName);
    QVERIFY(working.blockName != second.blockName);
    QCOMPARE(QCoreApplication::organizationName(), working.organization);
}

void TestSettings::editionInOwnProcess_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("inTree");
    QTest::addColumn<QStringList>("expected");
    const QString config = TlTest::environmentRoot() + QStringLiteral("/config/");
    const QString data = TlTest::environmentRoot() + QStringLiteral("/data/");
    // These are the lines the helper must print, in this order. The child inherits this process's
    // environment, so its config and data paths are expected below the test environment's root.
    const QStringList working = {
        QStringLiteral("namen Tolvanis/Tolvanis"),
        QStringLiteral("profil ") + config + QStringLiteral("Tolvanis/Tolvanis.conf|an"),
        QStringLiteral("formulare ") + config + QStringLiteral("Orvalen/Lumetta.conf|an"),
        QStringLiteral("anwendung ") + config + QStringLiteral("Tolvanis/Tolvanis.conf|an"),
        QStringLiteral("datenwurzel ") + data + QStringLiteral("Tolvanis/Tolvanis"),
        QStringLiteral("datenbank ") + data + QStringLiteral("Tolvanis/Tolvanis/tolvanis.sqlite"),
        QStringLiteral("gelesen ja")};
    QStringList workingInTree = working;
    // Index 4 is the data root line, so a line inserted before it in the list above would shift
    // it. The placeholder is needed because the temporary folder does not exist until the test
    // body runs. The database line keeps its path in the data folder even inside a tree.
    workingInTree[4] = QStringLiteral("datenwurzel {tree}");
    // The second edition keeps apart from the working one and never takes a development tree.
    const QStringList vennat = {
        QStringLiteral("namen Lumetta/Vennat"),
        QStringLiteral("profil ") + config + QStringLiteral("Lumetta Vennat Programm/Tolvanis.conf|aus"),
        QStringLiteral("formulare ") + config + QStringLiteral("Lumetta Vennat Formulare/Lumetta.conf|aus"),
        QStringLiteral("anwendung ") + config + QStringLiteral("Lumetta/Vennat.conf|aus"),
        QStringLiteral("datenwurzel ") + data + QStringLiteral("Lumetta/Vennat"),
        QStringLiteral("datenbank ") + data + QStringLiteral("Lumetta/Vennat/tolvanis.sqlite"),
        QStringLiteral("gelesen nein")};
    QTest::newRow("working edition") << false << false << working;
    QTest::newRow("working edition in a tree") << false << true << workingInTree;
    QTest::newRow("second edition in a tree") << true << true << vennat;
}

void TestSettings::editionInOwnProcess()
{
    QFETCH(bool, flag);
    QFETCH(bool, inTree);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    if (inTree) {
        QFile marker(root.filePath(QStringLiteral("CMakeLists.txt")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QVERIFY(root.mkdir(QStringLiteral("src")));
    }
    // Two levels below the root, so a search that starts at the program passes build and reaches
    // the marker when there is one.
    const QString binFolder = root.filePath(QStringLiteral("build/bin"));
    QVERIFY(QDir().mkpath(binFolder));
    const QString program = binFolder + QStringLiteral("/tl_edition_helper");
    // Running a copy keeps the result independent of the real build folder, which may itself lie
    // inside a source tree.
    QVERIFY(
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/tl_edition_helper"), program));
    if (flag) {
        // The file is left empty, so its presence beside the program is what selects the second
        // edition.
        QFile flagFile(binFolder + QStringLiteral("/lum-vennat.flag"));
        QVERIFY(flagFile.open(QIODevice::WriteOnly));
        flagFile.close();
    }

    QProcess process;
    process.start(program, {});
    // Also false if the program could not be started at all, so that case fails here and not in
    // the comparison of lines.
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fills in the real folder now that it is known; rows without the placeholder stay as they
    // are.
    expected.replaceInStrings(QStringLiteral("{tree}"), root.absolutePath());
    QCOMPARE(lines, expected);
}

TL_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
