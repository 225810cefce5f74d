/*
 * Runs article search, the picker dialog and the saving of a line as an own item against a real
 * SQLite database. One supplier is inserted up front and shared by the catalogue rows, while both
 * article tables are emptied before each test. A test fills them through the insert helpers, then
 * either calls findArticles directly or opens the picker with pickArticle. For the picker it first
 * installs a dialog handler, which gets the dialog, works its widgets and returns the result code.
 * Prompts are recorded, so a test can check afterwards which warnings or dialogs appeared.
 */
#include "core/prompt.h"
#include "masterdata/ui/item_picker_dialog.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Compares the whole visible text, arrows included, and takes the first match. qFatal ends the
// program, so callers may use the result without a null check; the return after it is never
// reached.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    qFatal("missing button %s", qPrintable(text));
    return nullptr;
}

// T has to be the widget's class or a base of it, because findChild filters by type as well as by
// object name. A missing widget ends the run, so the returned pointer is never null.
template <typename T> T *field(QWidget *root, const char *name)
{
    T *widget = root->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("missing widget %s", name);
    return widget;
}

// Returns the cell texts from top to bottom, and an empty list for a table without rows. Each cell
// read must hold an item, since item() gives null for a cell that was never set.
QStringList column(QDialog *dialog, int col)
{
    auto *table = field<QTableWidget>(dialog, "tl_picker_table");
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}

QString status(QDialog *dialog)
{
    return field<QLabel>(dialog, "tl_picker_status")->text();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestItemPicker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each test function, and again before each data row of one.
    void init();

    void pagingOverOwnItems_data();
    void pagingOverOwnItems();
    void catalogueHits();
    void sourcesAndInactiveItems_data();
    void sourcesAndInactiveItems();
    void shortTextFindsNothing_data();
    void shortTextFindsNothing();
    void dialogPagingAndSourceChange();
    void dialogResult();
    void returnInSearchFieldOnlySearches();
    void fullTextKeepsLineBreaks();
    void catalogueFailureClearsAllHits();

    void ownItemNumberFormat();
    void saveLineAsOwnItem();
    void saveLineRefusals_data();
    void saveLineRefusals();

private:
    void addItem(const QString &sku, const QString &description, int active = 1);
    void addCatalogue(const QString &sku, const QString &description, const QString &extra = QString(),
                      const QString &matchcode = QString());
    QSqlDatabase db;
    // Key of the partner inserted in initTestCase; addCatalogue writes it into each catalogue row.
    int supplierId = 0;
};

// Runs once, before the tests. If a check in here fails, Qt Test skips the test functions, so none
// of them works with a closed database or a supplierId of 0.
void TestItemPicker::initTestCase()
{
    db = TlTest::openBootstrappedDatabase(QStringLiteral("picker.sqlite"));
    QVERIFY(db.isOpen());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("INSERT INTO business_partners (name,is_customer,is_supplier) "
                                      "VALUES ('Elektro Nord GmbH',0,1)")));
    supplierId = query.lastInsertId().toInt();
}

// Clears what the previous test or data row left behind. The partner row stays, which keeps
// supplierId valid. Later checks on exact row counts and on the number of prompts rely on this
// clean start.
void TestItemPicker::init()
{
    TlTest::resetPrompts();
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM items")));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM datanorm_catalog")));
}

// Price and tax rate are fixed at 2599 cents and 700 basis points (7 %), values the paging test
// expects back in a hit. A failed insert stops the program, because QVERIFY would only leave this
// helper and let the test carry on with missing data.
void TestItemPicker::addItem(const QString &sku, const QString &description, int active)
{
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT INTO items (sku,description,unit,net_price_cents,tax_basis_points,active) "
                       "VALUES (?,?,'Stk',2599,700,?)"));
    query.addBindValue(sku);
    query.addBindValue(description);
    query.addBindValue(active);
    if (!query.exec())
        qFatal("item insert failed: %s", qPrintable(query.lastError().text()));
}

