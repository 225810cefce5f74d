/*
 * Checks manual discount rates and central article groups against SQLite databases, from the
 * storing functions up to the dialogs. Most tests share one database that initTestCase fills with
 * two suppliers, their articles and two own items; tests of table creation and migration open one
 * of their own with freshDatabase and give it back through closeFresh. Rates and groups outlive a
 * test, so a test that depends on them empties the tables first, assignments before the groups
 * they refer to. Dialog tests queue the answers before the click that asks for them and then
 * compare the prompts shown as "kind|title|text". Failures are provoked with temporary triggers,
 * which have to be dropped again because the connection is shared.
 */
#include "core/prompt.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/ui/dn_discount_groups.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Ends the program with the statement and the reason when setup fails, since checks on half-made
// data would only mislead.
void exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

// "code=bp" of one supplier's manual rates, by code.
QStringList manualRates(QSqlDatabase db, int supplierId)
{
    QSqlQuery query(db);
    // The rate is stored in hundredths of a percent, so 15.5 reads as "A=1550". Upper case sorts
    // before lower case, which is why "AB" precedes "ab" in the expected lists.
    query.prepare(
        QStringLiteral("SELECT discount_group,discount_bp FROM supplier_discount_groups WHERE supplier_id=? "
                       "ORDER BY discount_group"));
    query.addBindValue(supplierId);
    query.exec();
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
    return rows;
}

// "sku>group" of every central supplier assignment, by sku.
QStringList supplierAssignments(QSqlDatabase db)
{
    QSqlQuery query(db);
    // The supplier is left out of the result; the article numbers used in these tests differ
    // between suppliers, so a number is enough to name the row.
    query.exec(QStringLiteral(
        "SELECT supplier_sku,group_code FROM central_supplier_item_groups ORDER BY supplier_sku"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char('>') + query.value(1).toString();
    return rows;
}

// "code=name" of each central group, by code. The fixed order lets tests compare whole lists.
QStringList centralGroups(QSqlDatabase db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT code,name FROM central_item_groups ORDER BY code"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
    return rows;
}

// Reads the cells in the order shown, so comparing the list checks the sorting as well. Each cell
// of the column must hold an item, even if its text is empty.
QStringList columnTexts(QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

// Rows count from 0 and both ends are included. The old selection is cleared first because
// setRangeSelected adds to it.
void selectRows(QTableWidget *table, int first, int last)
{
    table->clearSelection();
    table->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, table->columnCount() - 1), true);
}

// Drops the handle before the connection goes, so no query outlives it.
void closeFresh(QSqlDatabase &db)
{
    // The name has to be read before the handle is replaced, as an empty handle no longer knows
    // it.
    const QString name = db.connectionName();
    // Works on the caller's own variable, which is why it is passed by reference; clearing a copy
    // would leave the connection in use.
    db = QSqlDatabase();
    TlTest::closeDatabase(name);
}

// Finds a group by the code in the first column. Gives -1 when it is not listed, which is no
// usable row for selectRow.
int rowOf(QTableWidget *table, const QString &code)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == code)
            return row;
    }
    return -1;
}

} // namespace

// The shared database and the two supplier ids are set once in initTestCase and used by the tests
// from then on. Whoever removes catalogue articles has to put them back, as pagingAt300 does.
class TestDnGroups : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void saveRates_data();
    void saveRates();
    void saveReplacesOnlyManualRates();
    void saveFailureKeepsFormerRows();
    void discountDialogFromManager();

    void tablesWithoutLegacy();
    void browserTablesThenPreparation();
    void migrationOnceWithSuffixes();
    void migrationNeedsBothLegacyTables();
    void failedMigrationLeavesNothing();

    void groupCreation_data();
    void groupCreation();
    void renameAndDeleteUnused();
    void searchNeedsTwoCharactersOrFilter();
    void groupSelectionFiltersAndTypingLeaves();
    void pagingAt300();
    void assignAndRemoveMarked();
    void failedAssignmentChangesNothing();
    void articleRows_data();
    void articleRows();
    void openedForSupplier();

private:
    // Opens a separate database under the given file name; the caller ends it with closeFresh.
    QSqlDatabase freshDatabase(const QString &name);
    QSqlDatabase m_db;
    int m_north = 0;
    int m_south = 0;
};

// Builds what the tests search in. The article counts matter: 305 in the north is five more than
// one page of 300, and the two in the south share the word "Rohr".
void TestDnGroups::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("groups.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    exec(m_db, QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                              "VALUES('Nord Elektro','L-1',0,1)"));
    // The highest id is the one just inserted, so it must be read before the next partner is
    // added.
    m_north = TlTest::scalar(m_db, QStringLiteral("SELECT max(id) FROM business_partners")).toInt();
    exec(m_db, QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                              "VALUES('Süd Sanitär','L-2',0,1)"));
    m_south = TlTest::scalar(m_db, QStringLiteral("SELECT max(id) FROM business_partners")).toInt();
    // 305 articles of the north, two of the south; matchcodes and descriptions to search.
    exec(m_db, QStringLiteral("BEGIN"));
    // The number is padded to four digits, N0001 to N0305, so that sorting and comparing as text
    // follows the numeric order. One transaction around the loop spares SQLite a commit for each
    // row.
    for (int i = 1; i <= 305; ++i)
        exec(m_db, QStringLiteral(
                       "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,matchcode,unit) "
                       "VALUES(%1,'N%2','Kabel %2','KAB%2','m')")
                       .arg(m_north)
                       .arg(i, 4, 10, QLatin1Char('0')));
    exec(m_db,
         QStringLiteral("INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,matchcode,unit) "
                        "VALUES(%1,'S1','Rohr kupfer','RK','m'),(%1,'S2','Rohr stahl','RS','m')")
             .arg(m_south));
    // Both descriptions begin with "Eigene", which the search for "eig_n" uses, and both numbers
    // with "EIG".
    exec(m_db,
         QStringLiteral("INSERT INTO items(sku,description,unit) VALUES('EIG-1','Eigener Kabelbinder','Stk'),"
                        "('EIG-2','Eigene Schelle','Stk')"));
    exec(m_db, QStringLiteral("COMMIT"));
    // Several tests write to the central tables before they open a dialog, so the tables have to
    // exist from the start.
    QVERIFY(prepareCentralItemGroups(m_db, nullptr));
}

