/*
 * Checks where the yearly turnover and the document texts are stored, in which form, and what the
 * user is told about it. Most cases drive the real dialogs: they queue answers or install a dialog
 * handler in TlPrompt first, then call the entry function and read the settings store back. The
 * stores outlive a single case, so init clears them together with the prompts. The effect of the
 * edition flag is tested in a separate helper process, because this process has to run as the
 * working edition.
 */
#include "core/edition.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/document_texts.h"
#include "masterdata/store_locations.h"
#include "masterdata/turnover_entry.h"
#include "masterdata/ui/document_texts_widget.h"
#include "masterdata/ui/turnover_dialog.h"
#include "tests/support/test_env.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Clicks each descendant button whose text matches exactly. Without a match nothing happens, so a
// renamed button shows up only through the missing effect in the calling test.
void clickButton(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            button->click();
}

// A missing key comes back as an invalid QVariant, which is how turnoverEntry tells "no entry"
// from a stored 0.
QVariant stored(const QString &key)
{
    return TlProfileSettings().value(key);
}

// Blocks writing of a store by putting a folder where its file belongs.
class BlockedStore
{
public:
    // The old file has to go first, as mkpath cannot create a folder where a file stands. The
    // inner folder keeps the outer one non-empty, so neither a plain delete nor a rename can put a
    // file in its place. The former content is not restored.
    explicit BlockedStore(const QString &fileName) : path(fileName)
    {
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/x"));
    }
    // Also runs when a failing QVERIFY returns early, so later cases can write to the store again.
    ~BlockedStore() { QDir(path).removeRecursively(); }

private:
    QString path;
};

} // namespace

// The turnover and the document texts, both kept in settings stores that depend on the edition.
class TestSettingsStores : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void storeLocationsByEdition_data();
    void storeLocationsByEdition();
    void workingEditionSharesOneStore();
    void turnoverEntry_data();
    void turnoverEntry();
    void cancelledTurnoverChangesNothing();
    void centsFromEuros_data();
    void centsFromEuros();
    void textsRoundTrip_data();
    void textsRoundTrip();
    void placeholdersIgnoreCase();
    void editorSavesEveryText();
    void failingWritesAreReported();
};

// A failure here keeps QTest from running the other cases, which expect the stores of the working
// edition.
void TestSettingsStores::initTestCase()
{
    // As at start-up: the application store carries the edition's own names.
    setApplicationNames();
    QVERIFY(!isProfileEdition());
}

// QTest calls this before each case and each data row, so an amount left by one turnoverEntry row
// cannot satisfy the next.
void TestSettingsStores::init()
{
    TlTest::resetPrompts();
    TlProfileSettings().clear();
    // Cleared by explicit name too, because several cases read this store directly; that does not
    // depend on where the default names lead.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")).clear();
}

void TestSettingsStores::storeLocationsByEdition_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("turnoverFile");
    QTest::addColumn<QString>("textsFile");
    // Both columns name the same file, so one store file is expected and the checks for separate
    // stores are skipped.
    QTest::newRow("working edition") << false << "Tolvanis/Tolvanis.conf"
                                     << "Tolvanis/Tolvanis.conf";
    QTest::newRow("second edition") << true << "Lumetta/Vennat.conf"
                                    << "Lumetta Vennat Programm/Tolvanis.conf";
}