void TestItemPicker::addCatalogue(const QString &sku, const QString &description, const QString &extra,
                                  const QString &matchcode)
{
    QSqlQuery query(db);
    // A default QString() is null and is bound as SQL NULL; COALESCE turns it into an empty text,
    // so rows without extra text or matchcode store '' there. The price of 12345 cents is
    // deliberately not zero, so a hit that carried it over would be noticed.
    query.prepare(QStringLiteral("INSERT INTO datanorm_catalog (supplier_id,supplier_sku,description,"
                                 "description_extra,matchcode,unit,price_cents) VALUES "
                                 "(?,?,?,COALESCE(?,''),COALESCE(?,''),'m',12345)"));
    query.addBindValue(supplierId);
    query.addBindValue(sku);
    query.addBindValue(description);
    query.addBindValue(extra);
    query.addBindValue(matchcode);
    if (!query.exec())
        qFatal("catalogue insert failed: %s", qPrintable(query.lastError().text()));
}

// 100 and 101 lie on both sides of the page limit: with 100 hits nothing may be announced as
// following, with 101 exactly one is left over.
void TestItemPicker::pagingOverOwnItems_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("more");
    QTest::newRow("exactly one page") << 100 << false;
    QTest::newRow("one more than a page") << 101 << true;
}

void TestItemPicker::pagingOverOwnItems()
{
    QFETCH(int, count);
    QFETCH(bool, more);
    // The number is padded to three digits so that text order equals numeric order. Without the
    // zeros K-10 would sort before K-2, and K-100 would not be the last entry of the first page.
    for (int i = 1; i <= count; ++i)
        addItem(QStringLiteral("K-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Kabel %1").arg(i));
    ArticleSearchResult result;
    QVERIFY(findArticles(db, QStringLiteral("kabel"), ArticleSource::All, 0, &result));
    QCOMPARE(result.hits.size(), 100);
    QCOMPARE(result.moreHits, more);
    QCOMPARE(result.hits.first().sku, QStringLiteral("K-001"));
    QCOMPARE(result.hits.last().sku, QStringLiteral("K-100"));
    QCOMPARE(result.status,
             QStringLiteral("Seite 1: 100 Artikel angezeigt%1. Suche erfolgt über den gesamten Bestand. ")
                 .arg(more ? QStringLiteral("; weitere Treffer vorhanden") : QString()));

    // Page numbers count from 0 in the call and from 1 in the status text. With 100 items this
    // second page is empty, yet the search still has to return true; with 101 it holds one hit.
    QVERIFY(findArticles(db, QStringLiteral("kabel"), ArticleSource::All, 1, &result));
    QCOMPARE(result.hits.size(), count - 100);
    QVERIFY(!result.moreHits);
    // The guard also keeps first() away from the empty list of the 100-item row.
    if (more) {
        const ArticlePick &hit = result.hits.first();
        QCOMPARE(hit.sku, QStringLiteral("K-101"));
        QCOMPARE(hit.sourceTag, QStringLiteral("artikelstamm"));
        QCOMPARE(hit.sourceLabel, QStringLiteral("Eigener Stamm"));
        QCOMPARE(hit.netCents, qint64(2599));
        QCOMPARE(hit.taxBp, 700);
        QCOMPARE(hit.unit, QStringLiteral("Stk"));
    }

    // The picker keeps the page keys: its next page starts after the last number shown.
    DnPageKeys ownKeys;
    // Both calls must get the same ownKeys object, since the first leaves in it the position from
    // which the second continues. The second then has to report keyed access and deliver the same
    // rows as before: 101 - 100 = 1 hit, K-101, neither repeating K-100 nor skipping one.
    QVERIFY(
        findArticles(db, QStringLiteral("kabel"), ArticleSource::OwnItems, 0, &result, nullptr, &ownKeys));
    QVERIFY(
        findArticles(db, QStringLiteral("kabel"), ArticleSource::OwnItems, 1, &result, nullptr, &ownKeys));
    QCOMPARE(ownKeys.lastAccess(), DnPageKeys::Access::Keyed);
    QCOMPARE(result.hits.size(), count - 100);
    if (more)
        QCOMPARE(result.hits.first().sku, QStringLiteral("K-101"));
}