// Clears only the prompts, before each test and each data row. Table contents stay, so tests empty
// what they depend on.
void TestDnGroups::init()
{
    TlTest::resetPrompts();
}

// A failure ends the program, because QVERIFY returns without a value and cannot be used in a
// function that returns one.
QSqlDatabase TestDnGroups::freshDatabase(const QString &name)
{
    QString error;
    QSqlDatabase db = TlTest::openBootstrappedDatabase(name, &error);
    if (!db.isOpen())
        qFatal("%s", qPrintable(error));
    return db;
}

// ---- manual discount rates ----

void TestDnGroups::saveRates_data()
{
    QTest::addColumn<QStringList>("rows"); // "code|rate" each
    QTest::addColumn<int>("rejectedRow");  // 0 when saved
    QTest::addColumn<QStringList>("stored");

    // Comma and point both work as decimal sign, and blanks around the number are ignored.
    QTest::newRow("comma, point, two decimals")
        << QStringList{"A|15,5", "B|15.5", "C| 15.50 "} << 0 << QStringList{"A=1550", "B=1550", "C=1550"};
    // Both bounds are allowed. Rates are rounded to hundredths of a percent: 99,995 is 9999.5 and
    // becomes 10000, 15,555 is 1555.5 and becomes 1556, 33,333 falls to 3333.
    QTest::newRow("bounds and rounding") << QStringList{"N|0", "H|100", "R|99,995", "U|15,555", "D|33,333"}
                                         << 0 << QStringList{"D=3333", "H=10000", "N=0", "R=10000", "U=1556"};
    // "ab" and "AB" are two groups, so the check for duplicates must not ignore case.
    QTest::newRow("case makes codes differ")
        << QStringList{"ab|1", "AB|2"} << 0 << QStringList{"AB=200", "ab=100"};
    // The first row is valid, yet it is not saved either: one refused row stops the whole table.
    // The stored column is left empty from here on, since saveRates then expects the former rate.
    QTest::newRow("above 100") << QStringList{"A|1", "B|100,01"} << 2 << QStringList{};
    QTest::newRow("negative") << QStringList{"A|-1"} << 1 << QStringList{};
    QTest::newRow("no number") << QStringList{"A|1", "B|zehn"} << 2 << QStringList{};
    // nan compares as false with both bounds, so asking only for below 0 or above 100 would let it
    // pass.
    QTest::newRow("nan is no number") << QStringList{"A|nan"} << 1 << QStringList{};
    // An empty code with 0,00 is what a freshly added row looks like before the user fills it in.
    QTest::newRow("empty code") << QStringList{"A|1", "|0,00"} << 2 << QStringList{};
    // Codes are compared after trimming, so " A " is a second "A" and the later row is the one
    // named.
    QTest::newRow("same after trimming") << QStringList{"A|1", " A |2"} << 2 << QStringList{};
    // Rows 2 and 3 are both wrong, but only row 2 is reported.
    QTest::newRow("only the first refusal") << QStringList{"A|1", "|1", "B|200"} << 2 << QStringList{};
}

// Fills a table as the dialog would have it, saves it, and expects either the new rates alone or
// the untouched former rate with one warning.
void TestDnGroups::saveRates()
{
    QFETCH(QStringList, rows);
    QFETCH(int, rejectedRow);
    QFETCH(QStringList, stored);
    exec(m_db, QStringLiteral("DELETE FROM supplier_discount_groups"));
    // The former rate shows both outcomes: it must be gone after a successful save and still be
    // there after a refused one.
    exec(m_db, QStringLiteral("INSERT INTO supplier_discount_groups VALUES(%1,'ALT',700)").arg(m_north));

    QDialog dialog;
    QTableWidget table(0, 3);
    for (const QString &row : rows) {
        const int r = table.rowCount();
        table.insertRow(r);
        // Takes the text before the first bar. For "|0,00" that is empty, which gives the row
        // without a code.
        table.setItem(r, 0, new QTableWidgetItem(row.section(QLatin1Char('|'), 0, 0)));
        table.setItem(r, 1, new QTableWidgetItem(row.section(QLatin1Char('|'), 1)));
        // The third column is only shown; no text placed there may influence what is saved.
        table.setItem(r, 2, new QTableWidgetItem(QStringLiteral("geändert, nie gespeichert")));
    }
    const bool saved = saveDiscountGroups(&table, &dialog, m_db, m_north);
    QCOMPARE(saved, rejectedRow == 0);
    if (rejectedRow == 0) {
        QCOMPARE(manualRates(m_db, m_north), stored);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(TlTest::shownPrompts().isEmpty());
    } else {
        QCOMPARE(manualRates(m_db, m_north), QStringList{"ALT=700"});
        // The comparison is with the full list, so a second warning would fail as well. The row in
        // the text counts from 1, as the user sees it.
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList{QStringLiteral(
                                 "warning|Eingabe|Zeile %1: Gruppe muss eindeutig sein und Rabatt zwischen "
                                 "0 und 100 liegen.")
                                 .arg(rejectedRow)});
    }
}

// Saving replaces the supplier's manual rates with the rows of the table, so an empty table
// removes them. Rates of another supplier and the imported ones must stay.
void TestDnGroups::saveReplacesOnlyManualRates()
{
    exec(m_db, QStringLiteral("DELETE FROM supplier_discount_groups"));
    exec(m_db,
         QStringLiteral("INSERT INTO supplier_discount_groups VALUES(%1,'A',100),(%1,'B',200),(%2,'A',300)")
             .arg(m_north)
             .arg(m_south));
    // Same supplier and same code as the manual rate, but 900 in the table of imported rates, so a
    // delete in the wrong table would be noticed.
    exec(m_db,
         QStringLiteral("INSERT OR REPLACE INTO supplier_datanorm_discount_groups(supplier_id,discount_group,"
                        "discount_bp) VALUES(%1,'A',900)")
             .arg(m_north));
    QDialog dialog;
    QTableWidget empty(0, 3);
    QVERIFY(saveDiscountGroups(&empty, &dialog, m_db, m_north));
    QVERIFY(manualRates(m_db, m_north).isEmpty());
    QCOMPARE(manualRates(m_db, m_south), QStringList{"A=300"});
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT discount_bp FROM supplier_datanorm_discount_groups WHERE "
                                            "discount_group='A' AND supplier_id=%1")
                                 .arg(m_north))
            .toInt(),
        900);
}

