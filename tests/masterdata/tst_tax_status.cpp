/*
 * Checks which tax kind applies on a date, which periods may be added and how the window shows and
 * saves them, using a real database. All cases share one connection, and init drops the period
 * table before each of them, so a case creates the table itself or relies on the tested code to do
 * so or cope without it. Some cases call the data functions directly; the window cases find
 * widgets by object name and steer the prompts through TlPrompt. Both days of a period belong to
 * it, and a missing end means that it stays open.
 */
#include "core/prompt.h"
#include "masterdata/tax_periods.h"
#include "masterdata/tax_status.h"
#include "masterdata/ui/company_settings_widget.h"
#include "masterdata/ui/tax_periods_page.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// A period as "from|until|kind", until empty for an open end.
TaxPeriod period(const QString &text)
{
    // Both bars are required, since three parts are read. "2025-01-01||small" keeps its empty
    // middle part, which parses to an invalid QDate, the form in which an open end is passed on.
    const QStringList parts = text.split(QLatin1Char('|'));
    return {QDate::fromString(parts.at(0), Qt::ISODate), QDate::fromString(parts.at(1), Qt::ISODate),
            parts.at(2)};
}

} // namespace

class TestTaxStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void kindAtDate_data();
    void kindAtDate();
    void unusableInputFails();
    void overlapIsRefused_data();
    void overlapIsRefused();
    void windowSavesAfterConfirmation();
    void listShowsStoredTexts_data();
    void listShowsStoredTexts();
    void enterInDateFieldSavesNothing();
    void companyPageOpensTaxWindow();

private:
    // A handle to the connection opened in initTestCase; copies passed to functions and windows
    // refer to the same connection.
    QSqlDatabase db;
};

void TestTaxStatus::initTestCase()
{
    db = TlTest::openBootstrappedDatabase();
    QVERIFY(db.isOpen());
}

void TestTaxStatus::init()
{
    TlTest::resetPrompts();
    // Cases expect to start without the table; a period left behind would change lookups and cause
    // overlaps.
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS tl_company_tax_periods_v11"));
}

void TestTaxStatus::kindAtDate_data()
{
    // Periods are written straight into the table, as another tool might have done.
    QTest::addColumn<QStringList>("periods");
    // True uses the regular table. False builds one without checks if there are periods to store,
    // and otherwise leaves the table out altogether.
    QTest::addColumn<bool>("strictTable");
    QTest::addColumn<QString>("date");
    // The expected return value. True with an empty kind means that no period covers the day,
    // which is an answer and not an error.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    const QStringList year = {QStringLiteral("2025-01-01|2025-12-31|small")};
    const QStringList adjacent = {QStringLiteral("2024-03-01|2024-12-31|small"),
                                  QStringLiteral("2025-01-01||regular")};
    const QString ambiguous = QStringLiteral("Steuerzeitraeume sind uneindeutig oder ungueltig.");
    // A missing table counts as "no period" just like the empty one in the next row.
    QTest::newRow("no table") << QStringList() << false << "2025-06-01" << true << QString() << QString();
    QTest::newRow("empty table") << QStringList() << true << "2025-06-01" << true << QString() << QString();
    // This row and the next three pin down both limits: the first and last day are covered, the
    // days directly outside are not.
    QTest::newRow("first day") << year << true << "2025-01-01" << true << "small" << QString();
    QTest::newRow("last day") << year << true << "2025-12-31" << true << "small" << QString();
    QTest::newRow("day after") << year << true << "2026-01-01" << true << QString() << QString();
    QTest::newRow("day before") << year << true << "2024-12-31" << true << QString() << QString();
    QTest::newRow("open end far ahead") << adjacent << true << "2090-07-15" << true << "regular" << QString();
    QTest::newRow("adjacent: last small day")
        << adjacent << true << "2024-12-31" << true << "small" << QString();
    QTest::newRow("adjacent: first regular day")
        << adjacent << true << "2025-01-01" << true << "regular" << QString();
    QTest::newRow("before the history") << adjacent << true << "2024-02-29" << true << QString() << QString();
    // 2025-06-15 lies in both periods. The lookup must fail rather than prefer the later start or
    // the closed period.
    QTest::newRow("two periods cover the day")
        << QStringList{QStringLiteral("2025-01-01||small"), QStringLiteral("2025-06-01|2025-06-30|regular")}
        << true << "2025-06-15" << false << QString() << ambiguous;
    // The same stored periods as above, but only the open one covers 2025-07-01. An overlap
    // elsewhere in the history does not spoil a day that is clear.
    QTest::newRow("beside the overlap")
        << QStringList{QStringLiteral("2025-01-01||small"), QStringLiteral("2025-06-01|2025-06-30|regular")}
        << true << "2025-07-01" << true << "small" << QString();
    QTest::newRow("unknown kind") << QStringList{QStringLiteral("2025-01-01||Regel")} << false << "2025-02-01"
                                  << false << QString() << ambiguous;
}