// The real turnover entry and document-text store, run in a process of their own beside or
// without the edition flag: each value lands in the store file of its edition and nowhere else.
void TestSettingsStores::storeLocationsByEdition()
{
    QFETCH(bool, flag);
    QFETCH(QString, turnoverFile);
    QFETCH(QString, textsFile);
    // The helper gets a folder of its own, so a flag file can lie beside it without touching
    // programs in the build folder.
    QTemporaryDir bin;
    QTemporaryDir config;
    QVERIFY(bin.isValid() && config.isValid());
    const QString program = bin.filePath(QStringLiteral("tl_store_helper"));
    QVERIFY(
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/tl_store_helper"), program));
    if (flag) {
        // Opening for writing creates the file, and the end of the block closes it before the
        // helper starts.
        QFile flagFile(bin.filePath(QStringLiteral("lum-vennat.flag")));
        QVERIFY(flagFile.open(QIODevice::WriteOnly));
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QSettings on Linux puts user files below this folder, so the helper neither sees nor changes
    // the stores of the current user.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    process.setProcessEnvironment(environment);
    process.start(program, {});
    // Also false when the program could not be started, so the checks below run only after a real
    // exit.
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    // The whole output is compared, apart from empty lines, so an unexpected extra line fails as
    // well.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("edition ") +
                              (flag ? QStringLiteral("zweite") : QStringLiteral("arbeit")),
                          QStringLiteral("texte gespeichert Guten Tag {Name}"), QStringLiteral("boxen 0")}));

    QStringList files;
    // Searches all levels, so a value written to a wrong store shows up as an extra file. The
    // iterator promises no order, hence the sorting of both lists.
    QDirIterator it(config.path(), {QStringLiteral("*.conf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(config.path()).relativeFilePath(it.next());
    files.sort();
    QStringList expectedFiles{turnoverFile, textsFile};
    // For the working edition {"Tolvanis/Tolvanis.conf", "Tolvanis/Tolvanis.conf"} shrinks to one
    // entry, matching the single file on disk.
    expectedFiles.removeDuplicates();
    expectedFiles.sort();
    QCOMPARE(files, expectedFiles);
    // The .conf files have INI syntax, so they can be opened by path without going through
    // organization and application names.
    const QSettings turnover(config.filePath(turnoverFile), QSettings::IniFormat);
    QCOMPARE(turnover.value(QStringLiteral("eInvoice/turnoverCents/2026")).toLongLong(), qint64(123450));
    const QSettings texts(config.filePath(textsFile), QSettings::IniFormat);
    QCOMPARE(texts.value(QStringLiteral("DocumentTexts/Invoice/intro")).toString(),
             QStringLiteral("Guten Tag {Name}"));
    // With one shared file these checks would contradict the two reads above.
    if (turnoverFile != textsFile) {
        QVERIFY(!texts.contains(QStringLiteral("eInvoice/turnoverCents/2026")));
        QVERIFY(!turnover.contains(QStringLiteral("DocumentTexts/Invoice/intro")));
    }
}

void TestSettingsStores::workingEditionSharesOneStore()
{
    // The stores the code opens are the ones the locations name.
    TlProfileSettings application;
    TlProfileSettings profile(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    QCOMPARE((SettingsLocation{application.organizationName(), application.applicationName()}),
             turnoverStoreLocation(false));
    QCOMPARE((SettingsLocation{profile.organizationName(), profile.applicationName()}),
             documentTextsStoreLocation(false));

    // Answers are used up in the order of the questions: the year first, then the amount in euros.
    TlPrompt::queueAnswer(2026);
    TlPrompt::queueAnswer(1234.5);
    editTurnoverByYear(nullptr);
    // Reading by explicit names proves that the entry arrived in the shared store: 1234.5 euros
    // become 123450 cents.
    QCOMPARE(TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                 .value(QStringLiteral("eInvoice/turnoverCents/2026"))
                 .toLongLong(),
             qint64(123450));
}

void TestSettingsStores::turnoverEntry_data()
{
    QTest::addColumn<QVariant>("before"); // stored cents, invalid = no entry
    QTest::addColumn<int>("year");
    QTest::addColumn<double>("euros");
    QTest::addColumn<QVariant>("after");
    QTest::newRow("limit of 2026") << QVariant() << 2026 << 800000.0 << QVariant(qint64(80000000));
    // Zero must be stored, not treated as missing; only negative amounts stand for "no entry".
    QTest::newRow("zero is an entry") << QVariant() << 2027 << 0.0 << QVariant(qint64(0));
    // As a double, 0.29 * 100 is slightly below 29, so cutting off the fraction would store 28.
    QTest::newRow("cents") << QVariant() << 2025 << 0.29 << QVariant(qint64(29));
    // The cents go far beyond 32 bits but stay below 2^53, so a double still carries them exactly
    // enough.
    QTest::newRow("largest amount") << QVariant() << 9999 << 999999999999.99
                                    << QVariant(qint64(99999999999999));
    QTest::newRow("minus one removes") << QVariant(qint64(5000)) << 2026 << -1.0 << QVariant();
    QTest::newRow("minus half removes") << QVariant(qint64(5000)) << 2026 << -0.5 << QVariant();
    // With nothing stored, -1 must leave the key absent and not create an entry.
    QTest::newRow("confirming the start value of a missing year") << QVariant() << 2026 << -1.0 << QVariant();
    QTest::newRow("overwrite") << QVariant(qint64(5000)) << 2026 << 75.0 << QVariant(qint64(7500));
}

void TestSettingsStores::turnoverEntry()
{
    QFETCH(QVariant, before);
    QFETCH(int, year);
    QFETCH(double, euros);
    QFETCH(QVariant, after);
    const QString key = turnoverSettingsKey(year);
    // The year at the end of the key keeps the entries of different years apart.
    QVERIFY(key.endsWith(QString::number(year)));
    if (before.isValid())
        TlProfileSettings().setValue(key, before);
    TlPrompt::queueAnswer(year);
    TlPrompt::queueAnswer(euros);
    editTurnoverByYear(nullptr);
    const QVariant value = stored(key);
    // Compared before the numbers, because an absent entry would also convert to 0 and pass for a
    // stored zero.
    QCOMPARE(value.isValid(), after.isValid());
    if (after.isValid()) {
        bool isNumber = false;
        // Parsed from the text, as a stored double could convert to the right number and still
        // have the wrong form.
        QCOMPARE(value.toString().toLongLong(&isNumber), after.toLongLong());
        QVERIFY(isNumber); // a plain integer, never "800000.0"
    }
    QVERIFY(TlTest::shownPrompts().filter(QStringLiteral("warning")).isEmpty());
}

void TestSettingsStores::cancelledTurnoverChangesNothing()
{
    const QString key = turnoverSettingsKey(2026);
    TlProfileSettings().setValue(key, qint64(4200));
    editTurnoverByYear(nullptr); // year cancelled
    TlPrompt::queueAnswer(2026);
    // An invalid QVariant in the queue stands for a cancelled prompt, whereas the call above finds
    // the queue empty.
    TlPrompt::queueAnswer(QVariant()); // amount cancelled
    editTurnoverByYear(nullptr);
    QCOMPARE(stored(key).toLongLong(), qint64(4200));
    // One prompt from the first call and two from the second: a cancelled year must not lead to
    // the question for the amount.
    QCOMPARE(TlTest::shownPrompts().size(), 3);
}

void TestSettingsStores::centsFromEuros_data()
{
    QTest::addColumn<double>("euros");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("0.29") << 0.29 << qint64(29);
    // The double nearest to 1.005 lies just below it, so plain rounding of the product would give
    // 100. The expected 101 follows the decimal number as written.
    QTest::newRow("1.005 half up") << 1.005 << qint64(101);
    // 0.125 is exact in binary, so 12.5 is a true tie; rounding to even would give 12.
    QTest::newRow("0.125 half up") << 0.125 << qint64(13);
    // Negative ties mirror positive ones: -12.5 becomes -13, not -12.
    QTest::newRow("-0.125 half away") << -0.125 << qint64(-13);
    QTest::newRow("huge") << 999999999999.99 << qint64(99999999999999);
}

void TestSettingsStores::centsFromEuros()
{
    QFETCH(double, euros);
    QFETCH(qint64, cents);
    QCOMPARE(eurosToCents(euros), cents);
}

void TestSettingsStores::textsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("blank lines and leading blanks")
        << QStringLiteral("  Sehr geehrte Damen und Herren,\n\n\n   danke.");
    QTest::newRow("empty") << QString();
    QTest::newRow("trailing blanks and umlauts") << QStringLiteral("Grüße aus Gößnitz   \n");
}

void TestSettingsStores::textsRoundTrip()
{
    QFETCH(QString, text);
    // A key that was never saved reads as an empty text, and this also shows that no earlier row
    // left one behind.
    QCOMPARE(readDocumentText(QStringLiteral("Offer/intro")), QString());
    QVERIFY(saveDocumentTexts(QStringLiteral("Offer/intro"), text));
    QCOMPARE(readDocumentText(QStringLiteral("Offer/intro")), text);
    // Holds for the empty row too: saving an empty text keeps the key instead of removing it.
    QVERIFY(TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                .contains(QStringLiteral("DocumentTexts/Offer/intro")));
}

void TestSettingsStores::placeholdersIgnoreCase()
{
    QVERIFY(saveDocumentTexts(
        QStringLiteral("Invoice/intro"),
        QStringLiteral("Hallo {kundenname}, Rechnung {RECHNUNGSNUMMER}; offen: {OffenerBetrag}")));
    // There is no value for OffenerBetrag, so that placeholder must stay in the text with its
    // braces.
    const QMap<QString, QString> values = {
        {QStringLiteral("Kundenname"), QStringLiteral("Bäckerei Roth")},
        {QStringLiteral("Rechnungsnummer"), QStringLiteral("RE-2026-000007")}};
    QCOMPARE(documentTextWithPlaceholders(QStringLiteral("Invoice/intro"), values),
             QStringLiteral("Hallo Bäckerei Roth, Rechnung RE-2026-000007; offen: {OffenerBetrag}"));
}

void TestSettingsStores::editorSavesEveryText()
{
    // Gives one field a stored text, to show that the window loads it and that clearing it later
    // really overwrites it.
    QVERIFY(saveDocumentTexts(QStringLiteral("Reminder/outro"), QStringLiteral("alt")));
    QStringList loaded;
    // The handler takes the place of the user. It returns Rejected, so the texts can only have
    // been saved by the button click, not by the dialog's result.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        const auto edits = dialog->findChildren<QPlainTextEdit *>();
        for (QPlainTextEdit *edit : edits) {
            loaded << edit->objectName() + QLatin1Char('=') + edit->toPlainText();
            // Each field receives its own object name as text, so two mixed-up fields would be
            // noticed; Reminder/outro is emptied instead.
            edit->setPlainText(edit->objectName() == QLatin1String("tl_text_Reminder_outro")
                                   ? QString()
                                   : edit->objectName());
        }
        clickButton(dialog, QStringLiteral("Dokumenttexte speichern"));
        return int(QDialog::Rejected);
    });
    openDocumentTextsWindow(nullptr);
    QCOMPARE(loaded.size(), 5);
    QVERIFY(loaded.contains(QStringLiteral("tl_text_Reminder_outro=alt")));
    // The expected text is derived from the key: "Offer/intro" gives "tl_text_Offer_intro".
    for (const QString &key : {QStringLiteral("Offer/intro"), QStringLiteral("Offer/outro"),
                               QStringLiteral("Invoice/intro"), QStringLiteral("Reminder/intro")})
        QCOMPARE(readDocumentText(key), QStringLiteral("tl_text_") + QString(key).replace('/', '_'));
    QCOMPARE(readDocumentText(QStringLiteral("Reminder/outro")), QString());
    QVERIFY(TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                .contains(QStringLiteral("DocumentTexts/Reminder/outro")));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Dokumenttexte"),
                             QStringLiteral("gespeichert")));
}

void TestSettingsStores::failingWritesAreReported()
{
    // The path comes from the store itself, so the folder blocks exactly the file the code will
    // try to write.
    BlockedStore blocked(
        TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")).fileName());

    TlPrompt::setDialogHandler([](QDialog *dialog) {
        dialog->findChildren<QPlainTextEdit *>().first()->setPlainText(QStringLiteral("neu"));
        clickButton(dialog, QStringLiteral("Dokumenttexte speichern"));
        return int(QDialog::Rejected);
    });
    openDocumentTextsWindow(nullptr);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Dokumenttexte"),
                             QStringLiteral("nicht gespeichert")));
    // The success message must not appear beside the warning.
    QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Dokumenttexte")));

    TlPrompt::queueAnswer(2026);
    TlPrompt::queueAnswer(10.0);
    // The turnover goes to the same blocked file, since the working edition keeps both in one
    // store.
    editTurnoverByYear(nullptr);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Gesamtumsatz"),
                             QStringLiteral("Der Eintrag konnte nicht gespeichert werden.")));
}

TL_TEST_MAIN(TestSettingsStores)
#include "tst_settings_stores.moc"