// The old rates are deleted before new ones are inserted, or at least may be; when an insert fails
// partway the former rows have to be back.
void TestDnGroups::saveFailureKeepsFormerRows()
{
    exec(m_db, QStringLiteral("DELETE FROM supplier_discount_groups"));
    exec(m_db, QStringLiteral("INSERT INTO supplier_discount_groups VALUES(%1,'A',100)").arg(m_north));
    // Lets "X" through and refuses "B", so the failure comes when one row is already written. A
    // temporary trigger works only on the connection that made it, here the one passed to
    // saveDiscountGroups.
    exec(m_db,
         QStringLiteral("CREATE TEMP TRIGGER refuse_rate BEFORE INSERT ON supplier_discount_groups WHEN "
                        "NEW.discount_group='B' BEGIN SELECT RAISE(ABORT,'Satz abgelehnt'); END"));
    QDialog dialog;
    QTableWidget table(2, 3);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("X")));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("5")));
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("B")));
    table.setItem(1, 1, new QTableWidgetItem(QStringLiteral("5")));
    QVERIFY(!saveDiscountGroups(&table, &dialog, m_db, m_north));
    // Dropped before the checks, because a failed check leaves the function at once and the
    // trigger would disturb later tests.
    exec(m_db, QStringLiteral("DROP TRIGGER temp.refuse_rate"));
    QCOMPARE(manualRates(m_db, m_north), QStringList{"A=100"});
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Speichern"),
                             QStringLiteral("Satz abgelehnt")));
    // Rejected is also the value a dialog starts with, so this shows that it was not accepted and
    // the user can correct the entry.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// Goes through the way a user takes: first without a supplier, then with one, adding, removing and
// changing rows in the dialog.
void TestDnGroups::discountDialogFromManager()
{
    exec(m_db, QStringLiteral("DELETE FROM supplier_discount_groups"));
    exec(m_db, QStringLiteral("INSERT INTO supplier_discount_groups VALUES(%1,'RG1',1250)").arg(m_north));
    QComboBox box;
    // The first entry carries -1 as its data and names no supplier; with it, only the request to
    // choose one may appear.
    box.addItem(QStringLiteral("Bitte Lieferanten auswaehlen"), -1);
    box.addItem(QStringLiteral("Nord Elektro"), m_north);

    showDiscountGroups(&box, nullptr, m_db);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Lieferant|Bitte einen Lieferanten auswaehlen.")});

    TlTest::resetPrompts();
    box.setCurrentIndex(1);
    QStringList seen;
    // The handler is given the dialog while showDiscountGroups runs and works it like a user; what
    // it returns is the dialog's result. It writes to the local list, so the call has to finish
    // within this function.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>();
        seen << table->item(0, 0)->text() + QLatin1Char('|') + table->item(0, 1)->text() + QLatin1Char('|') +
                    table->item(0, 2)->text();
        TlTest::buttonByText(dialog, QStringLiteral("Gruppe hinzufuegen"))->click();
        // Row and column are written side by side: "10" means row 1, column 0, so the cursor waits
        // in the code cell of the new row.
        seen << table->item(1, 1)->text() + QLatin1Char('|') + table->item(1, 2)->text() + QLatin1Char('|') +
                    QString::number(table->currentRow()) + QString::number(table->currentColumn());
        // The new row without a code blocks saving; once removed, saving goes through.
        TlTest::buttonByText(dialog, QStringLiteral("Speichern"))->click();
        // Still 0 after the refused save: the dialog has not been accepted.
        seen << QString::number(dialog->result());
        // Acts on the current row, which is the new one, so RG1 stays as row 0 and can be changed
        // next.
        TlTest::buttonByText(dialog, QStringLiteral("Ausgewaehlte Gruppe entfernen"))->click();
        table->item(0, 1)->setText(QStringLiteral("12,75"));
        TlTest::buttonByText(dialog, QStringLiteral("Speichern"))->click();
        return dialog->result();
    });
    showDiscountGroups(&box, nullptr, m_db);
    QCOMPARE(seen, (QStringList{"RG1|12.50|Manuell gepflegt", "0,00|Manuell gepflegt|10", "0"}));
    // Only the first attempt to save brings a warning. The second is silent and stores 12,75 as
    // 1275.
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{
                 QStringLiteral("dialog|Rabattgruppen – Nord Elektro|"),
                 QStringLiteral("warning|Eingabe|Zeile 2: Gruppe muss eindeutig sein und Rabatt zwischen 0 "
                                "und 100 liegen.")}));
    QCOMPARE(manualRates(m_db, m_north), QStringList{"RG1=1275"});
}

// ---- central tables and migration ----

void TestDnGroups::tablesWithoutLegacy()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("plain.sqlite"));
    QVERIFY(prepareCentralItemGroups(db, nullptr));
    const QStringList tables = db.tables(QSql::Tables);
    for (const char *table :
         {"central_item_groups", "central_supplier_item_groups", "central_own_item_groups"})
        QVERIFY2(tables.contains(QLatin1String(table)), table);
    // The table that records a finished migration is not made when there was nothing to take over.
    QVERIFY(!tables.contains(centralItemGroupMigrationTable()));
    // Both indexes on the group code are counted by name, so a missing one gives 1 and not 2.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN "
                                          "('idx_csig_group','idx_coig_group')"))
            .toInt(),
        2);
    QVERIFY(TlTest::shownPrompts().isEmpty());
    closeFresh(db);
}