void TestItemPicker::catalogueHits()
{
    // The blanks around the extra text must vanish when it is put on a second line below the
    // description. In the next entry the extra text "221" already occurs in the description and so
    // must not be appended.
    addCatalogue(QStringLiteral("NYM-3x1.5"), QStringLiteral("Mantelleitung NYM-J"),
                 QStringLiteral(" 3x1,5 grau "), QStringLiteral("MANTEL"));
    addCatalogue(QStringLiteral("WAGO-221"), QStringLiteral("Verbindungsklemme 221 transparent"),
                 QStringLiteral("221"), QStringLiteral("KLEMME"));

    ArticleSearchResult result;
    QVERIFY(findArticles(db, QStringLiteral("MANTEL"), ArticleSource::All, 0, &result));
    QCOMPARE(result.hits.size(), 1);
    const ArticlePick hit = result.hits.first();
    QCOMPARE(hit.sku, QStringLiteral("NYM-3x1.5"));
    QCOMPARE(hit.description, QStringLiteral("Mantelleitung NYM-J\n3x1,5 grau"));
    QCOMPARE(hit.unit, QStringLiteral("m"));
    QCOMPARE(hit.sourceTag, QStringLiteral("datanorm_ungeprueft"));
    QCOMPARE(hit.sourceLabel, QStringLiteral("Elektro Nord GmbH"));
    // The stored 12345 cents must not reach the hit: a catalogue article arrives with net price 0
    // and a tax rate of 1900 basis points (19 %).
    QCOMPARE(hit.netCents, qint64(0));
    QCOMPARE(hit.taxBp, 1900);

    // Found by its extra text; the extra text already stands in the description.
    QVERIFY(findArticles(db, QStringLiteral("transparent"), ArticleSource::Catalogue, 0, &result));
    QCOMPARE(result.hits.size(), 1);
    QCOMPARE(result.hits.first().description, QStringLiteral("Verbindungsklemme 221 transparent"));
    // "grau" occurs only in the extra text, so this hit shows that the column is searched too.
    QVERIFY(findArticles(db, QStringLiteral("grau"), ArticleSource::Catalogue, 0, &result));
    QCOMPARE(result.hits.size(), 1);

    // The table joins the lines and never shows a catalogue price.
    QStringList shownRow;
    // Only one article matches "nym", so each column yields one text and the six appended texts
    // read like the row from left to right. With two matches the list would run column by column
    // instead.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        for (int col = 0; col < 6; ++col)
            shownRow << column(dialog, col);
        return int(QDialog::Rejected);
    });
    ArticlePick pick;
    QVERIFY(!pickArticle(nullptr, db, pick, QStringLiteral("nym")));
    QCOMPARE(shownRow,
             (QStringList{QStringLiteral("DATANORM"), QStringLiteral("Elektro Nord GmbH"),
                          QStringLiteral("NYM-3x1.5"), QStringLiteral("Mantelleitung NYM-J 3x1,5 grau"),
                          QStringLiteral("m"), QStringLiteral("VK manuell")}));
}

// The source travels as an int and is cast back in the test. The expected order counts as well:
// own items by number first, then the catalogue. RO-3 is missing from the expected lists because
// it is inactive.
void TestItemPicker::sourcesAndInactiveItems_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QStringList>("skus");
    QTest::newRow("all sources") << int(ArticleSource::All)
                                 << QStringList{QStringLiteral("RO-1"), QStringLiteral("RO-2"),
                                                QStringLiteral("DN-RO")};
    QTest::newRow("own items") << int(ArticleSource::OwnItems)
                               << QStringList{QStringLiteral("RO-1"), QStringLiteral("RO-2")};
    QTest::newRow("catalogue") << int(ArticleSource::Catalogue) << QStringList{QStringLiteral("DN-RO")};
}

