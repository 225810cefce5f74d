/*
 * Drives the partner list page of a real MainWindow against a fresh database and compares what the
 * page shows, asks and stores. Before each test function and each data row, init() seeds four
 * partners and opens the page; cleanup() destroys the window before it closes the connection.
 * Tests use two database handles: m_db writes and reads behind the page's back, while
 * m_window->database is the page's own and is used to make its statements fail. Prompts are
 * scripted: an answer is queued first, the click or call follows, and then the recorded prompts
 * are checked.
 */
#include "app/main_window.h"
#include "core/prompt.h"
#include "masterdata/ui/partner_editor.h"
#include "masterdata/ui/partner_page.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// Passing -1 as the id creates a new partner. A failed write is only logged, so the test carries
// on and fails later at a comparison; the returned id is then still -1 if the write did not set
// it.
int addPartner(QSqlDatabase db, const QString &name, bool customer, bool supplier,
               const QString &city = QString(), const QString &email = QString())
{
    BusinessPartnerData d;
    d.name = name;
    d.isCustomer = customer;
    d.isSupplier = supplier;
    d.city = city;
    d.email = email;
    int id = -1;
    QString error;
    if (!writeBusinessPartner(db, -1, d, SalutationInput(), &id, &error))
        qWarning("partner not written: %s", qPrintable(error));
    return id;
}

// Reads column 2 from top to bottom, so the result also shows the sort order. It covers just the
// rows loaded so far, which matters for long lists that arrive in blocks.
QStringList listedNames(MainWindow &w)
{
    QStringList names;
    for (int row = 0; row < w.partnerTable->rowCount(); ++row)
        names << w.partnerTable->item(row, 2)->text();
    return names;
}

// The match is exact and case-sensitive, so "anna Adler" and "Anna Adler" are different rows;
// among equal names the first one wins. The result is -1 when the name is not listed, and item()
// with that row gives null, so check first where the name may be missing.
int rowOf(MainWindow &w, const QString &name)
{
    for (int row = 0; row < w.partnerTable->rowCount(); ++row)
        if (w.partnerTable->item(row, 2)->text() == name)
            return row;
    return -1;
}

// Other pages have buttons of the same text ("Bearbeiten"): look only on the partner page.
QPushButton *pageButton(MainWindow &w, const QString &text)
{
    // Climbs from the table until the parent is the stacked widget, which leaves the page itself.
    // Without a stack above it, the climb ends at the top-level window and the search covers that
    // whole window.
    QWidget *page = w.partnerTable;
    while (page->parentWidget() && !qobject_cast<QStackedWidget *>(page->parentWidget()))
        page = page->parentWidget();
    // The search goes through all nested layouts and also finds hidden buttons. The text has to
    // match in full, including a leading "+ " or trailing " ...".
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots, feeds each test from the slot of the same name with "_data", and
// calls init() and cleanup() around each run. The class is defined in a .cpp file, so its moc
// output has to be included at the end.
class TestPartnerPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filters_data();
    void filters();
    void orderAndRowContent();
    void listArrivesInBlocks();
    void toggleActive_data();
    void toggleActive();
    void toggleWithoutSelection();
    void toggleChangedMeanwhile();
    void toggleFailures_data();
    void toggleFailures();
    void listQueryFails();
    void newAndEditThroughPage();
    void importButtons_data();
    void importButtons();

private:
    // The test's own handle, opened before the window exists. It has to be replaced by an empty
    // one before the connection is closed.
    QSqlDatabase m_db;
    std::unique_ptr<MainWindow> m_window;
    // Owns the page only while init() builds it by hand; afterwards the window owns it and this
    // pointer is null.
    std::unique_ptr<QWidget> m_page;
    // Counts up over the whole run, because Qt Test uses one object for all tests. Each init()
    // thus gets its own file: page1.sqlite, page2.sqlite and so on.
    int m_round = 0;
    // Maps the seeded names to their ids. value() returns 0 for a name that was not seeded.
    QMap<QString, int> m_ids;
};