void TestTaxStatus::kindAtDate()
{
    QFETCH(QStringList, periods);
    QFETCH(bool, strictTable);
    QFETCH(QString, date);
    QFETCH(bool, ok);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    if (strictTable) {
        QVERIFY(createTaxPeriodTable(db, nullptr));
    } else if (!periods.isEmpty()) {
        // A table without the checks, so any kind can be stored.
        QVERIFY(QSqlQuery(db).exec(
            QStringLiteral("CREATE TABLE tl_company_tax_periods_v11(id INTEGER PRIMARY KEY, "
                           "valid_from TEXT, valid_until TEXT, tax_kind TEXT)")));
    }
    // Inserted with plain SQL because addTaxPeriod refuses overlaps, and the ambiguous rows need
    // them.
    for (const QString &text : periods) {
        const QStringList parts = text.split(QLatin1Char('|'));
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "INSERT INTO tl_company_tax_periods_v11(valid_from,valid_until,tax_kind) VALUES(?,?,?)"));
        query.addBindValue(parts.at(0));
        // The typed null variant is bound as SQL NULL, which marks an open end; an empty string
        // would be a different value.
        query.addBindValue(parts.at(1).isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                 : QVariant(parts.at(1)));
        query.addBindValue(parts.at(2));
        QVERIFY(query.exec());
    }
    // Both outputs start with a wrong text, so the comparisons also prove that a success clears
    // the error and a failure clears the kind.
    QString foundKind = QStringLiteral("stale");
    QString foundError = QStringLiteral("stale");
    QCOMPARE(companyTaxKindAt(db, QDate::fromString(date, Qt::ISODate), &foundKind, &foundError), ok);
    QCOMPARE(foundKind, kind);
    QCOMPARE(foundError, error);
}

void TestTaxStatus::unusableInputFails()
{
    const QString invalid = QStringLiteral("Datenbank oder Stichtag ungueltig.");
    QString kind;
    QString error;
    QVERIFY(!companyTaxKindAt(db, QDate(), &kind, &error)); // even without the table
    QCOMPARE(error, invalid);
    // A default-constructed QSqlDatabase is not valid and must give the same message as an invalid
    // date.
    QVERIFY(!companyTaxKindAt(QSqlDatabase(), QDate(2025, 1, 1), &kind, &error));
    QCOMPARE(error, invalid);
    QVERIFY(companyTaxKindAt(db, QDate(2025, 1, 1))); // outputs are optional
}

void TestTaxStatus::overlapIsRefused_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("saved");
    const QStringList year = {QStringLiteral("2025-01-01|2025-12-31|small")};
    const QStringList openEnded = {QStringLiteral("2025-01-01||regular")};
    QTest::newRow("first period") << QStringList() << "2025-01-01||small" << true;
    // Sharing a single day is already an overlap, because the end day belongs to the stored
    // period; the next row starts one day later and is accepted.
    QTest::newRow("starts on the last stored day") << year << "2025-12-31||regular" << false;
    QTest::newRow("starts the day after") << year << "2026-01-01||regular" << true;
    QTest::newRow("same start") << year << "2025-01-01|2025-01-31|regular" << false;
    QTest::newRow("ends on the first stored day") << year << "2024-01-01|2025-01-01|regular" << false;
    QTest::newRow("ends the day before") << year << "2024-01-01|2024-12-31|regular" << true;
    // Neither end of the new period lies inside the stored one, so a check of the new limits alone
    // would miss this overlap.
    QTest::newRow("encloses the stored period") << year << "2024-01-01|2026-12-31|regular" << false;
    // An open end reaches every later date, so nothing can follow it, however late it starts.
    QTest::newRow("open end after an open end") << openEnded << "2030-01-01||small" << false;
    QTest::newRow("before an open end") << openEnded << "2024-06-01|2024-12-31|small" << true;
    // The mirrored case: the new period starts earlier, but without an end it runs into the stored
    // year.
    QTest::newRow("open end before a closed period") << year << "2024-01-01||regular" << false;
    // Equal start and end make a valid period of one day.
    QTest::newRow("one day") << year << "2026-02-01|2026-02-01|small" << true;
    // Refused by its own dates, as there is no stored period to collide with.
    QTest::newRow("end before start") << QStringList() << "2025-02-01|2025-01-31|small" << false;
}

