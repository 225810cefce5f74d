/*
 * Checks that decimal fields read and show German numbers while the system locale is plain C. The
 * main function sets the environment before Qt starts and then makes German the default locale, so
 * the two locales differ for the whole run. The data rows type text into an item price, a turnover
 * prompt and a partner's Skonto, and compare the integer each yields. The last test goes through
 * the complete draft editor, with a dialog handler that acts in place of the user.
 */
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "masterdata/turnover_entry.h"
#include "masterdata/ui/item_editor.h"
#include "masterdata/ui/partner_editor.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QTableWidget>

// Decimal fields on a machine whose regional format is not German: the program reads and shows
// German numbers all the same. This process runs with LANG=C (see main below).
class TestGermanNumbers : public QObject
{
    Q_OBJECT
private slots:
    void systemLocaleIsNotGerman();
    void fieldsReadGermanNumbers_data();
    void fieldsReadGermanNumbers();
    void draftEditorFields();
};

namespace {

// Types the text over the field's number, as a user would, and lets the field read it.
double typeInto(QDoubleSpinBox *spin, const QString &text)
{
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    // Makes the spin box parse the typed text now, so that value() does not depend on a later
    // focus change.
    spin->interpretText();
    return spin->value();
}

} // namespace

void TestGermanNumbers::systemLocaleIsNotGerman()
{
    // Both halves matter: the system locale must still use a point while Qt's default locale uses
    // a comma. On a machine set to German the field tests could pass even if the program relied on
    // the system format.
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral("."));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

void TestGermanNumbers::fieldsReadGermanNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("item price") << "item"
                                << "12,35" << qint64(1235);
    // The point groups thousands and the comma starts the decimals: 1.234,50 is 1234.50 euros,
    // stored as 123450 cents.
    QTest::newRow("item price with thousands") << "item"
                                               << "1.234,50" << qint64(123450);
    QTest::newRow("yearly turnover") << "turnover"
                                     << "800000,00" << qint64(80000000);
    // A percentage is stored in basis points, hundredths of a percent, so 2,35 becomes 235.
    QTest::newRow("partner Skonto") << "skonto"
                                    << "2,35" << qint64(235);
}

void TestGermanNumbers::fieldsReadGermanNumbers()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(qint64, stored);
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("numbers.sqlite"));
    // No row expects -1, so a branch that stored nothing would fail the comparison.
    qint64 result = -1;
    if (field == QLatin1String("item")) {
        TlItemEditorDialog dialog(db, 0, ItemRecord{});
        typeInto(dialog.findChild<QDoubleSpinBox *>(QStringLiteral("tl_item_sales")), typed);
        result = dialog.input().netCents;
        // Parsing alone is not enough: the text the field shows afterwards must carry the comma as
        // well.
        QVERIFY(dialog.findChild<QDoubleSpinBox *>(QStringLiteral("tl_item_sales"))
                    ->text()
                    .contains(QLatin1Char(',')));
    } else if (field == QLatin1String("turnover")) {
        // The input dialog the turnover entry opens, with its range and decimals.
        QInputDialog dialog;
        dialog.setInputMode(QInputDialog::DoubleInput);
        dialog.setDoubleRange(-1.0, 999999999999.99);
        dialog.setDoubleDecimals(2);
        dialog.show();
        result = eurosToCents(typeInto(dialog.findChild<QDoubleSpinBox *>(), typed));
    } else {
        TlBusinessPartnerDialog dialog(db, 0, true, BusinessPartnerData{});
        typeInto(dialog.skontoSpin, typed);
        result = dialog.data().skontoBp;
    }
    QCOMPARE(result, stored);
}

void TestGermanNumbers::draftEditorFields()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("draft_numbers"));
    InvoiceFixture::mustExec(
        db, QStringLiteral("INSERT INTO business_partners(name,customer_number) VALUES('K','K-1')"));
    InvoiceManagerWidget page(db);
    QList<DraftLine> lines;
    QString vat;
    // The handler runs while editInvoiceDraft has its dialog open. It reads the lines and the VAT
    // text there and keeps copies in the locals, because the table's cell widgets cannot be relied
    // on once the dialog is gone.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(QLatin1String(DraftEditorNames::Lines));
        auto cell = [table](int column) {
            return qobject_cast<QDoubleSpinBox *>(table->cellWidget(0, column));
        };
        typeInto(cell(DraftColumn::Quantity), QStringLiteral("2,5"));
        typeInto(cell(DraftColumn::Price), QStringLiteral("12,35"));
        typeInto(cell(DraftColumn::Discount), QStringLiteral("2,35"));
        lines = collectDraftLines(table);
        vat = qobject_cast<QComboBox *>(table->cellWidget(0, DraftColumn::Vat))->currentText();
        // Rejecting closes the editor as a cancel would; the checks need the collected values, not
        // an accepted draft.
        return int(QDialog::Rejected);
    });
    editInvoiceDraft(&page, true);
    // The handler holds references to lines and vat, so it is removed before those locals go out
    // of scope.
    TlPrompt::setDialogHandler({});
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().quantity, 2.5);
    QCOMPARE(lines.first().unit_price_cents, qint64(1235));
    QCOMPARE(lines.first().discount_bp, 235);
    // The handler never touches the VAT box, so this is the preselected rate.
    QCOMPARE(vat, QStringLiteral("19 %"));
}

int main(int argc, char **argv)
{
    // Before anything reads the locale: a typical Linux machine without a German format.
    qputenv("LC_ALL", "C");
    // LC_ALL outranks LANG; setting both leaves no German value from the caller's shell in either
    // one.
    qputenv("LANG", "C");
    TlTest::setUpEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Changes the default locale but not the system one. It has to run before the tests build
    // widgets, which take the default locale when they are created.
    useGermanLocaleByDefault();
    TlTest::resetPrompts();
    TestGermanNumbers tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_german_numbers.moc"