void TestItemPicker::sourcesAndInactiveItems()
{
    QFETCH(int, source);
    QFETCH(QStringList, skus);
    // RO-2 is inserted before RO-1, so a result in insertion order would fail the comparison.
    addItem(QStringLiteral("RO-2"), QStringLiteral("Rohrschelle 22"));
    addItem(QStringLiteral("RO-1"), QStringLiteral("Rohrschelle 15"));
    addItem(QStringLiteral("RO-3"), QStringLiteral("Rohrschelle alt"), 0);
    addCatalogue(QStringLiteral("DN-RO"), QStringLiteral("Rohrschelle verzinkt"));
    ArticleSearchResult result;
    // Blanks around the text and the small first letter must not matter: the stored descriptions
    // begin with "Rohrschelle".
    QVERIFY(findArticles(db, QStringLiteral("  rohrschelle "), ArticleSource(source), 0, &result));
    QStringList found;
    for (const ArticlePick &hit : result.hits)
        found << hit.sku;
    QCOMPARE(found, skus);
}

void TestItemPicker::shortTextFindsNothing_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("all sources") << int(ArticleSource::All);
    QTest::newRow("own items") << int(ArticleSource::OwnItems);
    QTest::newRow("catalogue") << int(ArticleSource::Catalogue);
}

void TestItemPicker::shortTextFindsNothing()
{
    QFETCH(int, source);
    addItem(QStringLiteral("X"), QStringLiteral("X"));
    addCatalogue(QStringLiteral("X"), QStringLiteral("X"));
    ArticleSearchResult result;
    // The text has five characters but only one after trimming, and the trimmed length decides.
    // Both tables hold an "X" that a real search could find. Too short a text is no error: the
    // call returns true and explains itself in the status.
    QVERIFY(findArticles(db, QStringLiteral("  x  "), ArticleSource(source), 0, &result));
    QVERIFY(result.hits.isEmpty());
    QCOMPARE(result.status, QStringLiteral("Bitte mindestens zwei Zeichen eingeben."));
}

void TestItemPicker::dialogPagingAndSourceChange()
{
    for (int i = 1; i <= 101; ++i)
        addItem(QStringLiteral("S-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Schraube %1").arg(i));
    addCatalogue(QStringLiteral("DN-S"), QStringLiteral("Schraube Katalog"));
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        QPushButton *back = buttonWithText(dialog, QStringLiteral("◀ Zurück"));
        QPushButton *next = buttonWithText(dialog, QStringLiteral("Weiter ▶"));
        auto *pageLabel = field<QLabel>(dialog, "tl_picker_page");
        // Both sources share one page: 100 own items and the catalogue article.
        [&] {
            // The check macros leave with a plain return, which does not fit a handler that
            // returns int. This inner lambda returns void, so a failed check ends only the lambda
            // and the handler still rejects the dialog.
            QCOMPARE(column(dialog, 2).size(), 101);
            QCOMPARE(column(dialog, 2).last(), QStringLiteral("DN-S"));
            QVERIFY(next->isEnabled());
            QVERIFY(!back->isEnabled());
            // click() runs the connected slots before it returns, so label and table can be read
            // right after it.
            next->click();
            QCOMPARE(pageLabel->text(), QStringLiteral("Seite 2"));
            // The catalogue had its single hit on page 1, so the second page shows just the 101st
            // own item.
            QCOMPARE(column(dialog, 2), QStringList{QStringLiteral("S-101")});
            QVERIFY(back->isEnabled());
            QVERIFY(!next->isEnabled());
            QCOMPARE(
                status(dialog),
                QStringLiteral("Seite 2: 1 Artikel angezeigt. Suche erfolgt über den gesamten Bestand. "));
            // A change of the source searches again from the first page.
            field<QComboBox>(dialog, "tl_picker_source")->setCurrentIndex(int(ArticleSource::Catalogue));
            // The index set above is the enum value, so the entries of the combo box have to stand
            // in the order of ArticleSource.
            QCOMPARE(pageLabel->text(), QStringLiteral("Seite 1"));
            QCOMPARE(column(dialog, 2), QStringList{QStringLiteral("DN-S")});
            QVERIFY(!back->isEnabled());
        }();
        return int(QDialog::Rejected);
    });
    ArticlePick pick;
    // A marker value: after a rejected dialog the caller's pick must be unchanged.
    pick.sku = QStringLiteral("unverändert");
    QVERIFY(!pickArticle(nullptr, db, pick, QStringLiteral("schraube")));
    QCOMPARE(pick.sku, QStringLiteral("unverändert"));
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"),
                             QStringLiteral("Artikel übernehmen: eigener Stamm / DATANORM")));
}