void TestTaxStatus::overlapIsRefused()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, added);
    QFETCH(bool, saved);
    // init dropped the table, so the first call here or below has to create it.
    for (const QString &text : stored)
        QVERIFY(addTaxPeriod(db, period(text), nullptr));
    QString error;
    bool refused = false;
    QCOMPARE(addTaxPeriod(db, period(added), &error, &refused), saved);
    // The flag marks a refusal by the rules, so that callers can tell it from a database error.
    QCOMPARE(refused, !saved);
    // With one stored period the count is 2 after an accepted addition and still 1 after a
    // refusal.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_tax_periods_v11")).toInt(),
             stored.size() + (saved ? 1 : 0));
    // SQLite rejects ROLLBACK when no transaction is active, so the failing statement shows that
    // addTaxPeriod ended its own, whether it saved or refused.
    QVERIFY(!QSqlQuery(db).exec(QStringLiteral("ROLLBACK"))); // nothing left open
}

void TestTaxStatus::windowSavesAfterConfirmation()
{
    TlCompanyTaxV11 page(db);
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("tl_tax_periods_table_v11"));
    auto *status = page.findChild<QLabel *>(QStringLiteral("tl_tax_status_v11"));
    // The window must open without the table and show the hint for an empty history instead of an
    // error.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(status->text(),
             QStringLiteral(
                 "Noch keine Steuerzeiträume gespeichert. Bestehende Rechnungsfunktionen sind unverändert."));

    auto *kind = page.findChild<QComboBox *>(QStringLiteral("tl_tax_kind_v11"));
    auto *from = page.findChild<QDateEdit *>(QStringLiteral("tl_tax_from_v11"));
    auto *until = page.findChild<QDateEdit *>(QStringLiteral("tl_tax_until_v11"));
    auto *openEnd = page.findChild<QCheckBox *>(QStringLiteral("tl_tax_open_end_v11"));
    // The form starts with an open end, so the end date cannot be edited until the box is cleared.
    QVERIFY(!until->isEnabled());

    // Entry 1 is stored as "small" and entry 0 as "regular", which the cells and the lookup below
    // confirm.
    kind->setCurrentIndex(1);
    from->setDate(QDate(2024, 3, 1));
    openEnd->setChecked(false);
    QVERIFY(until->isEnabled());
    until->setDate(QDate(2024, 12, 31));

    // No: nothing is written, not even the table.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    page.saveTaxPeriod();
    QVERIFY(TlTest::wasShown(QStringLiteral("question"), QStringLiteral("Steuerstatus speichern")));
    // The query finds no row and the scalar stays invalid: the table is created only once the
    // question has been answered with Yes.
    QVERIFY(!TlTest::scalar(
                 db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='tl_company_tax_periods_v11'"))
                 .isValid());

    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    page.saveTaxPeriod();
    kind->setCurrentIndex(0);
    // Starts the day after the first period ends, so the two adjoin without overlapping.
    from->setDate(QDate(2025, 1, 1));
    openEnd->setChecked(true);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    page.saveTaxPeriod();

    QCOMPARE(table->rowCount(), 2);
    QStringList cells;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            cells << table->item(row, column)->text();
    // Dates appear in German notation, the open end as "offen" and the stored kinds as their
    // descriptions, row by row in order of the start date.
    QCOMPARE(cells, QStringList({"01.03.2024", "31.12.2024", "Kleinunternehmer (§ 19 UStG)", "01.01.2025",
                                 "offen", "Regelbesteuerung"}));
    QString taxKind;
    // The last day of the first period is looked up through the data function, to show that the
    // window stored what it displays.
    QVERIFY(companyTaxKindAt(db, QDate(2024, 12, 31), &taxKind));
    QCOMPARE(taxKind, QStringLiteral("small"));

    // A refused overlap is a warning and keeps the list as it is.
    TlTest::resetPrompts();
    // 2024-12-31 is still the last day of the first period, and the end is still open from the
    // previous entry, so the new period also runs into the second one.
    from->setDate(QDate(2024, 12, 31));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    page.saveTaxPeriod();
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Steuerstatus"),
                             QStringLiteral("überschneidet sich")));
    QCOMPARE(table->rowCount(), 2);

    // An end before the start is refused before the question.
    TlTest::resetPrompts();
    openEnd->setChecked(false);
    from->setDate(QDate(2020, 5, 2));
    until->setDate(QDate(2020, 5, 1));
    page.saveTaxPeriod();
    // The complete list is compared: a question before or after the warning would fail, and no
    // answer is queued for one.
    QCOMPARE(TlTest::shownPrompts(),
             QStringList(QStringLiteral("warning|Steuerstatus|Das Enddatum liegt vor dem Beginn.")));
}

void TestTaxStatus::listShowsStoredTexts_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QVariant>("until");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("open end") << "2024-03-01" << QVariant() << "small"
                              << QStringList{"01.03.2024", "offen", "Kleinunternehmer (§ 19 UStG)"};
    // Stored by hand or by another program: the cells stay empty, the end is not shown as open.
    QTest::newRow("dates that are no ISO dates") << "01.03.2024" << QVariant(QString("2024-13-01"))
                                                 << "regular" << QStringList{"", "", "Regelbesteuerung"};
}

