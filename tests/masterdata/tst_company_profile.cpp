/*
 * Drives the company settings page against a real SQLite database and checks what reaches the
 * table, the prompts and the status label. One connection is opened before the first test and
 * shared from then on; rows, the refusing trigger and the recorded prompts are cleared before each
 * test, so a test starts from an empty profile. The tests fill line edits by setting key, save
 * through the page or its button, and then read the table with their own SQL instead of asking the
 * page. Two tests take data rows: saves that the database refuses, and input that the page refuses
 * before anything is stored.
 */
#include "core/prompt.h"
#include "masterdata/company_schema.h"
#include "masterdata/ui/company_settings_widget.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>

class TestCompanyProfile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, then init before each test and again before each data row.
    // A _data slot is not a test; it only supplies the rows for the slot of the same name.
    void initTestCase();
    void init();
    void buildingCreatesTablesWithoutRows();
    void emptySaveWritesEveryKeyAndKeepsForeignRows();
    void savedValuesAreTrimmedAndReloaded();
    void failingSaveLeavesTableUnchanged_data();
    void failingSaveLeavesTableUnchanged();
    void closedConnectionIsReported();
    void refusedWhereTyped_data();
    void refusedWhereTyped();

private:
    // Finds an input by its setting key through the object name, for example "city" gives
    // tl_settings_city. The result is null for a key without a line edit and callers use it
    // unchecked, so pass only keys the page has.
    QLineEdit *field(QWidget &page, const QString &key)
    {
        return page.findChild<QLineEdit *>(QStringLiteral("tl_settings_") + key);
    }
    QSqlDatabase db;
};

void TestCompanyProfile::initTestCase()
{
    db = TlTest::openBootstrappedDatabase();
    QVERIFY(db.isOpen());
}

void TestCompanyProfile::init()
{
    TlTest::resetPrompts();
    // The trigger has to go as well as the rows: left over from the "upsert refused" row, it would
    // make later saves on this connection fail.
    QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS tl_test_refuse"));
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM tl_company_profile"));
}

void TestCompanyProfile::buildingCreatesTablesWithoutRows()
{
    // Both tables are dropped first, so they can only be back because the page was built.
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS tl_company_profile"));
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS tl_company_bank_accounts"));
    TlCompanySettingsWidget page(db);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                                               "name IN ('tl_company_profile','tl_company_bank_accounts')"))
                 .toInt(),
             2);
    // Building the page adds the tables but no default rows. The country default exists only as
    // placeholder text, as the last check of this test shows.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_profile")).toInt(), 0);
    QVERIFY(TlTest::shownPrompts().isEmpty());
    QCOMPARE(field(page, QStringLiteral("country"))->placeholderText(), QStringLiteral("Deutschland"));
}

void TestCompanyProfile::emptySaveWritesEveryKeyAndKeepsForeignRows()
{
    // company_email is outside the set of keys the page writes, so it stands for a row that
    // belongs to other code and must survive a save.
    QSqlQuery(db).exec(QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) "
                                      "VALUES('company_email','alt@example.de')"));
    TlCompanySettingsWidget page(db);
    QVERIFY(page.saveCompanyProfile());
    // An empty page still writes its 26 keys, each with empty text, so a reader finds a row for
    // each of them instead of a gap.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_profile WHERE "
                                               "setting_key<>'company_email' AND setting_value=''"))
                 .toInt(),
             26);
    // Placeholders are hints only.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_profile WHERE setting_value "
                                               "IN ('Deutschland','14','RE','ANG','19')"))
                 .toInt(),
             0);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT setting_value FROM tl_company_profile "
                                               "WHERE setting_key='company_email'"))
                 .toString(),
             QStringLiteral("alt@example.de"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("tl_company_status"))->text(),
             QStringLiteral("Firmeneinstellungen gespeichert."));

    // Callers outside the page may pass null texts; they are stored as empty text.
    QVERIFY(writeCompanyProfileValues(db, {{QStringLiteral("tax_note"), QString()}}, nullptr, nullptr));
    // Qt binds a null QString as SQL NULL. The check therefore asks for IS NOT NULL; reading the
    // value back as a string would make NULL and empty text look alike.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT setting_value IS NOT NULL FROM tl_company_profile "
                                               "WHERE setting_key='tax_note'"))
                 .toInt(),
             1);
}