// If a QVERIFY fails in here, Qt Test does not run the test function that follows.
void TestPartnerPage::init()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("page%1.sqlite").arg(++m_round));
    QVERIFY(m_db.isOpen());
    // Seeded list: customers, suppliers, one with both roles, one inactive.
    m_ids.clear();
    // The small initial letter is deliberate test data: a plain character order would put "anna"
    // after "Dora", while the list has to show it first.
    m_ids[QStringLiteral("anna Adler")] =
        addPartner(m_db, QStringLiteral("anna Adler"), true, false, QStringLiteral("Berlin"),
                   QStringLiteral("anna@adler.de"));
    m_ids[QStringLiteral("Bernd Bauer")] =
        addPartner(m_db, QStringLiteral("Bernd Bauer"), false, true, QStringLiteral("München"),
                   QStringLiteral("bernd@bauer.de"));
    m_ids[QStringLiteral("Clara Christ")] =
        addPartner(m_db, QStringLiteral("Clara Christ"), true, true, QStringLiteral("Hamburg"));
    m_ids[QStringLiteral("Dora Dach")] =
        addPartner(m_db, QStringLiteral("Dora Dach"), true, false, QStringLiteral("Köln"));
    QSqlQuery q(m_db);
    // addPartner() has no parameters for these columns, so they are set by SQL. Phone, postcode
    // and street give filters() values that exist but must not be found.
    QVERIFY(q.exec(QStringLiteral("UPDATE business_partners SET active=0, phone='0221 12345', zip='50667', "
                                  "street='Domweg 1' WHERE name='Dora Dach'")));

    // Created after seeding, so the first load of the list already contains all four partners.
    m_window = std::make_unique<MainWindow>(m_db.databaseName());
    // The list fills when its page is first shown.
    m_window->navigation->setCurrentRow(TlRow::Partners);
    // Choosing the navigation row may not have created the table. In that case the page is built
    // here, and the list has to be loaded explicitly.
    if (!m_window->partnerTable) {
        m_page = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_page.get());
        buildPartnerPage(m_window.get(), m_page.get(), layout);
        // The page widgets must be found below the window, as after the main window builds them.
        m_page->setParent(m_window.get());
        // setParent() has already made the window the owner. Without release() both the unique_ptr
        // and the window would delete the page.
        m_page.release();
        reloadPartnerList(m_window.get());
    }
    // Several tests expect an exact number of prompts, and filters() expects none, so they must
    // not start with prompts left from opening the window.
    TlTest::resetPrompts();
}

void TestPartnerPage::cleanup()
{
    // The window holds a database handle of its own, so it goes first. The connection name is read
    // before m_db is overwritten, since an empty handle no longer knows it, and m_db is emptied
    // because Qt complains when a connection is removed while a handle still refers to it.
    m_window.reset();
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
    TlTest::resetPrompts();
}

