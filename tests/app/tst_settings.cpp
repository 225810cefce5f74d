/*
 * Checks where the program keeps its settings and its data, for the working edition and for the
 * second edition. Most cases call the mapping functions with an explicit edition flag, so both
 * editions are covered although the test program itself runs as the working one. The application
 * names are set once at the beginning, because the standard data path and the settings store are
 * derived from them.
 */
#include "app/edition.h"
#include "app/settings.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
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
};

void TestSettings::initTestCase()
{
    // Has to come before the tests: AppLocalDataLocation and the default settings store both
    // depend on the organization and application names.
    setApplicationNames();
    QVERIFY(!isProfileEdition());
}

void TestSettings::organization_data()
{
    QTest::addColumn<QString>("organization");
    QTest::addColumn<bool>("profile");
    QTest::addColumn<QString>("mapped");
    QTest::newRow("working keeps") << "Tolvanis" << false << "Tolvanis";
    QTest::newRow("working keeps other") << "Orvalen" << false << "Orvalen";
    // For the second edition just the exact name Tolvanis leads to the programme store. Any other
    // name here, including tolvanis in lower case, leads to the forms store.
    QTest::newRow("second programme") << "Tolvanis" << true << "Lumetta Vennat Programm";
    QTest::newRow("second forms") << "Orvalen" << true << "Lumetta Vennat Formulare";
    QTest::newRow("second case-sensitive") << "tolvanis" << true << "Lumetta Vennat Formulare";
}

void TestSettings::organization()
{
    QFETCH(QString, organization);
    QFETCH(bool, profile);
    QFETCH(QString, mapped);
    QCOMPARE(settingsOrganizationFor(organization, profile), mapped);
}

// Depth is the number of folders between the tree's root and the starting point; foundTree says
// whether the search should end at that root or fall back to the application data folder.
void TestSettings::dataRoot_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("withSrc");
    QTest::addColumn<bool>("profile");
    QTest::addColumn<bool>("foundTree");
    QTest::newRow("same folder") << 0 << true << false << true;
    QTest::newRow("three below") << 3 << true << false << true;
    // The limit lies between this row and the next: a root six levels up is still found, one seven
    // levels up is not.
    QTest::newRow("six below") << 6 << true << false << true;
    QTest::newRow("seven below") << 7 << true << false << false;
    QTest::newRow("no src folder") << 2 << false << false << false;
    // The tree is complete and just one level up, yet the second edition must not use it.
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
    // An empty CMakeLists.txt is enough, but it marks a root only together with a src folder
    // beside it.
    QFile marker(root.filePath(QStringLiteral("CMakeLists.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    if (withSrc)
        QVERIFY(root.mkdir(QStringLiteral("src")));
    QString start = root.absolutePath();
    // Depth 3 gives root/l0/l1/l2 as the starting point; depth 0 starts in the root itself.
    for (int i = 0; i < depth; ++i)
        start += QStringLiteral("/l%1").arg(i);
    QVERIFY(QDir().mkpath(start));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCOMPARE(dataRootFolderFrom(start, profile), foundTree ? root.absolutePath() : appData);
}

void TestSettings::profileAndApplicationStoreShareLocation()
{
    {
        // The inner scope ends the writing object before the reading one is made, so the value
        // must be found through the store and not through a shared object.
        TlProfileSettings profile(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        profile.setValue(QStringLiteral("test/shared"), 42);
    }
    // Built without names, it must arrive at the same store as the explicit pair above. That works
    // because initTestCase has set the application names.
    TlProfileSettings application;
    QCOMPARE(application.value(QStringLiteral("test/shared")).toInt(), 42);
    QCOMPARE(application.format(), QSettings::NativeFormat);
    QCOMPARE(application.scope(), QSettings::UserScope);
    QVERIFY(application.fallbacksEnabled());
}

void TestSettings::documentsPathJoins()
{
    // A relative name is placed below the data root, while an absolute path comes back unchanged.
    QCOMPARE(documentsPath(QStringLiteral("Rechnungen")), QDir(dataRootFolder()).filePath("Rechnungen"));
    QCOMPARE(documentsPath(QStringLiteral("/abs/x")), QStringLiteral("/abs/x"));
}

void TestSettings::editionNamesDiffer()
{
    const EditionNames working = editionNames(false);
    const EditionNames second = editionNames(true);
    QCOMPARE(working.organization, QStringLiteral("Tolvanis"));
    QCOMPARE(second.application, QStringLiteral("Vennat"));
    // The two editions may run at the same time, so they must share neither the lock name nor the
    // block name.
    QVERIFY(working.mutexName != second.mutexName);
    QVERIFY(working.blockName != second.blockName);
    QCOMPARE(QCoreApplication::organizationName(), working.organization);
}

TL_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