// Calls both ways of making the tables one after the other. The second has to accept tables that
// are already there.
void TestDnGroups::browserTablesThenPreparation()
{
    // The browser and the groups dialog make the same tables, whichever runs first.
    QSqlDatabase db = freshDatabase(QStringLiteral("browser_first.sqlite"));
    QString error;
    QVERIFY2(createCentralItemGroupTables(db, &error), qPrintable(error));
    QVERIFY(prepareCentralItemGroups(db, nullptr));
    // SQLite keeps the text of the CREATE statement, so the reference can be checked there.
    // RESTRICT makes the database itself refuse to delete a group that still has supplier
    // articles.
    const QString definition =
        TlTest::scalar(
            db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='central_supplier_item_groups'"))
            .toString();
    QVERIFY2(definition.contains(QStringLiteral("REFERENCES central_item_groups(code) ON DELETE RESTRICT")),
             qPrintable(definition));
    closeFresh(db);
}

// Takes groups that each supplier had for itself over into one central list, solves clashes of
// codes with suffixes, and does it once only.
void TestDnGroups::migrationOnceWithSuffixes()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("legacy.sqlite"));
    exec(db, QStringLiteral(
                 "CREATE TABLE supplier_custom_item_groups (supplier_id INTEGER, group_code TEXT, group_name "
                 "TEXT, PRIMARY KEY(supplier_id,group_code))"));
    exec(db, QStringLiteral(
                 "CREATE TABLE supplier_custom_item_group_assignments (supplier_id INTEGER, supplier_sku "
                 "TEXT, group_code TEXT, PRIMARY KEY(supplier_id,supplier_sku))"));
    // Suppliers 1 and 2 mean the same by "A" and share one central group. Suppliers 3 and 4 use
    // "A" under other names and so need codes of their own; "C" is free and keeps its code.
    exec(db, QStringLiteral("INSERT INTO supplier_custom_item_groups VALUES(1,'A','Rohre'),(2,'A','Rohre'),"
                            "(3,'A','Fittings'),(3,'C','Kabel'),(4,'A','Ventile')"));
    exec(db,
         QStringLiteral("INSERT INTO supplier_custom_item_group_assignments VALUES(1,'S1','A'),(2,'S2','A'),"
                        "(3,'S3','A'),(3,'S4','C'),(4,'S5','A')"));
    // Already central: A_L3 under a third name, and S4 with a group of its own.
    QString error;
    QVERIFY(createCentralItemGroupTables(db, &error));
    exec(db, QStringLiteral("INSERT INTO central_item_groups VALUES('A_L3','Dritter'),('X','Eigene Wahl')"));
    exec(db, QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(3,'S4','X')"));

    QVERIFY(prepareCentralItemGroups(db, nullptr));
    QVERIFY(TlTest::shownPrompts().isEmpty());
    // For supplier 3, "A" is taken by "Rohre", then "A_L3" by "Dritter", so "Fittings" ends at
    // "A_L3_2". For supplier 4, "A_L4" is free at once.
    QCOMPARE(centralGroups(db), (QStringList{"A=Rohre", "A_L3=Dritter", "A_L3_2=Fittings", "A_L4=Ventile",
                                             "C=Kabel", "X=Eigene Wahl"}));
    // S4 keeps the central group "X" it already had, although its old group "C" is taken over too.
    // S3 and S5 follow their groups to the new codes.
    QCOMPARE(supplierAssignments(db), (QStringList{"S1>A", "S2>A", "S3>A_L3_2", "S4>X", "S5>A_L4"}));
    // The old tables are copied, not emptied: five groups and five assignments are still there.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM supplier_custom_item_groups")).toInt(),
             5);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM supplier_custom_item_group_assignments"))
                 .toInt(),
             5);

    // What the user changes afterwards stays changed: the take-over does not run again.
    exec(db, QStringLiteral("DELETE FROM central_supplier_item_groups WHERE supplier_sku='S1'"));
    // "C" can be deleted because no article uses it; S4 stayed with "X".
    exec(db, QStringLiteral("DELETE FROM central_item_groups WHERE code='C'"));
    exec(db, QStringLiteral("UPDATE central_item_groups SET name='Rohrleitungen' WHERE code='A'"));
    // A second take-over would bring back S1 and "C", both still in the old tables. That they stay
    // away shows that the finished migration was recorded.
    QVERIFY(prepareCentralItemGroups(db, nullptr));
    QCOMPARE(centralGroups(db), (QStringList{"A=Rohrleitungen", "A_L3=Dritter", "A_L3_2=Fittings",
                                             "A_L4=Ventile", "X=Eigene Wahl"}));
    QCOMPARE(supplierAssignments(db), (QStringList{"S2>A", "S3>A_L3_2", "S4>X", "S5>A_L4"}));
    closeFresh(db);
}

// With only the groups table and no assignments nothing is taken over. Nothing is recorded as done
// either, and the preparation still succeeds.
void TestDnGroups::migrationNeedsBothLegacyTables()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("half_legacy.sqlite"));
    exec(db, QStringLiteral(
                 "CREATE TABLE supplier_custom_item_groups (supplier_id INTEGER, group_code TEXT, group_name "
                 "TEXT)"));
    exec(db, QStringLiteral("INSERT INTO supplier_custom_item_groups VALUES(1,'A','Rohre')"));
    QVERIFY(prepareCentralItemGroups(db, nullptr));
    QVERIFY(centralGroups(db).isEmpty());
    QVERIFY(!db.tables().contains(centralItemGroupMigrationTable()));
    closeFresh(db);
}

// A take-over that fails halfway has to undo itself completely, so that a later try starts from
// the beginning.
void TestDnGroups::failedMigrationLeavesNothing()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("legacy_fail.sqlite"));
    exec(db, QStringLiteral(
                 "CREATE TABLE supplier_custom_item_groups (supplier_id INTEGER, group_code TEXT, group_name "
                 "TEXT)"));
    exec(db, QStringLiteral(
                 "CREATE TABLE supplier_custom_item_group_assignments (supplier_id INTEGER, supplier_sku "
                 "TEXT, group_code TEXT)"));
    exec(db, QStringLiteral("INSERT INTO supplier_custom_item_groups VALUES(1,'A','Rohre'),(2,'B','Kabel')"));
    exec(db, QStringLiteral(
                 "INSERT INTO supplier_custom_item_group_assignments VALUES(1,'S1','A'),(2,'S2','B')"));
    QString error;
    // The trigger below needs a table to sit on, so the central tables are made beforehand.
    QVERIFY(createCentralItemGroupTables(db, &error));
    // Refuses only S2, so groups and S1 may already be copied when the error comes.
    exec(db,
         QStringLiteral("CREATE TEMP TRIGGER refuse_copy BEFORE INSERT ON central_supplier_item_groups WHEN "
                        "NEW.supplier_sku='S2' BEGIN SELECT RAISE(ABORT,'gesperrt'); END"));
    QVERIFY(!prepareCentralItemGroups(db, nullptr));
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Migration"),
                             QStringLiteral("gesperrt")));
    QVERIFY(centralGroups(db).isEmpty());
    QVERIFY(supplierAssignments(db).isEmpty());
    // If the record of a finished migration were left behind, the next preparation would skip the
    // take-over and the old groups would stay out of reach.
    QVERIFY(!db.tables().contains(centralItemGroupMigrationTable()));

    // Once the obstacle is gone the take-over runs completely.
    exec(db, QStringLiteral("DROP TRIGGER temp.refuse_copy"));
    QVERIFY(prepareCentralItemGroups(db, nullptr));
    QCOMPARE(supplierAssignments(db), (QStringList{"S1>A", "S2>B"}));
    closeFresh(db);
}