// Role and state are combo box indexes. Role: 0 any, 1 customers, 2 suppliers. State: 0 active, 1
// inactive, 2 both.
void TestPartnerPage::filters_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("names");

    const QString a = QStringLiteral("anna Adler"), b = QStringLiteral("Bernd Bauer"),
                  c = QStringLiteral("Clara Christ"), d = QStringLiteral("Dora Dach");
    QTest::newRow("default: active only") << QString() << 0 << 0 << QStringList{a, b, c};
    // The search is trimmed before use, so three blanks act like no search at all.
    QTest::newRow("blanks only") << QStringLiteral("   ") << 0 << 0 << QStringList{a, b, c};
    QTest::newRow("customers include both roles") << QString() << 1 << 2 << QStringList{a, c, d};
    QTest::newRow("suppliers include both roles") << QString() << 2 << 2 << QStringList{b, c};
    QTest::newRow("inactive") << QString() << 0 << 1 << QStringList{d};
    QTest::newRow("all") << QString() << 0 << 2 << QStringList{a, b, c, d};
    QTest::newRow("part of a city") << QStringLiteral("ünch") << 0 << 2 << QStringList{b};
    // The name "Bernd Bauer" does not contain ".de", so only the e-mail address can match, and it
    // does so regardless of case.
    QTest::newRow("e-mail") << QStringLiteral("BAUER.de") << 0 << 2 << QStringList{b};
    // Clara has both roles and therefore a supplier number too, which is why she is found next to
    // Bernd.
    QTest::newRow("supplier numbers") << QStringLiteral("L-0") << 0 << 2 << QStringList{b, c};
    QTest::newRow("trimmed search") << QStringLiteral("  hamburg ") << 0 << 0 << QStringList{c};
    // These values belong to Dora, who is inactive. State 2 includes her, so an empty result comes
    // from the search and not from the state filter.
    QTest::newRow("phone not searched") << QStringLiteral("12345") << 0 << 2 << QStringList{};
    QTest::newRow("postcode not searched") << QStringLiteral("50667") << 0 << 2 << QStringList{};
    QTest::newRow("street not searched") << QStringLiteral("Domweg") << 0 << 2 << QStringList{};
    // No seeded value contains an underscore, so the hit on "Bern" shows that the character
    // reaches LIKE as a wildcard for one character. The percent sign below spans "nna Ad" in the
    // same way.
    QTest::newRow("underscore is a wildcard") << QStringLiteral("B_rn") << 0 << 2 << QStringList{b};
    QTest::newRow("percent is a wildcard") << QStringLiteral("a%ler") << 0 << 2 << QStringList{a};
    QTest::newRow("inactive customer by city") << QStringLiteral("Köln") << 1 << 1 << QStringList{d};
    // Dora is the only inactive partner and she is just a customer, so the two filters together
    // leave nothing.
    QTest::newRow("inactive supplier: none") << QString() << 2 << 1 << QStringList{};
}

