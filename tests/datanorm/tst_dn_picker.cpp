/*
 * Exercises DnArticlePicker, the dialog that lists the articles of a DATANORM catalogue page by
 * page and lets the user mark some of them. The helpers write small catalogues into a temporary
 * directory, and what the picker makes of them is read back through its table, buttons, status
 * line and selection(). Tests that build a picker themselves call loadDnArticlePage() before
 * looking at the table. acceptAndCancel goes through pickDnArticles() instead and reaches the
 * dialog from a prompt handler.
 */
#include "bench/dn_delivery.h"
#include "core/prompt.h"
#include "datanorm/ui/dn_article_picker.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

QString writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // Records go out as encoded bytes with CRLF ends; the code page number 2 is the one
    // acceptAndCancel later passes to pickDnArticles().
    for (const QString &line : lines)
        file.write(encodeDnText(line, 2) + "\r\n");
    return path;
}

QString article(const QString &sku, const QString &description, const QString &unit = QStringLiteral("Stk"),
                const QString &price = QStringLiteral("100"))
{
    // Counted from 1, number, description, unit and price land in fields 3, 5, 9 and 10. The
    // multi-argument arg() replaces the markers in one pass, so a percent sign in a value is not
    // expanded again.
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;%3;%4;RG01;PG1;").arg(sku, description, unit, price);
}

QStringList skusOnPage(const DnArticlePicker &picker)
{
    QStringList skus;
    // Column 0 carries the check box, column 1 the article number.
    for (int row = 0; row < picker.table->rowCount(); ++row)
        skus << picker.table->item(row, 1)->text();
    return skus;
}

} // namespace

class TestDnPicker : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before each test function and data row, so unreadableFile can count on
    // exactly one recorded prompt.
    void init() { TlTest::resetPrompts(); }
    void paging_data();
    void paging();
    void searchAndSkippedRecords();
    void invalidRecordsCannotBeMarked();
    void marksSurviveSearchAndPaging();
    void sameNumberTwice();
    void acceptAndCancel();
    void unreadableFile();

private:
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString numbered(int count);
    // One directory serves the whole run, which is why the catalogues use different file names.
    QTemporaryDir m_dir;
};

QString TestDnPicker::numbered(int count)
{
    QStringList lines{QStringLiteral("V 010125 Katalog 04EUR")};
    // Numbers are padded to three digits while descriptions are not: i = 6 gives P006 with
    // "Artikel 6". The search in marksSurviveSearchAndPaging depends on that difference.
    for (int i = 1; i <= count; ++i)
        lines << article(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                         QStringLiteral("Artikel %1").arg(i));
    return writeLines(path(QStringLiteral("N%1.001").arg(count)), lines);
}

void TestDnPicker::paging_data()
{
    QTest::addColumn<int>("articles");
    QTest::addColumn<bool>("nextEnabled");
    QTest::addColumn<int>("rowsOnSecondPage");
    // A page holds 120 rows, so these two counts sit on either side of the boundary: 120 must not
    // offer an empty second page, 121 must offer one with a single row.
    QTest::newRow("120: one page") << 120 << false << 0;
    QTest::newRow("121: a second page of one") << 121 << true << 1;
}

void TestDnPicker::paging()
{
    QFETCH(int, articles);
    QFETCH(bool, nextEnabled);
    QFETCH(int, rowsOnSecondPage);
    DnArticlePicker picker(nullptr, numbered(articles), {}, {});
    QCOMPARE(picker.windowTitle(), QStringLiteral("DATANORM – einzelne Artikel auswählen"));
    picker.loadDnArticlePage();
    QCOMPARE(picker.table->rowCount(), 120);
    QCOMPARE(picker.statusLabel->text(),
             QStringLiteral("Treffer: %1 | Seite: 1 | Markiert: 0").arg(articles));
    QVERIFY(!picker.previousButton->isEnabled());
    QCOMPARE(picker.nextButton->isEnabled(), nextEnabled);
    QVERIFY(!picker.acceptButton->isEnabled());
    if (!nextEnabled)
        return;
    picker.nextButton->click();
    QCOMPARE(picker.table->rowCount(), rowsOnSecondPage);
    QCOMPARE(skusOnPage(picker), QStringList{QStringLiteral("P121")});
    QCOMPARE(picker.statusLabel->text(), QStringLiteral("Treffer: 121 | Seite: 2 | Markiert: 0"));
    QVERIFY(picker.previousButton->isEnabled());
    QVERIFY(!picker.nextButton->isEnabled());
    picker.previousButton->click();
    // offset() counts articles from 0, so going back from page 2 has to end at 0 again.
    QCOMPARE(picker.offset(), 0);
    QCOMPARE(picker.table->item(0, 1)->text(), QStringLiteral("P001"));
}