// ---- central item groups dialog ----

void TestDnGroups::groupCreation_data()
{
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QString>("created"); // empty when nothing is created
    QTest::addColumn<QString>("prompt");  // "kind|title|text" of the box after the inputs, or empty

    // The code is trimmed and turned to upper case, the name only trimmed.
    QTest::newRow("trimmed, upper case") << QVariantList{" ab-1 ", " Rohre "} << "AB-1=Rohre" << QString();
    // Exactly 40 characters are still allowed; the next row has one more and is refused.
    QTest::newRow("40 characters") << QVariantList{QString(40, QLatin1Char('k')), "Lang"}
                                   << QString(40, QLatin1Char('K')) + "=Lang" << QString();
    // Only a code is queued, no name: the length is refused before the name is asked for.
    QTest::newRow("41 characters") << QVariantList{QString(41, QLatin1Char('k'))} << QString()
                                   << "warning|Gruppe|Maximal 40 Zeichen.";
    // "da" becomes "DA" and meets the group that is already there. The refusal comes from the
    // database, so its word UNIQUE is looked for in the message.
    QTest::newRow("existing code") << QVariantList{"da", "Doppelt"} << QString() << "warning|Gruppe|UNIQUE";
    // An empty QVariant is the answer of a user who cancels. The group is then given up without a
    // message.
    QTest::newRow("cancelled name") << QVariantList{"neu", QVariant()} << QString() << QString();
    QTest::newRow("blank code") << QVariantList{"  "} << QString() << QString();
}

// Starts from the one group "DA", enters the answers and checks database, table and warnings.
void TestDnGroups::groupCreation()
{
    QFETCH(QVariantList, answers);
    QFETCH(QString, created);
    QFETCH(QString, prompt);
    // Assignments go first. The reference from supplier articles to groups is RESTRICT, so a group
    // still in use could not be deleted.
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_item_groups"));
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('DA','Da')"));
    DnCentralGroupsDialog dialog(m_db, 0);
    for (const QVariant &answer : answers)
        TlPrompt::queueAnswer(answer);
    TlTest::buttonByText(&dialog, QStringLiteral("Neue Gruppe ..."))->click();
    QStringList expected{"DA=Da"};
    if (!created.isEmpty())
        expected << created;
    // The list from the database comes by code, so the expected one has to be sorted too: "AB-1"
    // stands before "DA", the long row of "K" after it.
    expected.sort();
    QCOMPARE(centralGroups(m_db), expected);
    // The table in the dialog must have been loaded again after the creation, not just the
    // database changed.
    QCOMPARE(columnTexts(dialog.groupTable, 0).size(), expected.size());
    // The input boxes are recorded as well, so only warnings are counted.
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    const auto boxes = std::count_if(shown.begin(), shown.end(), [](const TlPrompt::Shown &s) {
        return s.kind == QLatin1String("warning");
    });
    QCOMPARE(int(boxes), prompt.isEmpty() ? 0 : 1);
    if (!prompt.isEmpty())
        QVERIFY2(
            TlTest::wasShown(prompt.section('|', 0, 0), prompt.section('|', 1, 1), prompt.section('|', 2)),
            qPrintable(TlTest::shownPrompts().join('\n')));
}

// Renames a group, then tries to delete it while an own item uses it, after a "No", and after a
// "Yes".
void TestDnGroups::renameAndDeleteUnused()
{
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_item_groups"));
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('G','Gruppe'),('H','Hilfe')"));
    exec(m_db,
         QStringLiteral("INSERT INTO central_own_item_groups SELECT id,'G' FROM items WHERE sku='EIG-1'"));
    DnCentralGroupsDialog dialog(m_db, 0);
    // Column 3 counts the own items of a group: one in "G", none in "H".
    QCOMPARE(columnTexts(dialog.groupTable, 3), (QStringList{"1", "0"}));

    // The buttons act on the selected group, so the selection comes first.
    dialog.groupTable->selectRow(rowOf(dialog.groupTable, "G"));
    TlPrompt::queueAnswer(QStringLiteral("  Neue Gruppe "));
    TlTest::buttonByText(&dialog, QStringLiteral("Bezeichnung ändern ..."))->click();
    QCOMPARE(centralGroups(m_db), (QStringList{"G=Neue Gruppe", "H=Hilfe"}));
    // The renamed group stays the selected one.
    QCOMPARE(dialog.selectedGroupLabel->text(), QStringLiteral("Ausgewaehlte Warengruppe: G | Neue Gruppe"));

    // Drops the prompts of the renaming, so the next comparison sees only those of the deletion.
    TlTest::resetPrompts();
    // Even a confirmed deletion is refused as long as the group is assigned. The question comes
    // first, the refusal after it.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&dialog, QStringLiteral("Unbenutzte Gruppe löschen"))->click();
    QCOMPARE(
        TlTest::shownPrompts(),
        (QStringList{QStringLiteral("question|Gruppe löschen|Unbenutzte Warengruppe 'G' löschen?"),
                     QStringLiteral("information|Gruppe|Gruppe ist noch zugeordnet und kann nicht gelöscht "
                                    "werden.")}));
    QCOMPARE(centralGroups(m_db).size(), 2);

    // The assignment is removed straight in the database, past the open dialog, and the deletion
    // has to go by what is stored.
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    TlPrompt::queueAnswer(int(QMessageBox::No));
    TlTest::buttonByText(&dialog, QStringLiteral("Unbenutzte Gruppe löschen"))->click();
    QCOMPARE(centralGroups(m_db).size(), 2);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&dialog, QStringLiteral("Unbenutzte Gruppe löschen"))->click();
    QCOMPARE(centralGroups(m_db), QStringList{"H=Hilfe"});
    QCOMPARE(columnTexts(dialog.groupTable, 0), QStringList{"H"});
    // With its group deleted, the selection is empty again and does not jump to "H".
    QCOMPARE(dialog.selectedGroupLabel->text(), QStringLiteral("Ausgewaehlte Warengruppe: keine"));
}