void TestPartnerPage::filters()
{
    QFETCH(QString, search);
    QFETCH(int, role);
    QFETCH(int, state);
    QFETCH(QStringList, names);

    // Each change of a filter reloads the list by itself.
    m_window->partnerRoleFilter->setCurrentIndex(role);
    // Setting a combo box to the index it already has emits no change signal. With role 0 and
    // state 0 the list is still the one loaded in init() until the search runs.
    m_window->partnerStateFilter->setCurrentIndex(state);
    TlTest::searchFor(m_window->partnerSearch, search);
    QCOMPARE(listedNames(*m_window), names);
    // The label is expected to follow the filters as well, down to "0 Geschäftspartner" for an
    // empty result.
    QCOMPARE(m_window->partnerCountLabel->text(), QStringLiteral("%1 Geschäftspartner").arg(names.size()));
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestPartnerPage::orderAndRowContent()
{
    // A second partner of the same name sorts after the first by id; case is ignored in the order.
    const int twin = addPartner(m_db, QStringLiteral("Anna Adler"), false, true);
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("UPDATE business_partners SET zip='10115' WHERE name='anna Adler'")));
    // Going from index 0 to 2 reloads the list. That brings in the twin and the postcode, both
    // written after the first load, and also shows inactive Dora.
    m_window->partnerStateFilter->setCurrentIndex(2);

    QCOMPARE(listedNames(*m_window),
             (QStringList{QStringLiteral("anna Adler"), QStringLiteral("Anna Adler"),
                          QStringLiteral("Bernd Bauer"), QStringLiteral("Clara Christ"),
                          QStringLiteral("Dora Dach")}));
    QTableWidget *table = m_window->partnerTable;
    QCOMPARE(table->columnCount(), 7);
    // The twin has the higher id and so comes second. By character code "Anna" would come before
    // "anna", so this row shows that case is ignored.
    QCOMPARE(table->item(1, 0)->data(Qt::UserRole).toInt(), twin);

    const int anna = rowOf(*m_window, QStringLiteral("anna Adler"));
    QCOMPARE(table->item(anna, 0)->data(Qt::UserRole).toInt(), m_ids.value(QStringLiteral("anna Adler")));
    // The customer number is the id padded with zeros to six digits: id 1 gives K-000001.
    QCOMPARE(table->item(anna, 0)->text(),
             QStringLiteral("K-%1").arg(m_ids.value(QStringLiteral("anna Adler")), 6, 10, QLatin1Char('0')));
    QCOMPARE(table->item(anna, 3)->text(), QStringLiteral("Kunde"));
    QCOMPARE(table->item(anna, 4)->text(), QStringLiteral("10115 Berlin"));
    QCOMPARE(table->item(anna, 6)->toolTip(), QStringLiteral("anna@adler.de"));
    // The name cell carries no id. Code that needs the id has to read column 0 of the row,
    // whichever cell is current.
    QVERIFY(!table->item(anna, 2)->data(Qt::UserRole).isValid());

    const int bernd = rowOf(*m_window, QStringLiteral("Bernd Bauer"));
    // A pure supplier has no customer number, but the cell item must still exist because it
    // carries the id.
    QCOMPARE(table->item(bernd, 0)->text(), QString());
    QCOMPARE(table->item(bernd, 3)->text(), QStringLiteral("Lieferant"));
    // Bernd has no postcode, so the city stands alone without a leading blank.
    QCOMPARE(table->item(bernd, 4)->text(), QStringLiteral("München"));
    QCOMPARE(table->item(rowOf(*m_window, QStringLiteral("Clara Christ")), 3)->text(),
             QStringLiteral("Kunde + Lieferant"));

    // Text colour of inactive partners. All seven cells of Dora's row must have it and none of
    // active anna's.
    const QColor grey(QStringLiteral("#8893a4"));
    const int dora = rowOf(*m_window, QStringLiteral("Dora Dach"));
    for (int column = 0; column < 7; ++column) {
        QCOMPARE(table->item(dora, column)->foreground().color(), grey);
        QVERIFY(table->item(anna, column)->foreground().color() != grey);
    }

    // A supplier without customer number is selectable: its id lives in the empty first cell.
    table->setCurrentCell(bernd, 2);
    QCOMPARE(selectedPartnerId(m_window.get()), m_ids.value(QStringLiteral("Bernd Bauer")));
    QVERIFY(m_window->partnerActiveButton->isEnabled());
    // The button names the action, not the state: an active partner offers "Deaktivieren", an
    // inactive one "Aktivieren".
    QCOMPARE(m_window->partnerActiveButton->text(), QStringLiteral("Deaktivieren"));
    table->setCurrentCell(dora, 0);
    QCOMPARE(m_window->partnerActiveButton->text(), QStringLiteral("Aktivieren"));

    // After a reload nothing is selected and the button is off.
    reloadPartnerList(m_window.get());
    QCOMPARE(selectedPartnerId(m_window.get()), -1);
    QVERIFY(!m_window->partnerActiveButton->isEnabled());
}