void TestItemPicker::dialogResult()
{
    addItem(QStringLiteral("H-1"), QStringLiteral("Heizkörperventil"));
    addCatalogue(QStringLiteral("DN-H"), QStringLiteral("Heizkörperventil Thermostat"));

    // OK without a current row keeps the dialog open; after a search the second hit is taken.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // The dialog was opened without a search text, so there is no row to accept yet and this
        // click must not close it with Accepted.
        ok->click();
        if (dialog->result() == QDialog::Accepted)
            return int(QDialog::Accepted);
        field<QLineEdit>(dialog, "tl_picker_search")->setText(QStringLiteral("heizkörper"));
        buttonWithText(dialog, QStringLiteral("Suchen"))->click();
        // Rows count from 0 and own items come first: H-1 is row 0, DN-H is row 1.
        field<QTableWidget>(dialog, "tl_picker_table")->setCurrentCell(1, 0);
        ok->click();
        return dialog->result();
    });
    ArticlePick pick;
    // Old values that the accepted pick has to replace. The 999 must become 0, which shows that
    // the price is overwritten even though the catalogue hit brings none.
    pick.sku = QStringLiteral("alt");
    pick.netCents = 999;
    QVERIFY(pickArticle(nullptr, db, pick));
    QCOMPARE(pick.sku, QStringLiteral("DN-H"));
    QCOMPARE(pick.sourceTag, QStringLiteral("datanorm_ungeprueft"));
    QCOMPARE(pick.netCents, qint64(0));
    QCOMPARE(pick.taxBp, 1900);
}

void TestItemPicker::returnInSearchFieldOnlySearches()
{
    addItem(QStringLiteral("M-1"), QStringLiteral("Muffe 1/2 Zoll"));
    // -1 is neither Rejected (0) nor Accepted (1). If the handler does not run, or leaves early
    // because the window never appears, the comparison at the end fails.
    int result = -1;
    QStringList skus;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        // Shown for real, so that the button box has made OK the default button.
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            return int(QDialog::Rejected);
        auto *search = field<QLineEdit>(dialog, "tl_picker_search");
        search->setFocus();
        search->setText(QStringLiteral("muffe"));
        // In a dialog, Return in a line edit can also trigger the default button. Here it may only
        // start the search: M-1 must be listed and the dialog must not be accepted.
        QTest::keyClick(search, Qt::Key_Return);
        skus = column(dialog, 2);
        // Read before the handler returns, because its own return value is Rejected in any case
        // and would prove nothing.
        result = dialog->result();
        dialog->hide();
        return int(QDialog::Rejected);
    });
    ArticlePick pick;
    QVERIFY(!pickArticle(nullptr, db, pick));
    QCOMPARE(skus, QStringList{QStringLiteral("M-1")});
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(pick.sku.isEmpty());
}