// The article list stays empty until there are two characters to search for or a group to filter
// by, so opening the dialog does not load the whole catalogue.
void TestDnGroups::searchNeedsTwoCharactersOrFilter()
{
    DnCentralGroupsDialog dialog(m_db, 0);
    QCOMPARE(dialog.pageLabel->text(), QStringLiteral("Seite 0 von 0"));
    QVERIFY(dialog.statusLabel->text().isEmpty());
    QCOMPARE(dialog.articleTable->rowCount(), 0);

    // The blanks are not counted: one letter remains, which is too little.
    dialog.searchEdit->setText(QStringLiteral(" r "));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    QCOMPARE(dialog.articleTable->rowCount(), 0);
    QCOMPARE(dialog.statusLabel->text(),
             QStringLiteral("Bitte mindestens 2 Zeichen suchen oder eine Warengruppe "
                            "markieren und den Filter aktivieren."));
    // Written in lower case and found in "Rohr kupfer" and "Rohr stahl", so case does not matter
    // and descriptions are searched too.
    dialog.searchEdit->setText(QStringLiteral("rohr"));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    QCOMPARE(columnTexts(dialog.articleTable, 1), (QStringList{"S1", "S2"}));
    QCOMPARE(columnTexts(dialog.articleTable, 0), (QStringList{"Süd Sanitär", "Süd Sanitär"}));
    QCOMPARE(dialog.statusLabel->text(),
             QStringLiteral("2 Treffer insgesamt | 2 Artikel auf dieser Seite | Lieferantenkatalog"));

    // Own items, with the origin text and no matchcode; the text is not escaped here.
    dialog.sourceBox->setCurrentIndex(dialog.sourceBox->count() - 1);
    // The underscore matches any one character in LIKE, so "eig_n" finds "Eigener" and "Eigene".
    // An escaped one would find nothing here.
    dialog.searchEdit->setText(QStringLiteral("eig_n"));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    QCOMPARE(columnTexts(dialog.articleTable, 1), (QStringList{"EIG-1", "EIG-2"}));
    QCOMPARE(columnTexts(dialog.articleTable, 0), (QStringList{"Eigener Artikel", "Eigener Artikel"}));
    // Own items have no matchcode, but the cells still hold empty items, which columnTexts needs.
    QCOMPARE(columnTexts(dialog.articleTable, 2), (QStringList{"", ""}));
    QVERIFY(dialog.statusLabel->text().endsWith(QStringLiteral("| Eigene Artikel")));
}