void TestDnPicker::searchAndSkippedRecords()
{
    // K3 (flag L), K4 (flag X) and the B record must not become rows, although their texts would
    // match the later search. The last article has an unreadable price and is listed all the same.
    const QString file =
        writeLines(path(QStringLiteral("S.001")),
                   {QStringLiteral("V 010125 Katalog 04EUR"), article("K1", "Kabel ABC"),
                    article("K2", "Rohr", "abcm"), QStringLiteral("A;L;K3;00;Kabel abc alt;;;;Stk;100"),
                    QStringLiteral("A;X;K4;00;Kabel abc neu;;;;Stk;100"), QStringLiteral("B;N;K1;KABELABC"),
                    article("abc-9", "Muffe", "Stk", "999abc")});
    DnArticlePicker picker(nullptr, file, {}, {QStringLiteral("ALT")});
    picker.loadDnArticlePage();
    QCOMPARE(skusOnPage(picker), (QStringList{"K1", "K2", "abc-9"}));

    // The blanks around the term are dropped and case is ignored: K1 matches by "Kabel ABC", abc-9
    // by its number, while K2 has the term in its unit and stays out.
    picker.searchEdit->setText(QStringLiteral("  abc "));
    picker.searchFromStart();
    // Description and article number are searched, unit and price are not.
    QCOMPARE(skusOnPage(picker), (QStringList{"K1", "abc-9"}));

    picker.searchEdit->setText(QStringLiteral("999"));
    // Pressing Enter in the search field has to start the search without a direct call to
    // searchFromStart().
    Q_EMIT picker.searchEdit->returnPressed();
    QCOMPARE(picker.table->rowCount(), 0);
    // The one mark is ALT, handed in at construction and absent from the file. It still counts, so
    // accepting stays possible with no hits on screen.
    QCOMPARE(picker.statusLabel->text(), QStringLiteral("Treffer: 0 | Seite: 1 | Markiert: 1"));
    QVERIFY(!picker.previousButton->isEnabled());
    QVERIFY(!picker.nextButton->isEnabled());
    QVERIFY(picker.acceptButton->isEnabled());
}