void TestTaxStatus::listShowsStoredTexts()
{
    QFETCH(QString, from);
    QFETCH(QVariant, until);
    QFETCH(QString, kind);
    QFETCH(QStringList, cells);
    QString error;
    // The second row depends on the regular table accepting any text as a date; only the display
    // has to cope with it.
    QVERIFY2(createTaxPeriodTable(db, &error), qPrintable(error));
    QSqlQuery insert(db);
    QVERIFY(insert.prepare(QStringLiteral(
        "INSERT INTO tl_company_tax_periods_v11(valid_from,valid_until,tax_kind) VALUES (?,?,?)")));
    insert.addBindValue(from);
    // An invalid variant in the data means NULL in the table, bound with a string type as in
    // kindAtDate.
    insert.addBindValue(until.isValid() ? until : QVariant(QMetaType::fromType<QString>()));
    insert.addBindValue(kind);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

    // Built after the insert, because the page reads the table when it is created and nothing here
    // asks it to reload.
    TlCompanyTaxV11 page(db);
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("tl_tax_periods_table_v11"));
    QCOMPARE(table->rowCount(), 1);
    QStringList shown;
    for (int column = 0; column < 3; ++column) {
        shown << table->item(0, column)->text();
        // Cells must not be editable; new periods go through the form, where the dates are
        // checked.
        QVERIFY(!(table->item(0, column)->flags() & Qt::ItemIsEditable));
    }
    // "01.03.2024" gives an empty cell although it looks like the display format, since only ISO
    // dates are parsed. The end "2024-13-01" is not NULL, so it must not appear as "offen".
    QCOMPARE(shown, cells);
}

// Enter in a field commits the field; it must not press "Neuen Steuerzeitraum speichern".
void TestTaxStatus::enterInDateFieldSavesNothing()
{
    // Set only when the window appeared and has the date field, so an early return from the
    // handler cannot pass for a quiet Enter. The -1 in rows serves the same end, as it never
    // equals the expected 0.
    bool reached = false;
    QStringList asked;
    int rows = -1;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        dialog->show();
        // The key press needs a window that is really on screen to take the focus.
        if (!QTest::qWaitForWindowExposed(dialog))
            return int(QDialog::Rejected);
        auto *from = dialog->findChild<QDateEdit *>(QStringLiteral("tl_tax_from_v11"));
        if (!from)
            return int(QDialog::Rejected);
        reached = true;
        // Forgets prompts shown while the window opened, so that only those caused by Enter are
        // counted.
        TlPrompt::clearShown();
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        // Handles events the key press may have queued, so that a late prompt or closing is still
        // seen below.
        QCoreApplication::processEvents();
        for (const TlPrompt::Shown &shown : TlPrompt::shown())
            asked << shown.title;
        // Enter could also press a button that closes the window without any prompt, so this is
        // recorded as an entry of its own.
        if (!dialog->isVisible())
            asked << QStringLiteral("(Fenster geschlossen)");
        rows = dialog->findChild<QTableWidget *>(QStringLiteral("tl_tax_periods_table_v11"))->rowCount();
        return int(QDialog::Rejected);
    });
    openTaxPeriodsWindow(nullptr, db);
    // The handler refers to local variables, so it is removed before the checks, any of which may
    // leave the function early.
    TlPrompt::setDialogHandler({});
    QVERIFY(reached);
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
    QCOMPARE(rows, 0);
}

void TestTaxStatus::companyPageOpensTaxWindow()
{
    TlCompanySettingsWidget company(db);
    QString title;
    bool hasTaxPage = false;
    bool closes = false;
    // The handler runs while the button click below is still in progress, so the captured
    // variables are filled when click returns.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        title = dialog->windowTitle();
        // The class has no meta-object of its own, so findChild<TlCompanyTaxV11 *> would match any widget.
        hasTaxPage = dynamic_cast<TlCompanyTaxV11 *>(
                         dialog->findChild<QWidget *>(QStringLiteral("tl_company_tax_v11"))) != nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Schliessen")) {
                button->click();
                // Shows that the button ends the dialog with Accepted and is not merely present.
                closes = dialog->result() == QDialog::Accepted;
            }
        return dialog->result();
    });
    // Opens the window the way a user does, through the button on the company page, instead of
    // calling openTaxPeriodsWindow directly.
    company.findChild<QPushButton *>(QStringLiteral("tl_open_tax_period_dialog_v11e"))->click();
    QCOMPARE(title, QStringLiteral("Lumetta | Besteuerungsart und Zeitraeume"));
    QVERIFY(hasTaxPage);
    QVERIFY(closes);
}

TL_TEST_MAIN(TestTaxStatus)
#include "tst_tax_status.moc"
