/*
 * Tests the tax overview as a user sees it: period bounds, remembered basis, table texts, notes,
 * export menu and the place of the page in the main window. The tests write documents through the
 * fixture, build the page or the whole window on that database and read the widgets. A change of
 * the basis box both stores the choice and evaluates anew, so some tests call no refresh after it.
 * Settings outlive the database of a single test, which is why the basis is set explicitly
 * wherever it matters.
 */
#include "app/main_window.h"
#include "core/settings.h"
#include "payments/ui/tax_overview_widget.h"
#include "tests/payments/tax_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>

using namespace TaxFixture;

namespace {

// A cell without an item counts as an empty text. The list therefore has as many entries as the
// table has columns, and a missing item shows up as a difference instead of a crash.
QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// Reads through a new settings object, so the result is what was stored and not what the page
// holds. A missing key gives an invalid QVariant, which the "unset" row relies on.
QVariant storedMode()
{
    TlProfileSettings settings;
    return settings.value(QStringLiteral("tax/assessment_mode"));
}

} // namespace

class TestTaxOverview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void periodBounds_data();
    void periodBounds();
    void storedBasis_data();
    void storedBasis();
    void showsTheEvaluation();
    void dataErrorsBlockTheExports();
    void exportMenu();
    void mainWindowRow();

private:
    QSqlDatabase m_db;
    int m_round = 0;
};

// Renews prompts and database but not the settings; storedBasis() therefore puts its key into a
// known state itself.
void TestTaxOverview::init()
{
    TlTest::resetPrompts();
    m_db = freshDatabase(QStringLiteral("overview_%1").arg(++m_round));
}

// The end is exclusive, the first day after the period, while the text names the last day inside
// it.
void TestTaxOverview::periodBounds_data()
{
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("text");
    const QDate leap(2024, 2, 29);
    // 29 February must be found as the last day: the end is 2024-03-01, the text says 29.02.2024.
    QTest::newRow("leap month") << leap << 0 << "2024-02-01"
                                << "2024-03-01"
                                << "01.02.2024 bis 29.02.2024";
    QTest::newRow("leap quarter") << leap << 1 << "2024-01-01"
                                  << "2024-04-01"
                                  << "01.01.2024 bis 31.03.2024";
    QTest::newRow("leap year") << leap << 2 << "2024-01-01"
                               << "2025-01-01"
                               << "01.01.2024 bis 31.12.2024";
    // The last quarter ends in the next year, so the end must carry over to 2025-01-01.
    QTest::newRow("last quarter") << QDate(2024, 12, 15) << 1 << "2024-10-01"
                                  << "2025-01-01"
                                  << "01.10.2024 bis 31.12.2024";
    // The first day of a quarter belongs to that quarter and not to the one before.
    QTest::newRow("second quarter") << QDate(2024, 4, 1) << 1 << "2024-04-01"
                                    << "2024-07-01"
                                    << "01.04.2024 bis 30.06.2024";
}

void TestTaxOverview::periodBounds()
{
    QFETCH(QDate, reference);
    QFETCH(int, kind);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, text);
    TlTaxOverviewWidget page(m_db);
    page.periodBox->setCurrentIndex(kind);
    page.referenceDate->setDate(reference);
    // Compares both bounds as ISO date strings in one pair; the index of the period box serves as
    // the kind.
    QCOMPARE(page.taxPeriodBounds(), std::make_pair(start, end));
    QCOMPARE(page.taxPeriodText(), text);
}

// Only a stored 1 selects the second entry. A missing key, a number outside the box and a text
// fall back to index 0.
void TestTaxOverview::storedBasis_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("index");
    QTest::newRow("unset") << QVariant() << 0;
    QTest::newRow("cash") << QVariant(1) << 1;
    QTest::newRow("two") << QVariant(2) << 0;
    QTest::newRow("text") << QVariant(QStringLiteral("Ist")) << 0;
}