void TestItemPicker::fullTextKeepsLineBreaks()
{
    // The two blanks inside "IP65  4000 K" are intended; the full text must keep them as well as
    // the line break before it.
    addCatalogue(QStringLiteral("DN-L"), QStringLiteral("Leuchte LED"), QStringLiteral("IP65  4000 K"));
    QString title;
    QString label;
    QString text;
    // The handler is entered twice, the second time from within the first: clicking the button
    // opens the text dialog, which comes here too and is told apart by its object name. Without
    // that branch the inner call would look for the button in the text dialog and stop the
    // program.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        if (dialog->objectName() == QLatin1String("tl_article_text")) {
            title = dialog->windowTitle();
            label = dialog->findChild<QLabel *>()->text();
            text = dialog->findChild<QPlainTextEdit *>()->toPlainText();
            return int(QDialog::Accepted);
        }
        // No row is chosen here, so a picker opened with a search text has to offer its hit to
        // this button by itself.
        buttonWithText(dialog, QStringLiteral("Vollständigen Artikeltext anzeigen"))->click();
        return int(QDialog::Rejected);
    });
    ArticlePick pick;
    pickArticle(nullptr, db, pick, QStringLiteral("leuchte"));
    QCOMPARE(title, QStringLiteral("Artikeltext: DN-L"));
    QCOMPARE(label, QStringLiteral("DN-L | Elektro Nord GmbH"));
    QCOMPARE(text, QStringLiteral("Leuchte LED\nIP65  4000 K"));
}

void TestItemPicker::catalogueFailureClearsAllHits()
{
    // A database of its own, because the table dropped below would be missing in the other tests.
    QSqlDatabase broken = TlTest::openBootstrappedDatabase(QStringLiteral("picker-broken.sqlite"));
    QVERIFY(broken.isOpen());
    QSqlQuery query(broken);
    QVERIFY(query.exec(QStringLiteral("INSERT INTO items (sku,description) VALUES ('RO-1','Rohr')")));
    QVERIFY(query.exec(QStringLiteral("DROP TABLE datanorm_catalog")));

    ArticleSearchResult result;
    // A search in own items alone works without the catalogue table and finds RO-1. The empty
    // picker further down therefore comes from the failed catalogue part, not from a missing
    // match.
    QVERIFY(findArticles(broken, QStringLiteral("rohr"), ArticleSource::OwnItems, 0, &result));
    QCOMPARE(result.hits.size(), 1);

    // Starts filled, so that an empty list at the end proves the handler ran and saw no rows.
    QStringList skus{QStringLiteral("not searched")};
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        skus = column(dialog, 2);
        return int(QDialog::Rejected);
    });
    ArticlePick pick;
    QVERIFY(!pickArticle(nullptr, broken, pick, QStringLiteral("rohr")));
    QVERIFY(skus.isEmpty());
    // The warning has to name the table concerned. If it is absent, the prompts that did appear
    // are printed with the failure.
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("DATANORM-Suche"),
                              QStringLiteral("datanorm_catalog")),
             qPrintable(TlTest::shownPrompts().join(QStringLiteral(" # "))));
    TlTest::closeDatabase(broken.connectionName());
}

void TestItemPicker::ownItemNumberFormat()
{
    // "EIG-", eight upper-case hex digits, a hyphen and three more, 16 characters in all. Two
    // numbers drawn directly one after the other must still differ.
    const QRegularExpression pattern(QStringLiteral("^EIG-[0-9A-F]{8}-[0-9A-F]{3}$"));
    const QString first = newOwnItemNumber();
    QVERIFY2(pattern.match(first).hasMatch(), qPrintable(first));
    QVERIFY(newOwnItemNumber() != first);
}