// For i below 200 the names run from "Zahl 000" to "Zahl 199". From there on 200 + i % 5 yields
// "Zahl 200" to "Zahl 204", fifty times each. A name thus does not identify a row, and the test
// has to compare ids.
void TestPartnerPage::listArrivesInBlocks()
{
    // With twins of one name at the end of the first block, the keyset must not lose or repeat one.
    for (int i = 0; i < 450; ++i)
        addPartner(m_db, QStringLiteral("Zahl %1").arg(i < 200 ? i : 200 + i % 5, 3, 10, QLatin1Char('0')),
                   true, false);
    // A fixed size and a shown window give the table a real viewport, which the mouse click and
    // the scrolling below depend on.
    m_window->resize(1280, 800);
    m_window->show();
    TlTest::searchFor(m_window->partnerSearch, QStringLiteral("Zahl"));
    QTableWidget *table = m_window->partnerTable;
    // Only the first block is in the table, while the label already gives the total of all
    // matches.
    QCOMPARE(table->rowCount(), 200);
    QCOMPARE(m_window->partnerCountLabel->text(), QStringLiteral("450 Geschäftspartner"));
    // Makes a cell in the first row current, from where Ctrl+End can jump to the last loaded row.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, 2)).center());
    // Reaching the end makes the table load more rows. Starting from 0 guarantees a first pass,
    // and a pass that adds no rows ends the loop, so a loader that stops early fails the check for
    // 450 instead of hanging.
    int before = 0;
    while (table->rowCount() != before) {
        before = table->rowCount();
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents(); // the view scrolls once its layout has run
    }
    QCOMPARE(table->rowCount(), 450);
    QList<int> ids;
    for (int row = 0; row < table->rowCount(); ++row)
        ids << table->item(row, 0)->data(Qt::UserRole).toInt();
    // 450 rows with 450 different ids mean that no partner was repeated and therefore none was
    // lost.
    QCOMPARE(QSet<int>(ids.cbegin(), ids.cend()).size(), 450);
    const QStringList names = listedNames(*m_window);
    QStringList sorted = names;
    // Plain string order is enough here, as the names differ only in digits padded to equal
    // length.
    std::stable_sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
    // Clearing the search fills one block again, counted whole.
    TlTest::searchFor(m_window->partnerSearch, QString());
    QCOMPARE(table->rowCount(), 200);
    // 450 new partners plus the three active seeded ones; Dora is left out by the default state
    // filter.
    QCOMPARE(m_window->partnerCountLabel->text(), QStringLiteral("453 Geschäftspartner"));
}

// Each state filter is chosen so that the partner is listed before the change and drops out after
// it. An empty statusText marks the declined case and selects the other branch in toggleActive().
void TestPartnerPage::toggleActive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("stateFilter");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("activeAfter");
    QTest::addColumn<QString>("statusText");

    // The question joins both roles with "und", whereas the list column writes "Kunde +
    // Lieferant".
    QTest::newRow("deactivate both roles")
        << QStringLiteral("Clara Christ") << 0 << int(QMessageBox::Yes)
        << QStringLiteral(
               "Kunde und Lieferant 'Clara Christ' wirklich deaktivieren?\n\nDer Eintrag bleibt "
               "gespeichert, wird aber in der Ansicht 'Aktiv' ausgeblendet. Bereits erstellte Belege "
               "bleiben erhalten.")
        << 0 << QStringLiteral("Clara Christ wurde deaktiviert.");
    QTest::newRow("reactivate customer")
        << QStringLiteral("Dora Dach") << 1 << int(QMessageBox::Yes)
        << QStringLiteral(
               "Kunde 'Dora Dach' wirklich wieder aktivieren?\n\nDer Eintrag wird wieder als aktiv geführt.")
        << 1 << QStringLiteral("Dora Dach wurde aktiviert.");
    QTest::newRow("declined") << QStringLiteral("Bernd Bauer") << 0 << int(QMessageBox::No)
                              << QStringLiteral("Lieferant 'Bernd Bauer' wirklich deaktivieren?") << 1
                              << QString();
}

void TestPartnerPage::toggleActive()
{
    QFETCH(QString, name);
    QFETCH(int, stateFilter);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(int, activeAfter);
    QFETCH(QString, statusText);

    m_window->partnerStateFilter->setCurrentIndex(stateFilter);
    const int before = m_window->partnerTable->rowCount();
    m_window->partnerTable->setCurrentCell(rowOf(*m_window, name), 2);
    // The question is asked inside click(), which returns only once it is answered, so the answer
    // has to be waiting beforehand.
    TlPrompt::queueAnswer(answer);
    m_window->partnerActiveButton->click();

    QVERIFY(TlTest::wasShown(QStringLiteral("question"), QStringLiteral("Geschäftspartnerstatus ändern"),
                             question));
    QCOMPARE(
        TlTest::scalar(
            m_db, QStringLiteral("SELECT active FROM business_partners WHERE id=%1").arg(m_ids.value(name)))
            .toInt(),
        activeAfter);
    // Deactivating just changes a flag; the four records must all still be there.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")).toInt(), 4);
    // After "No" the list is not reloaded, so the row count and the selection stay as they were.
    if (statusText.isEmpty()) {
        QCOMPARE(m_window->partnerTable->rowCount(), before);
        QCOMPARE(selectedPartnerId(m_window.get()), m_ids.value(name));
    } else {
        // The partner left the filtered view, and the list was reloaded.
        QCOMPARE(m_window->partnerTable->rowCount(), before - 1);
        QCOMPARE(rowOf(*m_window, name), -1);
        QCOMPARE(m_window->statusBar()->currentMessage(), statusText);
    }
}