void TestTaxOverview::storedBasis()
{
    QFETCH(QVariant, stored);
    QFETCH(int, index);
    {
        // The block ends the life of this settings object before the page is built and reads the
        // key.
        TlProfileSettings settings;
        // An invalid value stands for "no key", so the key is removed; otherwise the value of the
        // former data row would still be there.
        if (stored.isValid())
            settings.setValue(QStringLiteral("tax/assessment_mode"), stored);
        else
            settings.remove(QStringLiteral("tax/assessment_mode"));
    }
    TlTaxOverviewWidget page(m_db);
    QCOMPARE(page.basisBox->currentIndex(), index);
    QCOMPARE(storedMode(), stored); // opening the page stores nothing
    // In the "cash" row the box already stands at 1, so this changes nothing and the stored 1
    // remains. The step back to 0 is a real change in all rows.
    page.basisBox->setCurrentIndex(1);
    QCOMPARE(storedMode().toInt(), 1);
    page.basisBox->setCurrentIndex(0);
    QCOMPARE(storedMode().toInt(), 0);
}

// Compares the displayed texts with small figures: 19,00 € output tax from R-10, none from R-9 at
// 0 %, and 9,50 € input tax from E-1 leave 19,00 - 9,50 = 9,50 € to pay.
void TestTaxOverview::showsTheEvaluation()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    invoice(m_db, QStringLiteral("R-9"), QStringLiteral("Rechnung"), today, today, {{123456, 0}});
    invoice(m_db, QStringLiteral("R-10"), QStringLiteral("Rechnung"), today, today, {{10000}});
    incoming(m_db, QStringLiteral("E-1"), today, 5000, 1900);

    TlTaxOverviewWidget page(m_db);
    page.basisBox->setCurrentIndex(0);
    page.refreshTaxEvaluation();
    // Two output rates, one input rate and the closing difference make four rows.
    QCOMPARE(page.sumsTable->rowCount(), 4);
    QCOMPARE(rowTexts(page.sumsTable, 0),
             (QStringList{"Umsatzsteuer 0,00 %", "1.234,56 €", "0,00 €", "Ausgangsrechnungen"}));
    QCOMPARE(rowTexts(page.sumsTable, 2),
             (QStringList{"Vorsteuer 19,00 %", "50,00 €", "9,50 €", "Eingangsbelege (ungeprüft)"}));
    // In the closing row the tax column holds the difference, and the net column stays at zero.
    QCOMPARE(rowTexts(page.sumsTable, 3),
             (QStringList{"Vorläufige Zahllast / Überschuss", "0,00 €", "9,50 €", "Zahllast (vorläufig)"}));
    QCOMPARE(page.sumsTable->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    QCOMPARE(page.detailTable->rowCount(), 3);
    // detailRows must have one entry for each table row.
    QCOMPARE(page.detailRows.size(), 3);
    QCOMPARE(rowTexts(page.detailTable, 0),
             (QStringList{"Eingangsbeleg", today, "E-1", "Holz Brandt", "50,00 €", "9,50 €",
                          "Vorsteuer (ungeprüft) / 19,00 %"}));
    // R-9 was written first, R-10 second and E-1 last, but the table shows E-1, R-10, R-9. The
    // order of the rows is thus not the order of entry.
    QCOMPARE(page.detailTable->item(1, 2)->text(), QStringLiteral("R-10"));
    QCOMPARE(page.detailTable->item(2, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(page.summaryLabel->text(),
             QStringLiteral("Ausgangsrechnungen: 2  |  Umsatzsteuer: 19,00 €  |  Eingangsbelege: 1  |  "
                            "Vorsteuer: 9,50 €  |  Differenz: 9,50 €"));
    // One line break means two notes; the cash basis adds a third below.
    QCOMPARE(page.notesLabel->text().count(QLatin1Char('\n')), 1);
    QVERIFY(page.exportAllowed);

    // Cash basis: nothing is paid yet.
    page.basisBox->setCurrentIndex(1);
    // Both unpaid invoices drop out, which leaves the input tax row and the difference. The
    // incoming document stays although no payment was written for it.
    QCOMPARE(page.sumsTable->rowCount(), 2);
    QCOMPARE(page.detailTable->rowCount(), 1);
    QCOMPARE(page.notesLabel->text().count(QLatin1Char('\n')), 2);
}

// Blocks the export in two ways: first through a document of unknown kind, then through a lost
// connection.
void TestTaxOverview::dataErrorsBlockTheExports()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    invoice(m_db, QStringLiteral("G-1"), QStringLiteral("Gutschrift"), today, today, {{10000}});
    TlTaxOverviewWidget page(m_db);
    QVERIFY(!page.exportAllowed);
    QVERIFY(page.summaryLabel->text().endsWith(QStringLiteral("\nBitte die Berechnungshinweise prüfen.")));
    // A data error is appended after the regular notes and names the document, so the user can
    // find it.
    QVERIFY(page.notesLabel->text().endsWith(QStringLiteral("Datenfehler: G-1: Unbekannte Belegart.")));

    // A connection that is gone: only the summary changes, the exports stay blocked.
    page.connection = QSqlDatabase();
    page.refreshTaxEvaluation();
    QCOMPARE(page.summaryLabel->text(), QStringLiteral("Datenbankverbindung nicht verfügbar."));
    // The rows of the former evaluation must not stay visible next to the message.
    QCOMPARE(page.sumsTable->rowCount(), 0);
    QVERIFY(!page.exportAllowed);
}

void TestTaxOverview::exportMenu()
{
    TlTaxOverviewWidget page(m_db);
    QPushButton *button = TlTest::buttonByText(&page, QStringLiteral("Export"));
    // Checks both pointers before the loop uses them, so a missing button or menu fails the test
    // instead of crashing it.
    QVERIFY(button && button->menu());
    QStringList entries;
    // Separators have no text of their own and are written as "-", so their position is compared
    // along with the entries.
    for (QAction *action : button->menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(entries, (QStringList{"PDF speichern …", "CSV speichern …", "-", "Gespeicherte PDF anzeigen …",
                                   "Gespeicherte CSV anzeigen …", "Ausgabeordner öffnen"}));
    // Triggers the action without opening the menu, which would wait for input. The prompt shows
    // that the first entry really leads to the PDF export.
    button->menu()->actions().first()->trigger();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export")));
}

void TestTaxOverview::mainWindowRow()
{
    // The window opens the same database file by its name, so this connection can write rows that
    // the window then reads.
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("window.sqlite"));
    MainWindow window(boot.databaseName());
    auto *page = window.findChild<TlTaxOverviewWidget *>(QStringLiteral("tl_tax_overview"));
    QVERIFY(page);
    // The page must lie somewhere inside the stack entry of its navigation row; it need not be
    // that entry itself.
    QVERIFY(window.pages->widget(TlRow::Tax)->isAncestorOf(page));
    // The incoming table exists before the incoming page does.
    QVERIFY(tableExists(window.database, QStringLiteral("tl_incoming_invoices")));
    // Both tables stand beside a details panel and, unlike the other pages, keep every column:
    // kind, date, net and basis tell counter-bookings apart at a glance.
    QVERIFY(qobject_cast<QSplitter *>(page->sumsTable->parentWidget()));
    // The direct parent has to be a splitter, so wrapping the table in another widget would fail
    // here.
    QVERIFY(qobject_cast<QSplitter *>(page->detailTable->parentWidget()));
    for (int column = 0; column < 4; ++column)
        QVERIFY(!page->sumsTable->isColumnHidden(column));
    QCOMPARE(page->detailTable->columnCount(), 7);
    for (int column = 0; column < 7; ++column)
        QVERIFY(!page->detailTable->isColumnHidden(column));
    // Start-up leaves the evaluation to the first visit, so a large database opens quickly.
    QCOMPARE(page->sumsTable->rowCount(), 0);

    // Written after the window was built, because the window's start-up provides the incoming
    // table.
    incoming(boot, QStringLiteral("E-1"), QDate::currentDate().toString(Qt::ISODate), 10000, 1900);
    // Selecting the row is the first visit and must load the evaluation by itself; no refresh is
    // called here. One input tax row and the difference make two.
    window.navigation->setCurrentRow(TlRow::Tax);
    QVERIFY(page->exportAllowed);
    QCOMPARE(page->sumsTable->rowCount(), 2);
    QCOMPARE(page->detailTable->item(0, 2)->text(), QStringLiteral("E-1"));
}

TL_TEST_MAIN(TestTaxOverview)
#include "tst_tax_overview.moc"