void TestDnPicker::invalidRecordsCannotBeMarked()
{
    const QString file =
        writeLines(path(QStringLiteral("I.001")),
                   {QStringLiteral("V 010125 Katalog 04EUR"), article("1", "Ohne Einheit", ""),
                    article("2", "Kein Preis", "Stk", "zehn"), article("3", "Gut")});
    // Article 2 arrives already marked although its price "zehn" cannot be read; article 1 fails
    // for its empty unit.
    DnArticlePicker picker(nullptr, file, {}, {QStringLiteral("2")});
    picker.loadDnArticlePage();
    QCOMPARE(picker.statusLabel->text(), QStringLiteral("Treffer: 3 | Seite: 1 | Markiert: 1"));
    for (int row : {0, 1}) {
        QTableWidgetItem *cell = picker.table->item(row, 0);
        QVERIFY(!(cell->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(cell->toolTip(), QStringLiteral("Pflichtfeld oder Preisformat ungültig"));
    }
    // A number chosen earlier shows its mark even on an invalid row.
    QCOMPARE(picker.table->item(1, 0)->checkState(), Qt::Checked);
    QVERIFY(picker.table->item(2, 0)->flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(picker.table->item(2, 1)->flags() & Qt::ItemIsEditable));
    // Marking the page skips invalid rows, so 3 is added and 1 is not.
    picker.markPage(true);
    QCOMPARE(picker.selection(), (QSet<QString>{"2", "3"}));
    // Unmarking skips them as well: 2 keeps the mark it came with, and 3 loses its own.
    picker.markPage(false);
    QCOMPARE(picker.selection(), QSet<QString>{"2"});
}

void TestDnPicker::marksSurviveSearchAndPaging()
{
    DnArticlePicker picker(nullptr, numbered(300), {}, {QStringLiteral("WEG")});
    picker.loadDnArticlePage();
    picker.table->item(0, 0)->setCheckState(Qt::Checked);
    picker.table->item(5, 0)->setCheckState(Qt::Checked);
    // Two ticks, P001 and P006, plus WEG from the constructor make 3.
    QCOMPARE(picker.statusLabel->text(), QStringLiteral("Treffer: 300 | Seite: 1 | Markiert: 3"));
    picker.nextPage();
    picker.nextPage();
    QCOMPARE(picker.statusLabel->text(), QStringLiteral("Treffer: 300 | Seite: 3 | Markiert: 3"));
    picker.markPage(true);
    // Page 3 starts after 240 articles and holds P241 to P300, hence 60 new marks on top of the 3.
    QCOMPARE(picker.selection().size(), 3 + 60);
    // Matches "Artikel 6" and "Artikel 60" to "Artikel 69", 11 hits with P006 first.
    picker.searchEdit->setText(QStringLiteral("Artikel 6"));
    picker.searchFromStart();
    QCOMPARE(picker.offset(), 0);
    QCOMPARE(picker.table->item(0, 1)->text(), QStringLiteral("P006"));
    QCOMPARE(picker.table->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(picker.statusLabel->text(), QStringLiteral("Treffer: 11 | Seite: 1 | Markiert: 63"));

    // Clearing also drops marks outside the current hits, such as WEG and page 3, and unticks
    // visible cells without a reload.
    picker.clearSelection();
    QVERIFY(picker.selection().isEmpty());
    QCOMPARE(picker.table->item(0, 0)->checkState(), Qt::Unchecked);
    QVERIFY(!picker.acceptButton->isEnabled());
}

void TestDnPicker::sameNumberTwice()
{
    const QString file =
        writeLines(path(QStringLiteral("D.001")),
                   {QStringLiteral("V 010125 Katalog 04EUR"), article("7", "Erste"), article("7", "Zweite")});
    DnArticlePicker picker(nullptr, file, {}, {});
    picker.loadDnArticlePage();
    picker.table->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(picker.selection(), QSet<QString>{"7"});
    // Marks are kept by article number, so both rows share one entry, yet the twin row shows it
    // only after the page is loaded again.
    QCOMPARE(picker.table->item(1, 0)->checkState(), Qt::Unchecked);
    picker.loadDnArticlePage();
    QCOMPARE(picker.table->item(1, 0)->checkState(), Qt::Checked);
}

void TestDnPicker::acceptAndCancel()
{
    const QString file = numbered(3);
    QSet<QString> selection{QStringLiteral("P002")};
    // The handler takes the place of a user at the dialog and its return value is the dialog's
    // result. It ticks row 0 without loading, so pickDnArticles() must have filled the page by
    // then.
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        auto *picker = dynamic_cast<DnArticlePicker *>(dialog);
        picker->table->item(0, 0)->setCheckState(Qt::Checked);
        return int(QDialog::Rejected);
    });
    // The numbers 3, 5, 9 and 10 are the field positions that article() writes. A rejected dialog
    // must leave the caller's set alone even though P001 was ticked.
    QVERIFY(!pickDnArticles(nullptr, file, 2, 3, 5, 9, 10, 0, selection));
    QCOMPARE(selection, QSet<QString>{"P002"});

    TlPrompt::setDialogHandler([](QDialog *dialog) {
        auto *picker = dynamic_cast<DnArticlePicker *>(dialog);
        picker->table->item(0, 0)->setCheckState(Qt::Checked);
        picker->acceptButton->click();
        return picker->result();
    });
    QVERIFY(pickDnArticles(nullptr, file, 2, 3, 5, 9, 10, 0, selection));
    // Accepting keeps the earlier P002 and adds P001.
    QCOMPARE(selection, (QSet<QString>{"P001", "P002"}));
    TlPrompt::setDialogHandler({});
}

void TestDnPicker::unreadableFile()
{
    DnArticlePicker picker(nullptr, path(QStringLiteral("fehlt.001")), {}, {});
    picker.loadDnArticlePage();
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(TlPrompt::shown().first().kind, QStringLiteral("critical"));
    QCOMPARE(TlPrompt::shown().first().title, QStringLiteral("DATANORM"));
    QCOMPARE(picker.table->rowCount(), 0);
}

TL_TEST_MAIN(TestDnPicker)
#include "tst_dn_picker.moc"