void TestPartnerPage::toggleWithoutSelection()
{
    QCOMPARE(selectedPartnerId(m_window.get()), -1);
    // Called directly because the button is disabled without a selection, and click() on a
    // disabled button does nothing.
    togglePartnerActive(m_window.get());
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Geschäftspartner auswählen"),
                             QStringLiteral("Bitte zuerst einen Kunden oder Lieferanten auswählen.")));
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE active=1")).toInt(),
        3);
}

void TestPartnerPage::toggleChangedMeanwhile()
{
    // The state read before the question is stale: the conditional update must change nothing.
    int changed = -1;
    QString error;
    const int dora = m_ids.value(QStringLiteral("Dora Dach"));
    // The third argument is the state the caller believes in, the fourth the wanted one. Dora is
    // inactive but is passed as active, so no row matches. The call still succeeds, and only the
    // changed count of 0 tells the caller that nothing happened.
    QVERIFY(setBusinessPartnerActive(m_db, dora, true, false, &changed, &error));
    QCOMPARE(changed, 0);
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT active FROM business_partners WHERE id=%1").arg(dora))
            .toInt(),
        0);

    // On the page the same outcome is reported as "Keine Änderung" and the list is reloaded.
    // A temporary trigger on the page's connection makes the update skip the row, as a stale state would.
    QSqlQuery uiTrigger(m_window->database);
    // RAISE(IGNORE) skips the update of the row without an error, so the statement succeeds with 0
    // changed rows. A temporary trigger exists only for the connection that created it, hence the
    // window's handle and not m_db.
    QVERIFY(uiTrigger.exec(QStringLiteral("CREATE TEMP TRIGGER hold_state BEFORE UPDATE OF active ON "
                                          "business_partners BEGIN SELECT RAISE(IGNORE); END")));
    m_window->partnerTable->setCurrentCell(rowOf(*m_window, QStringLiteral("anna Adler")), 0);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    togglePartnerActive(m_window.get());
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Keine Änderung"),
                             QStringLiteral("Der Status wurde zwischenzeitlich verändert.")));
    // The reload has dropped the selection, unlike after the failures tested in toggleFailures().
    QCOMPARE(selectedPartnerId(m_window.get()), -1);
    QVERIFY(!m_window->partnerActiveButton->isEnabled());
}

void TestPartnerPage::toggleFailures_data()
{
    QTest::addColumn<QString>("sabotage"); // run on the page's connection after the selection
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    // The table still lists the partner, but the state has to be read from the database before the
    // question can be worded. That lookup fails, so no question appears.
    QTest::newRow("partner gone before the question")
        << QStringLiteral("DELETE FROM business_partners WHERE name='anna Adler'") << false
        << QStringLiteral("warning") << QStringLiteral("Status konnte nicht ermittelt werden")
        << QStringLiteral("Der ausgewählte Geschäftspartner wurde nicht gefunden.");
    // Reading the state works and the question is answered, then ABORT makes the update fail. The
    // trigger's text must reach the user unchanged.
    QTest::newRow("update refused by the database")
        << QStringLiteral("CREATE TEMP TRIGGER refuse_state BEFORE UPDATE OF active ON business_partners "
                          "BEGIN SELECT RAISE(ABORT, 'Status gesperrt'); END")
        << true << QStringLiteral("critical") << QStringLiteral("Datenbankfehler")
        << QStringLiteral("Status gesperrt");
}