void TestItemPicker::saveLineAsOwnItem()
{
    ArticlePick pick;
    pick.description = QStringLiteral("  Kernbohrung DN 100\nBeton  ");
    pick.unit = QStringLiteral(" Stk ");
    pick.sourceTag = QStringLiteral("datanorm_ungeprueft");
    pick.netCents = 8950;
    pick.taxBp = 700;
    // The leading :: is needed: inside this class the plain name means the test slot. On success
    // the call changes pick itself, filling in the new number and setting the source tag to the
    // own item list.
    QVERIFY(::saveLineAsOwnItem(nullptr, db, pick));
    QVERIFY(pick.sku.startsWith(QStringLiteral("EIG-")));
    QCOMPARE(pick.sourceTag, QStringLiteral("artikelstamm"));
    QVERIFY(TlPrompt::shown().isEmpty());

    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT description,unit,net_price_cents,tax_basis_points,active,item_type FROM items "
                       "WHERE sku=?"));
    query.addBindValue(pick.sku);
    QVERIFY(query.exec() && query.next());
    // Only the outer blanks are removed; the line break inside the description survives.
    QCOMPARE(query.value(0).toString(), QStringLiteral("Kernbohrung DN 100\nBeton"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("Stk"));
    QCOMPARE(query.value(2).toLongLong(), 8950);
    QCOMPARE(query.value(3).toInt(), 700);
    QCOMPARE(query.value(4).toInt(), 1);
    QCOMPARE(query.value(5).toString(), QStringLiteral("article"));

    // The same number again is refused and nothing is overwritten.
    ArticlePick again = pick;
    // The copy keeps the number just stored and so collides with it. Tag and price differ from the
    // saved values, which would reveal both a changed pick and an overwritten row.
    again.sourceTag = QStringLiteral("frei");
    again.netCents = 1;
    QVERIFY(!::saveLineAsOwnItem(nullptr, db, again));
    QVERIFY(TlTest::wasShown(
        QStringLiteral("warning"), QStringLiteral("Artikelnummer vorhanden"),
        QStringLiteral("Artikelnummer %1 ist im eigenen Stamm bereits vorhanden.").arg(pick.sku)));
    QCOMPARE(again.sourceTag, QStringLiteral("frei"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items")).toInt(), 1);
    // Needs no WHERE, since the count above has shown that one row exists. A price of 1 here would
    // mean the second call had overwritten the first.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT net_price_cents FROM items")).toLongLong(), 8950);
}

void TestItemPicker::saveLineRefusals_data()
{
    // Values in a row follow the order of these columns and must have exactly their types, hence
    // qint64(100): a plain 100 would be an int and be refused at run time.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<qint64>("netCents");
    QTest::addColumn<int>("taxBp");
    QTest::addColumn<QString>("title");
    QTest::newRow("blank description") << QStringLiteral("  ") << QStringLiteral("Stk") << qint64(100) << 1900
                                       << QStringLiteral("Eigener Artikelstamm");
    QTest::newRow("blank unit") << QStringLiteral("Dübel") << QStringLiteral(" ") << qint64(100) << 1900
                                << QStringLiteral("Eigener Artikelstamm");
    QTest::newRow("negative price") << QStringLiteral("Gutschrift") << QStringLiteral("Stk") << qint64(-100)
                                    << 1900 << QStringLiteral("Artikelstamm");
    // 10001 basis points are 100.01 %, one step above 100 %. Faulty numbers are reported under a
    // different title than blank texts, so the title tells which check refused the line.
    QTest::newRow("rate out of range") << QStringLiteral("Dübel") << QStringLiteral("Stk") << qint64(100)
                                       << 10001 << QStringLiteral("Artikelstamm");
}

void TestItemPicker::saveLineRefusals()
{
    QFETCH(QString, description);
    QFETCH(QString, unit);
    QFETCH(qint64, netCents);
    QFETCH(int, taxBp);
    QFETCH(QString, title);
    ArticlePick pick;
    pick.description = description;
    pick.unit = unit;
    pick.netCents = netCents;
    pick.taxBp = taxBp;
    pick.sourceTag = QStringLiteral("frei");
    QVERIFY(!::saveLineAsOwnItem(nullptr, db, pick));
    // Exactly one warning per refusal; init has cleared the list before this data row.
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(TlPrompt::shown().first().kind, QStringLiteral("warning"));
    QCOMPARE(TlPrompt::shown().first().title, title);
    // A refused line gets no number, keeps its source tag and leaves no row in the table.
    QVERIFY(pick.sku.isEmpty());
    QCOMPARE(pick.sourceTag, QStringLiteral("frei"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items")).toInt(), 0);
}

TL_TEST_MAIN(TestItemPicker)
#include "tst_item_picker.moc"