// Selecting a group shows its articles at once; typing a search text leaves that view again.
void TestDnGroups::groupSelectionFiltersAndTypingLeaves()
{
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_item_groups"));
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('K','Kupfer')"));
    exec(m_db, QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(%1,'S1','K')").arg(m_south));
    DnCentralGroupsDialog dialog(m_db, 0);
    QVERIFY(!dialog.filterBox->isChecked());
    // One selection ticks the filter and loads the list, without a click on the search button.
    dialog.groupTable->selectRow(0);
    QVERIFY(dialog.filterBox->isChecked());
    QCOMPARE(columnTexts(dialog.articleTable, 1), QStringList{"S1"});
    // Column 5 shows the name of the group, not its code.
    QCOMPARE(columnTexts(dialog.articleTable, 5), QStringList{"Kupfer"});
    QCOMPARE(dialog.statusLabel->text(),
             QStringLiteral(
                 "Warengruppe K: 1 Treffer insgesamt | 1 Artikel auf dieser Seite | Lieferantenkatalog"));

    // The first typed character that is not blank leaves the group view; one character asks for more.
    QTest::keyClicks(dialog.searchEdit, QStringLiteral(" "));
    // A blank alone is not yet a search, so the group stays in view.
    QVERIFY(dialog.filterBox->isChecked());
    QTest::keyClicks(dialog.searchEdit, QStringLiteral("k"));
    QVERIFY(!dialog.filterBox->isChecked());
    // The articles of the group must go along with the filter; otherwise they would look like hits
    // for "k".
    QCOMPARE(dialog.articleTable->rowCount(), 0);
    QVERIFY(dialog.statusLabel->text().startsWith(QStringLiteral("Bitte mindestens 2 Zeichen")));
}

// Walks over the border of a page with 305 hits, then checks that exactly 300 do not give an empty
// second page.
void TestDnGroups::pagingAt300()
{
    DnCentralGroupsDialog dialog(m_db, 0);
    dialog.sourceBox->setCurrentIndex(dialog.sourceBox->findText(QStringLiteral("Nord Elektro")));
    // The matchcodes KAB0001 to KAB0305 all begin with this text, in another case, so each article
    // of the north is a hit.
    dialog.searchEdit->setText(QStringLiteral("kab0"));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    QCOMPARE(dialog.total(), 305);
    QCOMPARE(dialog.articleTable->rowCount(), 300);
    QCOMPARE(dialog.pageLabel->text(), QStringLiteral("Seite 1 von 2"));
    QVERIFY(!dialog.previousButton->isEnabled());
    QVERIFY(dialog.nextButton->isEnabled());
    dialog.nextButton->click();
    QCOMPARE(dialog.articleTable->rowCount(), 5);
    // The second page begins with hit 301 and holds the remaining five, 305 less 300.
    QCOMPARE(dialog.articleTable->item(0, 1)->text(), QStringLiteral("N0301"));
    QCOMPARE(dialog.pageLabel->text(), QStringLiteral("Seite 2 von 2"));
    // Called directly because the button is disabled on the last page; the page must not move on.
    // It counts from 0, so 1 is what the label calls page 2.
    dialog.nextPage();
    QCOMPARE(dialog.page(), 1);

    // Exactly 300 hits are one page.
    exec(m_db, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_sku > 'N0300' AND supplier_id=%1")
                   .arg(m_north));
    // The earlier search stood on the second page, which no longer exists. Searching again starts
    // at the first one.
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    QCOMPARE(dialog.total(), 300);
    QCOMPARE(dialog.pageLabel->text(), QStringLiteral("Seite 1 von 1"));
    QVERIFY(!dialog.nextButton->isEnabled());
    // Puts N0301 to N0305 back, since the other tests use the same catalogue.
    exec(m_db, QStringLiteral("BEGIN"));
    for (int i = 301; i <= 305; ++i)
        exec(m_db, QStringLiteral(
                       "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,matchcode,unit) "
                       "VALUES(%1,'N%2','Kabel %2','KAB%2','m')")
                       .arg(m_north)
                       .arg(i, 4, 10, QLatin1Char('0')));
    exec(m_db, QStringLiteral("COMMIT"));
}

// Follows marked articles through the dialog: the two refusals first, then assigning, moving from
// one group to another, and releasing.
void TestDnGroups::assignAndRemoveMarked()
{
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_item_groups"));
    DnCentralGroupsDialog dialog(m_db, 0);
    // Matches KAB0001 to KAB0009 and no others, which gives the nine rows.
    dialog.searchEdit->setText(QStringLiteral("KAB000"));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    QCOMPARE(dialog.articleTable->rowCount(), 9);

    TlTest::buttonByText(&dialog, QStringLiteral("Markierte Artikel zuordnen ..."))->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Auswahl|Bitte zunächst Artikel markieren.")});
    selectRows(dialog.articleTable, 0, 2);
    TlTest::resetPrompts();
    // Articles are marked now, but there is no group to offer, so the dialog says so and asks
    // nothing.
    TlTest::buttonByText(&dialog, QStringLiteral("Markierte Artikel zuordnen ..."))->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Gruppen|Zuerst eine Gruppe anlegen.")});

    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('KA','Kabel'),('LE','Leitungen')"));
    // The groups were inserted past the dialog, which has to load them before it can offer them.
    dialog.loadCentralItemGroups();
    exec(m_db,
         QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(%1,'N0002','LE')").arg(m_north));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    selectRows(dialog.articleTable, 0, 2);
    TlTest::resetPrompts();
    // The answers are taken in the order queued: first the choice of group, then the confirmation.
    TlPrompt::queueAnswer(QStringLiteral("KA | Kabel"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&dialog, QStringLiteral("Markierte Artikel zuordnen ..."))->click();
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    QCOMPARE(shown.size(), 2);
    // Each group is offered as "code | name", and a queued choice has to match that form.
    QCOMPARE(shown.at(0).options, (QStringList{"KA | Kabel", "LE | Leitungen"}));
    QCOMPARE(shown.at(1).text, QStringLiteral("3 markierte Artikel der Gruppe KA zuordnen?"));
    // N0002 moves from LE to KA.
    QCOMPARE(supplierAssignments(m_db), (QStringList{"N0001>KA", "N0002>KA", "N0003>KA"}));
    // Column 2 counts supplier articles. "LE" is back at 0 because N0002 was moved and not added
    // to a second group.
    QCOMPARE(columnTexts(dialog.groupTable, 2), (QStringList{"3", "0"}));
    QCOMPARE(dialog.articleTable->item(0, 5)->text(), QStringLiteral("Kabel"));

    // Own items, then removal; removing what has no group counts as success.
    dialog.sourceBox->setCurrentIndex(dialog.sourceBox->count() - 1);
    dialog.searchEdit->setText(QStringLiteral("EIG"));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    // Marks EIG-1 only, so EIG-2 stays without a group for the removal below.
    selectRows(dialog.articleTable, 0, 0);
    TlPrompt::queueAnswer(QStringLiteral("LE | Leitungen"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&dialog, QStringLiteral("Markierte Artikel zuordnen ..."))->click();
    QCOMPARE(TlTest::scalar(m_db,
                            QStringLiteral("SELECT group_code FROM central_own_item_groups o JOIN items i ON "
                                           "i.id=o.item_id WHERE i.sku='EIG-1'"))
                 .toString(),
             QStringLiteral("LE"));
    // Own items have a count of their own in column 3; the assignment to "LE" does not touch the
    // supplier counts.
    QCOMPARE(columnTexts(dialog.groupTable, 3), (QStringList{"0", "1"}));
    // Marks both own items, one with a group and one without.
    selectRows(dialog.articleTable, 0, 1);
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&dialog, QStringLiteral("Zuordnung der markierten Artikel entfernen"))->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{
                 QStringLiteral("question|Zuordnung entfernen|2 markierte Artikel von ihrer Gruppe lösen?")});
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT count(*) FROM central_own_item_groups")).toInt(), 0);
    // Removing groups from own items leaves the three supplier assignments alone.
    QCOMPARE(supplierAssignments(m_db).size(), 3);
}

// One article that cannot be assigned must undo the others of the same action, so no selection
// ends up half assigned.
void TestDnGroups::failedAssignmentChangesNothing()
{
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_item_groups"));
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('KA','Kabel')"));
    // Rows 0 to 3 are N0001 to N0004, so the refusal hits the third after two could be written.
    exec(m_db, QStringLiteral(
                   "CREATE TEMP TRIGGER refuse_assign BEFORE INSERT ON central_supplier_item_groups WHEN "
                   "NEW.supplier_sku='N0003' BEGIN SELECT RAISE(ABORT,'Datenbank gesperrt'); END"));
    DnCentralGroupsDialog dialog(m_db, 0);
    dialog.searchEdit->setText(QStringLiteral("KAB000"));
    TlTest::buttonByText(&dialog, QStringLiteral("Suchen"))->click();
    selectRows(dialog.articleTable, 0, 3);
    TlPrompt::queueAnswer(QStringLiteral("KA | Kabel"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog.assignMarkedArticles(false);
    // Goes before the checks, so that a failed one does not leave the trigger to the next tests.
    exec(m_db, QStringLiteral("DROP TRIGGER temp.refuse_assign"));
    QVERIFY(supplierAssignments(m_db).isEmpty());
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Zuordnung"),
                             QStringLiteral("Datenbank gesperrt")));
}

// Each row gives source, group and search text, and the articles expected from the assignments
// that articleRows makes: N0007, S2 and EIG-1 in "KA".
void TestDnGroups::articleRows_data()
{
    QTest::addColumn<QString>("source"); // "own", "all", "north" or "south"
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("text");
    // "kind|supplier|origin|number|matchcode|group" each; "N" and "S" stand for the ids.
    QTest::addColumn<QStringList>("rows");

    // An own item has supplier 0 and an empty matchcode. EIG-2 is found by the text as well, with
    // its group left empty.
    QTest::newRow("own items, one of them grouped")
        << "own" << QString() << "EIG"
        << QStringList{"own|0|Eigener Artikel|EIG-1||Kabel", "own|0|Eigener Artikel|EIG-2||"};
    QTest::newRow("own items of the group")
        << "own"
        << "KA" << QString() << QStringList{"own|0|Eigener Artikel|EIG-1||Kabel"};
    QTest::newRow("one supplier's articles")
        << "south" << QString() << "Rohr"
        << QStringList{"supplier|S|Süd Sanitär|S1|RK|", "supplier|S|Süd Sanitär|S2|RS|Kabel"};
    // Without a text the group alone selects, over both suppliers and without the own item that is
    // also in it.
    QTest::newRow("the group over every supplier")
        << "all"
        << "KA" << QString()
        << QStringList{"supplier|N|Nord Elektro|N0007|KAB0007|Kabel", "supplier|S|Süd Sanitär|S2|RS|Kabel"};
    // S2 fits both group and text but belongs to the south, so the conditions have to apply
    // together and leave nothing.
    QTest::newRow("the group of another supplier") << "north"
                                                   << "KA"
                                                   << "Rohr" << QStringList{};
}

// Tests the functions below the dialog directly: assign, list the groups with counts, count the
// hits, read them, release again.
void TestDnGroups::articleRows()
{
    QFETCH(QString, source);
    QFETCH(QString, group);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_own_item_groups"));
    exec(m_db, QStringLiteral("DELETE FROM central_item_groups"));
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('KA','Kabel'),('LE','Leer')"));

    // A supplier article is named by supplier and number, an own item by the flag and its number;
    // the rest of the fields stay at their defaults.
    DnCentralGroupArticle north;
    north.supplierId = m_north;
    north.sku = QStringLiteral("N0007");
    DnCentralGroupArticle south;
    south.supplierId = m_south;
    south.sku = QStringLiteral("S2");
    DnCentralGroupArticle own;
    own.own = true;
    own.sku = QStringLiteral("EIG-1");
    QString error;
    // Both kinds go into one call, although their assignments are kept in different tables.
    QCOMPARE(assignCentralItemGroup(m_db, {north, south, own}, QStringLiteral("KA"), &error),
             DnWriteResult::Written);
    QList<DnCentralGroup> groups;
    QVERIFY2(listCentralItemGroups(m_db, &groups, &error), qPrintable(error));
    QStringList listed;
    for (const DnCentralGroup &entry : std::as_const(groups))
        listed << QStringLiteral("%1|%2|%3|%4")
                      .arg(entry.code, entry.name)
                      .arg(entry.supplierArticles)
                      .arg(entry.ownItems);
    // "LE" has no articles and must be listed all the same, with 0 and 0.
    QCOMPARE(listed, (QStringList{"KA|Kabel|2|1", "LE|Leer|0|0"}));

    DnCentralGroupSearch search;
    search.own = source == QLatin1String("own");
    // For "all" and "own" the supplier keeps its default, which means no restriction to one
    // supplier.
    if (source == QLatin1String("north"))
        search.supplierId = m_north;
    else if (source == QLatin1String("south"))
        search.supplierId = m_south;
    search.group = group;
    search.text = text;
    DnPageKeys keys;
    // Starts at -1, so a count that was never set cannot pass for the 0 of the row without hits.
    qint64 total = -1;
    bool prepared = false;
    QVERIFY2(countCentralGroupArticles(m_db, search, keys, &total, &prepared, &error), qPrintable(error));
    QList<DnCentralGroupArticle> articles;
    // The same search and keys as for the count, from the start and for up to 300 articles.
    QVERIFY2(readCentralGroupArticles(m_db, search, keys, 0, 300, &articles, &error), qPrintable(error));
    // Ids are given by the database, so the data rows use letters in their place. Other ids are
    // printed as they are, which gives the "0" of own items.
    const auto idText = [&](int id) {
        return id == m_north   ? QStringLiteral("N")
               : id == m_south ? QStringLiteral("S")
                               : QString::number(id);
    };
    QStringList found;
    for (const DnCentralGroupArticle &article : std::as_const(articles))
        found << QStringList{article.own ? QStringLiteral("own") : QStringLiteral("supplier"),
                             idText(article.supplierId),
                             article.origin,
                             article.sku,
                             article.matchcode,
                             article.group}
                     .join(QLatin1Char('|'));
    QCOMPARE(found, rows);
    // Count and read must agree, otherwise the number of pages in the dialog would be wrong.
    QCOMPARE(total, qint64(rows.size()));

    // Released again, every count is back at nought.
    QCOMPARE(assignCentralItemGroup(m_db, {north, south, own}, QString(), &error), DnWriteResult::Written);
    // Emptied before the second listing, so that the check cannot look at entries of the first.
    groups.clear();
    QVERIFY2(listCentralItemGroups(m_db, &groups, &error), qPrintable(error));
    // The groups come by code, so entry 0 is "KA", the one that had three assignments.
    QCOMPARE(groups.at(0).supplierArticles + groups.at(0).ownItems, qint64(0));
}

// The id given to the dialog only preselects the source; the list of sources stays complete, with
// the supplier articles first and the own items last.
void TestDnGroups::openedForSupplier()
{
    DnCentralGroupsDialog forSouth(m_db, m_south);
    QCOMPARE(forSouth.sourceBox->currentText(), QStringLiteral("Süd Sanitär"));
    QCOMPARE(forSouth.sourceBox->itemText(0), QStringLiteral("Alle Lieferantenartikel"));
    QCOMPARE(forSouth.sourceBox->itemText(forSouth.sourceBox->count() - 1),
             QStringLiteral("Eigene Stammartikel"));
    // No supplier has this id, so the choice falls back to the first entry, and no articles are
    // loaded.
    DnCentralGroupsDialog forNobody(m_db, 999);
    QCOMPARE(forNobody.sourceBox->currentIndex(), 0);
    QCOMPARE(forNobody.articleTable->rowCount(), 0);

    // The way in: preparation first, then the dialog.
    showCentralItemGroups(m_db, nullptr, m_north);
    // Only the dialog itself is recorded: the tables are already there, so the preparation has
    // nothing to report.
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{QStringLiteral("dialog|Zentrale Warengruppen – alle Lieferanten und eigene Artikel|")});
}

TL_TEST_MAIN(TestDnGroups)
#include "tst_dn_groups.moc"