void TestPartnerPage::toggleFailures()
{
    QFETCH(QString, sabotage);
    QFETCH(bool, asked);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, message);

    const int anna = m_ids.value(QStringLiteral("anna Adler"));
    m_window->partnerTable->setCurrentCell(rowOf(*m_window, QStringLiteral("anna Adler")), 2);
    // Runs after the selection, so the page holds a valid id when the database changes underneath
    // it.
    QSqlQuery q(m_window->database);
    QVERIFY(q.exec(sabotage));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    togglePartnerActive(m_window.get());

    QVERIFY(TlTest::wasShown(kind, title, message));
    QCOMPARE(TlTest::wasShown(QStringLiteral("question"), QString()), asked);
    // Two prompts are the question and the error message; one is the warning alone.
    QCOMPARE(TlPrompt::shown().size(), asked ? 2 : 1);
    // No reload after a failure: the row stays listed and selected.
    QCOMPARE(selectedPartnerId(m_window.get()), anna);
    // Both success texts contain "wurde", so this one word rules out either of them.
    QVERIFY(!m_window->statusBar()->currentMessage().contains(QStringLiteral("wurde")));
    // In the other case the record has been deleted and there is no state left to read.
    if (asked)
        QCOMPARE(
            TlTest::scalar(m_db, QStringLiteral("SELECT active FROM business_partners WHERE id=%1").arg(anna))
                .toInt(),
            1);
}

void TestPartnerPage::listQueryFails()
{
    // The list keeps its rows when the statement cannot run.
    const QStringList before = listedNames(*m_window);
    QSqlQuery q(m_window->database);
    // Renaming the table makes the next list query fail with a known SQLite message, while the
    // rows already in the table widget are unaffected.
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE business_partners RENAME TO bp_elsewhere")));
    TlTest::searchFor(m_window->partnerSearch, QStringLiteral("Adler"));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Datenbank"),
                             QStringLiteral("no such table: business_partners")));
    // A successful search for "Adler" would leave one row, so the unchanged list and the count of
    // 3 below show that the failed query replaced nothing.
    QCOMPARE(listedNames(*m_window), before);
    QCOMPARE(m_window->partnerCountLabel->text(), QStringLiteral("3 Geschäftspartner"));
}

void TestPartnerPage::newAndEditThroughPage()
{
    QString seenTitle;
    // Stands in for the user in each dialog that opens, and its return value is the dialog result.
    // It captures seenTitle by reference and must not be called after this function has returned.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *editor = dynamic_cast<TlBusinessPartnerDialog *>(dialog);
        if (!editor)
            return int(QDialog::Rejected);
        seenTitle = editor->windowTitle();
        // A new partner starts with an empty name and an existing one does not, so the same
        // handler serves both without renaming Bernd.
        if (editor->nameEdit->text().isEmpty())
            editor->nameEdit->setText(QStringLiteral("Zacharias Zander"));
        editor->cityEdit->setText(QStringLiteral("Zwickau"));
        // Clicking the real button runs the editor's own saving. result() then reports what the
        // editor decided, so a refused save is not passed on as accepted.
        editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        return editor->result();
    });

    QPushButton *newButton = pageButton(*m_window, QStringLiteral("+ Neuer Geschäftspartner"));
    QVERIFY(newButton);
    QCOMPARE(newButton->objectName(), QStringLiteral("primaryButton"));
    newButton->click();
    QCOMPARE(seenTitle, QStringLiteral("Geschäftspartner anlegen"));
    // The new name sorts last, and it appears under the default filter, so a new partner starts
    // out active.
    QCOMPARE(listedNames(*m_window).last(), QStringLiteral("Zacharias Zander"));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Geschäftspartner gespeichert"));

    // "Bearbeiten" without a selection asks for one; with one it edits that partner.
    QPushButton *editButton = pageButton(*m_window, QStringLiteral("Bearbeiten"));
    QVERIFY(editButton);
    // Saving the new partner reloaded the list and left nothing selected, which this step relies
    // on.
    editButton->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Auswahl"),
                             QStringLiteral("Bitte zuerst einen Geschäftspartner auswählen.")));
    m_window->partnerTable->setCurrentCell(rowOf(*m_window, QStringLiteral("Bernd Bauer")), 1);
    editButton->click();
    QCOMPARE(seenTitle, QStringLiteral("Geschäftspartner bearbeiten"));
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT city FROM business_partners WHERE name='Bernd Bauer'"))
            .toString(),
        QStringLiteral("Zwickau"));
    // Four seeded partners plus the new one; editing Bernd must not add a sixth.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")).toInt(), 5);
    // The row is looked up again because the list was reloaded after the edit.
    QCOMPARE(m_window->partnerTable->item(rowOf(*m_window, QStringLiteral("Bernd Bauer")), 4)->text(),
             QStringLiteral("Zwickau"));
}