void TestCompanyProfile::savedValuesAreTrimmedAndReloaded()
{
    {
        // The inner block destroys this page before the second one is built, so the values seen
        // there can come only from the table.
        TlCompanySettingsWidget page(db);
        field(page, QStringLiteral("company_name"))->setText(QStringLiteral("  Tischlerei Kranz  "));
        field(page, QStringLiteral("city"))->setText(QStringLiteral("Erfurt"));
        QVERIFY(page.saveCompanyProfile());
        // Trimming applies to the stored value only; the field keeps the blanks that were typed.
        QCOMPARE(field(page, QStringLiteral("company_name"))->text(), QStringLiteral("  Tischlerei Kranz  "));
        field(page, QStringLiteral("city"))->setText(QStringLiteral("Weimar"));
        QVERIFY(page.saveCompanyProfile());
    }
    // Two saves still leave 26 rows: the second save replaces values, as with the city going from
    // Erfurt to Weimar, and does not add rows.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_profile")).toInt(), 26);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT setting_value FROM tl_company_profile "
                                               "WHERE setting_key='company_name'"))
                 .toString(),
             QStringLiteral("Tischlerei Kranz"));

    // Loading shows what is stored, untrimmed, and ignores keys the page does not know.
    QSqlQuery(db).exec(
        QStringLiteral("UPDATE tl_company_profile SET setting_value=' Str. 1' WHERE setting_key='street'"));
    TlCompanySettingsWidget reloaded(db);
    QCOMPARE(field(reloaded, QStringLiteral("city"))->text(), QStringLiteral("Weimar"));
    QCOMPARE(field(reloaded, QStringLiteral("street"))->text(), QStringLiteral(" Str. 1"));
}

void TestCompanyProfile::failingSaveLeavesTableUnchanged_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textPart");
    // The keys go in sorted by name, so "website" fails last, after all others went in.
    QTest::newRow("upsert refused") << QStringLiteral("CREATE TRIGGER tl_test_refuse BEFORE INSERT ON "
                                                      "tl_company_profile WHEN NEW.setting_key='website' "
                                                      "BEGIN SELECT RAISE(ABORT,'Schreiben gesperrt'); END")
                                    << QStringLiteral("Speichern fehlgeschlagen")
                                    << QStringLiteral("Schreiben gesperrt");
    // SQLite does not nest transactions, so the open BEGIN makes the save fail at its own begin,
    // before any key is written.
    QTest::newRow("transaction cannot begin")
        << QStringLiteral("BEGIN") << QStringLiteral("Speichern") << QStringLiteral("transaction");
}

void TestCompanyProfile::failingSaveLeavesTableUnchanged()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, textPart);
    // The page is built before the setup statement runs, so only the save meets the trigger or the
    // open transaction.
    TlCompanySettingsWidget page(db);
    field(page, QStringLiteral("company_name"))->setText(QStringLiteral("Malerbetrieb Sommer"));
    QVERIFY(QSqlQuery(db).exec(setup));
    QVERIFY(!page.saveCompanyProfile());
    // The BEGIN of the test is still open after the refused save. It has to end here, before the
    // next test uses the shared connection.
    if (setup == QLatin1String("BEGIN"))
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    QVERIFY2(TlTest::wasShown(QStringLiteral("critical"), title, textPart),
             qPrintable(TlTest::shownPrompts().join('\n')));
    // RAISE(ABORT) undoes only the statement that hit the trigger. The 25 keys before "website"
    // were already in, so a count of 0 shows that the whole save was rolled back.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_profile")).toInt(), 0);
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("tl_company_status"))->text(),
             QStringLiteral("Bitte Firmendaten erfassen und speichern."));
}