// The reloads column says whether the list is read again after the click. Where it is false, the
// old rows and the selection have to survive.
void TestPartnerPage::importButtons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("databaseOpen");
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    QTest::newRow("CSV reloads afterwards")
        << QStringLiteral("CSV importieren") << true << true << QStringLiteral("dialog")
        << QStringLiteral("CSV-Stammdatenimport | Lumetta") << QStringLiteral("tl_csv_partner_import");
    QTest::newRow("Excel reloads afterwards")
        << QStringLiteral("Excel importieren") << true << true << QStringLiteral("dialog")
        << QStringLiteral("Excel-Stammdaten importieren | Lumetta")
        << QStringLiteral("tl_excel_partner_import");
    QTest::newRow("BauFaktura reloads only after an accepted import")
        << QStringLiteral("BauFaktura importieren ...") << true << false << QStringLiteral("dialog")
        << QStringLiteral("Huonker BauFaktura · Adressen importieren")
        << QStringLiteral("tl_baufaktura_import");
    QTest::newRow("BauFaktura without database")
        << QStringLiteral("BauFaktura importieren ...") << false << false << QStringLiteral("warning")
        << QStringLiteral("Import") << QStringLiteral("Datenbank ist nicht geöffnet.");
}

void TestPartnerPage::importButtons()
{
    QFETCH(QString, text);
    QFETCH(bool, databaseOpen);
    QFETCH(bool, reloads);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, message);

    QPushButton *button = pageButton(*m_window, text);
    QVERIFY(button);
    // isHidden() is true only for a widget that was hidden explicitly. isVisible() would be false
    // for every button here, since this test never shows the window. click() works on a hidden
    // button.
    if (text.startsWith(QStringLiteral("BauFaktura")))
        QVERIFY(button->isHidden());
    // A partner written behind the page's back shows up only if the list is reloaded.
    addPartner(m_db, QStringLiteral("Egon Import"), true, false);
    m_window->partnerTable->setCurrentCell(rowOf(*m_window, QStringLiteral("Bernd Bauer")), 2);
    // Closes the window's handle only after the partner is written and a row is selected; the rows
    // already in the table stay.
    if (!databaseOpen)
        m_window->database.close();

    button->click();
    QVERIFY(TlTest::wasShown(kind, title, message));
    QCOMPARE(TlPrompt::shown().size(), 1);
    // Egon is found only in a list that was read again. The selection in the next check is the
    // counterpart: a reload clears it to -1, otherwise Bernd stays selected.
    QCOMPARE(rowOf(*m_window, QStringLiteral("Egon Import")) >= 0, reloads);
    QCOMPARE(selectedPartnerId(m_window.get()), reloads ? -1 : m_ids.value(QStringLiteral("Bernd Bauer")));
}

TL_TEST_MAIN(TestPartnerPage)
#include "tst_partner_page.moc"