void TestCompanyProfile::closedConnectionIsReported()
{
    // The connection is registered but not opened. Two equal warnings are expected in total, from
    // building the page and from the refused save.
    QSqlDatabase closed =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("never_opened"));
    TlCompanySettingsWidget page(closed);
    QVERIFY(!page.saveCompanyProfile());
    QCOMPARE(TlTest::shownPrompts(),
             QStringList(
                 2, QStringLiteral("warning|Firmeneinstellungen|Die SQLite-Datenbank ist nicht geoeffnet.")));
}

void TestCompanyProfile::refusedWhereTyped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title"); // empty: saved
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tab");
    const QString bad = QStringLiteral("Unzulässiges Zeichen");
    const QString vat = QStringLiteral("USt-IdNr. prüfen");
    QTest::newRow("German VAT id with eight digits")
        << "vat_id"
        << "DE12345678" << vat
        << QStringLiteral(
               "Die USt-IdNr. „DE12345678“ hat kein gültiges Format. Erwartet: DE gefolgt von neun "
               "Ziffern.")
        << 1;
    // After the prefix AT only the five characters U1234 remain, one short of the six the message
    // asks for.
    QTest::newRow("foreign VAT id too short")
        << "vat_id"
        << "ATU1234" << vat
        << QStringLiteral("Die USt-IdNr. „ATU1234“ hat kein gültiges Format. Erwartet: Länderkürzel aus zwei "
                          "Buchstaben, dann 6 bis 13 Buchstaben oder Ziffern.")
        << 1;
    // Blanks and lower case do not count against the form: what remains is DE and nine digits. The
    // tab number of this row is not compared, since the test returns early for saved input.
    QTest::newRow("VAT id in groups") << "vat_id"
                                      << "de 287 654 321"
                                      << ""
                                      << "" << 0;
    QTest::newRow("vertical tab in the company name")
        << "company_name" << QStringLiteral("Tischlerei") + QChar(0x0B) + QStringLiteral("Kranz") << bad
        << QStringLiteral("Im Feld „Firmenname“ steht ein unzulässiges Steuerzeichen. Bitte den Text neu "
                          "eingeben.")
        << 0;
    QTest::newRow("control character in the tax note")
        << "tax_note" << QStringLiteral("§ 13b") + QChar(0x01) << bad
        << QStringLiteral(
               "Im Feld „Steuerhinweis / Sonderregelung“ steht ein unzulässiges Steuerzeichen. Bitte "
               "den Text neu eingeben.")
        << 1;
}

void TestCompanyProfile::refusedWhereTyped()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, tab);
    TlCompanySettingsWidget page(db);
    page.show();
    auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("tl_company_tabs"));
    field(page, key)->setText(text);
    // Moves away from the tab of the tested field, which is 0 or 1, so the later index check
    // proves that the refusal itself switched back.
    tabs->setCurrentIndex(3);
    page.findChild<QPushButton *>(QStringLiteral("primaryButton"))->click();
    const int stored = TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_profile")).toInt();
    if (title.isEmpty()) {
        QCOMPARE(stored, 26);
        QVERIFY(TlTest::shownPrompts().isEmpty());
        return;
    }
    QCOMPARE(stored, 0);
    // Comparing the whole list also proves that there was exactly one prompt, recorded as
    // kind|title|text.
    QCOMPARE(TlTest::shownPrompts(), QStringList{"warning|" + title + '|' + message});
    QCOMPARE(tabs->currentIndex(), tab);
    // focusWidget names the child that was last given the focus, even if the window is not active,
    // so the check does not depend on the desktop.
    QCOMPARE(page.focusWidget(), field(page, key));
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output is included below, after the
// full definition it needs.
TL_TEST_MAIN(TestCompanyProfile)
#include "tst_company_profile.moc"
