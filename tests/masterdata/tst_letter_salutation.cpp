/*
 * Checks how the German salutation line of a letter is built, stored and put into text, from the
 * plain word-and-surname function up to the two dialogs that edit it. The data-driven tests set
 * the PDF road, which falls back to a generic greeting, against the form road, which leaves its
 * text alone when it finds no surname. The later tests drive the partner editor and the invoice's
 * salutation dialog and read the outcome back from tl_briefanrede_v42. init() opens a database
 * file of its own for every test row, so nothing stored by one case reaches the next.
 */
#include "core/prompt.h"
#include "masterdata/ui/partner_editor.h"
#include "masterdata/ui/salutation_section.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// Expected wherever the PDF road has no usable surname. The form road has no such fallback, so its
// expected values do not use this constant.
const QString kGeneric = QStringLiteral("Sehr geehrte Damen und Herren,");

// Prints the statement when it fails, because QVERIFY(run(...)) on its own would only report that
// the call returned false.
bool run(QSqlDatabase db, const QString &statement)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    qWarning("%s", qPrintable(statement));
    return false;
}

// Joins both columns with '|' so that one comparison covers word and surname. An empty word stays
// visible that way: "|Engel-Berg" means no word and the surname Engel-Berg.
QString storedRow(QSqlDatabase db, int partnerId)
{
    return TlTest::scalar(db, QStringLiteral("SELECT anrede || '|' || nachname FROM tl_briefanrede_v42 WHERE "
                                             "partner_id=%1")
                                  .arg(partnerId))
        .toString();
}

// Counts rows of the whole table, not of one partner, so it also catches a save that adds a second
// row instead of replacing the first.
int rowCount(QSqlDatabase db)
{
    return TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_briefanrede_v42")).toInt();
}

// Clicks the real button, so the dialog's own save or cancel handling runs. click() calls the
// connected slots before it returns, which is why callers can read dialog->result() right after
// it. The dialog must contain a button box with the wanted button, since neither lookup is
// checked.
void pressButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    dialog->findChild<QDialogButtonBox *>()->button(which)->click();
}

} // namespace

class TestLetterSalutation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void line_data();
    void line();
    void bothRoads_data();
    void bothRoads();
    void pdfIntro_data();
    void pdfIntro();
    void formText_data();
    void formText();
    void editorRows();
    void invoiceDialog();
    void invoiceDialogRefusals();

private:
    QSqlDatabase m_db;
    // Grows with each init() and so keeps the database file names apart within one run.
    int m_round = 0;
};

// Qt Test calls this before each test function and, for data-driven tests, before each row. The
// first call opens salutation1.sqlite, the second salutation2.sqlite. Prompts are reset as well,
// so a test only sees messages it caused itself.
void TestLetterSalutation::init()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("salutation%1.sqlite").arg(++m_round));
    QVERIFY(m_db.isOpen());
    TlTest::resetPrompts();
}

void TestLetterSalutation::cleanup()
{
    // The name has to be read first: after the next line m_db is a default-constructed handle that
    // no longer knows its connection. Dropping the handle before closing matters because Qt
    // regards a connection as in use while a QSqlDatabase copy of it exists.
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
}

void TestLetterSalutation::line_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("line");
    QTest::newRow("Herr") << QStringLiteral("Herr") << QStringLiteral("Becker")
                          << QStringLiteral("Sehr geehrter Herr Becker,");
    // The word is matched without regard to case but written in its normal spelling: "FRAU" with "
    // Krüger " becomes "Frau Krüger", without the outer blanks.
    QTest::newRow("Frau, any case, trimmed") << QStringLiteral("FRAU") << QStringLiteral("  Krüger ")
                                             << QStringLiteral("Sehr geehrte Frau Krüger,");
    QTest::newRow("no word") << QString() << QStringLiteral("Becker")
                             << QStringLiteral("Sehr geehrte/r Frau/Herr Becker,");
    // Only Herr and Frau select a gendered form. Another word such as "Dr." is dropped from the
    // line and gives the same neutral form as no word.
    QTest::newRow("other word") << QStringLiteral("Dr.") << QStringLiteral("Becker")
                                << QStringLiteral("Sehr geehrte/r Frau/Herr Becker,");
    // A surname of blanks counts as missing, and then even a known word is not used: "Herr" alone
    // gives the generic greeting.
    QTest::newRow("no surname") << QStringLiteral("Herr") << QStringLiteral("   ") << kGeneric;
}

void TestLetterSalutation::line()
{
    QFETCH(QString, word);
    QFETCH(QString, surname);
    QFETCH(QString, line);
    QCOMPARE(letterSalutation(word, surname), line);
}

// Holds the expected line of both roads side by side, because they guess a surname from the
// partner name by different rules. A change to one road's rules should move only its own column.
void TestLetterSalutation::bothRoads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("pdfLine");
    QTest::addColumn<QString>("formLine"); // empty: no surname, the form text stays

    // Builds the neutral line used when a surname is known but no word is: either("Schulz") gives
    // "Sehr geehrte/r Frau/Herr Schulz,".
    const auto either = [](const QString &surname) {
        return QStringLiteral("Sehr geehrte/r Frau/Herr ") + surname + QLatin1Char(',');
    };
    QTest::newRow("nothing stored, personal name")
        << QStringLiteral("Max Mustermann") << false << QString() << QString()
        << either(QStringLiteral("Mustermann")) << either(QStringLiteral("Mustermann"));
    // The name alone would give no surname, as the GmbH row below shows, so this line can only
    // come from the stored values.
    QTest::newRow("stored Frau beats the name")
        << QStringLiteral("Muster GmbH") << true << QStringLiteral("Frau") << QStringLiteral("Schulz")
        << QStringLiteral("Sehr geehrte Frau Schulz,") << QStringLiteral("Sehr geehrte Frau Schulz,");
    QTest::newRow("stored values are trimmed")
        << QStringLiteral("Max Mustermann") << true << QStringLiteral(" Herr ") << QStringLiteral(" Becker ")
        << QStringLiteral("Sehr geehrter Herr Becker,") << QStringLiteral("Sehr geehrter Herr Becker,");
    QTest::newRow("stored surname without word")
        << QStringLiteral("Muster GmbH") << true << QString() << QStringLiteral("Schulz")
        << either(QStringLiteral("Schulz")) << either(QStringLiteral("Schulz"));
    // Word and surname are resolved separately: the stored "Herr" is kept while the missing
    // surname is taken from the last word of "Max Mustermann".
    QTest::newRow("stored word, surname guessed")
        << QStringLiteral("Max Mustermann") << true << QStringLiteral("Herr") << QString()
        << QStringLiteral("Sehr geehrter Herr Mustermann,")
        << QStringLiteral("Sehr geehrter Herr Mustermann,");
    QTest::newRow("GmbH") << QStringLiteral("Muster GmbH") << false << QString() << QString() << kGeneric
                          << QString();
    QTest::newRow("AG") << QStringLiteral("Muster Bau AG") << false << QString() << QString() << kGeneric
                        << QString();
    // The roads part here: the PDF road takes this name for a business and stays generic, while
    // the form road accepts the last word, "Muster", as the surname.
    QTest::newRow("Praxis") << QStringLiteral("Praxis Dr. Muster") << false << QString() << QString()
                            << kGeneric << either(QStringLiteral("Muster"));
    // "Musterhagen" contains the letters "ag". The PDF road rejects the name for it, whereas the
    // form road wants "ag" as a word of its own and accepts the surname.
    QTest::newRow("ag inside a word") << QStringLiteral("Max Musterhagen") << false << QString() << QString()
                                      << kGeneric << either(QStringLiteral("Musterhagen"));
    QTest::newRow("ampersand") << QStringLiteral("Schmidt & Partner") << false << QString() << QString()
                               << kGeneric << either(QStringLiteral("Partner"));
    // The form road takes the last word as it stands, brackets included, so the expected line
    // really contains "(Inhaber)".
    QTest::newRow("brackets") << QStringLiteral("Muster (Inhaber)") << false << QString() << QString()
                              << kGeneric << either(QStringLiteral("(Inhaber)"));
    // The reverse of the rows above: the PDF road accepts the address as the last word, and the
    // form road refuses the name.
    QTest::newRow("e-mail address in the name")
        << QStringLiteral("Max Muster max@muster.de") << false << QString() << QString()
        << either(QStringLiteral("max@muster.de")) << QString();
    QTest::newRow("one word") << QStringLiteral("Mustermann") << false << QString() << QString() << kGeneric
                              << QString();
    // Two words are not enough when the last has a single letter: "M" is no surname on either
    // road. The run of blanks between the words does not change that.
    QTest::newRow("single-letter last word")
        << QStringLiteral("Max   M") << false << QString() << QString() << kGeneric << QString();
    QTest::newRow("digit before the last word") << QStringLiteral("Haus 7 Becker") << false << QString()
                                                << QString() << kGeneric << either(QStringLiteral("Becker"));
    // Five words are too many for the PDF road, while the form road sets no such limit here and
    // picks "Berg", leaving out "von".
    QTest::newRow("five words") << QStringLiteral("Anna Maria Luise von Berg") << false << QString()
                                << QString() << kGeneric << either(QStringLiteral("Berg"));
    // Only the form road knows "Gesellschaft" as a company word. The PDF road sees three ordinary
    // words and takes "Nord".
    QTest::newRow("Gesellschaft as a word") << QStringLiteral("Bau Gesellschaft Nord") << false << QString()
                                            << QString() << either(QStringLiteral("Nord")) << QString();
    // On the form road "Ö" does not count as a letter of the word, so the "ag" in "Öag" stands
    // alone and looks like the company form AG. The PDF road rejects the name because the letters
    // "ag" occur in it.
    QTest::newRow("umlaut ends a word on the form road")
        << QStringLiteral("Fritz Öag") << false << QString() << QString() << kGeneric << QString();
}

void TestLetterSalutation::bothRoads()
{
    QFETCH(QString, name);
    QFETCH(bool, stored);
    QFETCH(QString, word);
    QFETCH(QString, surname);
    QFETCH(QString, pdfLine);
    QFETCH(QString, formLine);

    // The partner's own name differs on purpose from the name passed to the functions below, so a
    // guess made from the table instead of the argument would give the wrong line.
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO business_partners (id,name) VALUES (7,'Irgendwer')")));
    // The salutation table is created only for rows that store something. The other rows therefore
    // also prove that both roads cope with a database that has no such table.
    if (stored) {
        QString error;
        QVERIFY(ensureLetterSalutationTable(m_db, &error));
        QSqlQuery q(m_db);
        // There is no column list, so the values depend on the table's order: partner id, word,
        // surname.
        q.prepare(QStringLiteral("INSERT INTO tl_briefanrede_v42 VALUES (7,?,?)"));
        // A null QString would be bound as SQL NULL. The data rows use QString() to mean "nothing
        // entered", which is stored as an empty text.
        q.addBindValue(word.isNull() ? QStringLiteral("") : word);
        q.addBindValue(surname.isNull() ? QStringLiteral("") : surname);
        QVERIFY(q.exec());
    }
    QCOMPARE(partnerLetterSalutation(m_db, 7, name), pdfLine);
    const QString form = QStringLiteral("{{Briefanrede}}");
    // With no surname the placeholder must survive untouched: for "Muster GmbH" the result is
    // still "{{Briefanrede}}". An empty formLine stands for that case.
    QCOMPARE(applyLetterSalutation(m_db, 7, name, form), formLine.isEmpty() ? form : formLine);
}

void TestLetterSalutation::pdfIntro_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Has to stay equal to the line that pdfIntro() passes in, since the expected texts are built
    // from it.
    const QString herr = QStringLiteral("Sehr geehrter Herr Becker,");

    // The greeting's own comma is replaced along with it. Otherwise the result would read
    // "Becker,," because the new line brings its own.
    QTest::newRow("comma and empty line")
        << QStringLiteral("Sehr geehrte Damen und Herren,\n\nanbei unser Angebot.")
        << herr + QStringLiteral("\n\nanbei unser Angebot.");
    // White space may be swallowed only when a punctuation mark follows it. Here none follows, so
    // both line breaks have to stay or the paragraphs would run together.
    QTest::newRow("no punctuation keeps the paragraphs apart")
        << QStringLiteral("Sehr geehrte Damen und Herren\n\nwir danken für Ihren Auftrag.")
        << herr + QStringLiteral("\n\nwir danken für Ihren Auftrag.");
    QTest::newRow("no punctuation, single line break")
        << QStringLiteral("Sehr geehrte Damen und Herren\r\nwir danken.")
        << herr + QStringLiteral("\r\nwir danken.");
    // Here the blank belongs to the match because "!" comes after it. Blank and mark both go, and
    // the line ends in the comma of the new salutation.
    QTest::newRow("blanks before the exclamation mark")
        << QStringLiteral("Sehr geehrte Damen und Herren !\nText") << herr + QStringLiteral("\nText");
    // The greeting may start any line, not just the first, and the tab and blanks before it are
    // kept in the result.
    QTest::newRow("indented on a later line, any case")
        << QStringLiteral("Angebot 12\n\t  sehr geehrte damen und herren,\nText")
        << QStringLiteral("Angebot 12\n\t  ") + herr + QStringLiteral("\nText");
    // Text in front of the greeting on the same line blocks the replacement. The form road differs
    // here, as formText_data() shows.
    QTest::newRow("mid-sentence stays") << QStringLiteral("Liebe Sehr geehrte Damen und Herren, hallo")
                                        << QStringLiteral("Liebe Sehr geehrte Damen und Herren, hallo");
    // The second greeting also starts a line, so it stays only because the function stops after
    // one replacement.
    QTest::newRow("only the first occurrence")
        << QStringLiteral("Sehr geehrte Damen und Herren,\nSehr geehrte Damen und Herren,")
        << herr + QStringLiteral("\nSehr geehrte Damen und Herren,");
    QTest::newRow("empty") << QString() << QString();
}

void TestLetterSalutation::pdfIntro()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(replaceGenericSalutation(text, QStringLiteral("Sehr geehrter Herr Becker,")), expected);
}

void TestLetterSalutation::formText_data()
{
    QTest::addColumn<QString>("customerName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString line = QStringLiteral("Sehr geehrte/r Frau/Herr Mustermann,");
    const QString person = QStringLiteral("Max Mustermann");

    // A form text is searched everywhere, so the words before and after the greeting are kept and
    // only the greeting with its comma is exchanged.
    QTest::newRow("mid-sentence is replaced")
        << person << QStringLiteral("Hallo Sehr geehrte Damen und Herren, danke")
        << QStringLiteral("Hallo ") + line + QStringLiteral(" danke");
    // Any white space between the words matches, a line break included, and case does not matter.
    // The second greeting has no comma, yet the result has one, because it comes with the new
    // line.
    QTest::newRow("every occurrence, words across lines")
        << person << QStringLiteral("sehr  geehrte\nDamen und Herren,|Sehr geehrte Damen und Herren")
        << line + QLatin1Char('|') + line;
    QTest::newRow("no comma keeps the paragraphs apart")
        << person << QStringLiteral("Sehr geehrte Damen und Herren\n\nwir danken.")
        << line + QStringLiteral("\n\nwir danken.");
    // The double-brace form has to be handled before the single one. Replacing {Briefanrede} first
    // inside {{Briefanrede}} would leave a brace on either side of the line. The lower-case
    // spelling is not a placeholder and stays.
    QTest::newRow("both placeholders, no braces left")
        << person << QStringLiteral("{{Briefanrede}} / {Briefanrede} / {briefanrede}")
        << line + QStringLiteral(" / ") + line + QStringLiteral(" / {briefanrede}");
    // Without a surname neither the greeting nor the placeholder is touched, so the caller gets
    // its text back as it was.
    QTest::newRow("no surname: text unchanged")
        << QStringLiteral("Muster GmbH") << QStringLiteral("Sehr geehrte Damen und Herren, {{Briefanrede}}")
        << QStringLiteral("Sehr geehrte Damen und Herren, {{Briefanrede}}");
}

void TestLetterSalutation::formText()
{
    QFETCH(QString, customerName);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Partner id 0: nothing is read, the surname comes from the customer name.
    QCOMPARE(applyLetterSalutation(m_db, 0, customerName, text), expected);
}

void TestLetterSalutation::editorRows()
{
    BusinessPartnerData data;
    data.name = QStringLiteral("Eva Engel");
    SalutationInput first;
    first.present = true;
    first.word = QStringLiteral("Frau");
    first.surname = QStringLiteral("Engel");
    int id = -1;
    QString error;
    // The id -1 asks for a new partner, and the id given to it comes back through the pointer.
    // Partner and salutation are written by this one call.
    QVERIFY2(writeBusinessPartner(m_db, -1, data, first, &id, &error), qPrintable(error));
    QCOMPARE(storedRow(m_db, id), QStringLiteral("Frau|Engel"));

    // Reads the partner afresh for every dialog, so each step below starts from what the step
    // before has stored.
    auto openEditor = [&] {
        BusinessPartnerData loaded;
        loadBusinessPartner(m_db, id, &loaded, nullptr);
        return std::make_unique<TlBusinessPartnerDialog>(m_db, id, false, loaded);
    };

    // The rows show what is stored and the preview follows the input.
    auto editor = openEditor();
    QCOMPARE(editor->salutation.salutationCombo->currentText(), QStringLiteral("Frau"));
    QCOMPARE(editor->salutation.surnameEdit->text(), QStringLiteral("Engel"));
    QCOMPARE(editor->salutation.previewLabel->text(), QStringLiteral("Sehr geehrte Frau Engel,"));
    // Index 1 is "Herr". Only the word changes, so the preview must combine it with the surname
    // already in the field.
    editor->salutation.salutationCombo->setCurrentIndex(1);
    QCOMPARE(editor->salutation.previewLabel->text(), QStringLiteral("Sehr geehrter Herr Engel,"));

    // Saving with the rows untouched writes nothing, even when the row changed meanwhile.
    editor = openEditor();
    // The row is changed behind the open editor. If Save wrote the untouched values back, "Engel"
    // would overwrite "Anders".
    QVERIFY(run(m_db, QStringLiteral("UPDATE tl_briefanrede_v42 SET nachname='Anders'")));
    pressButton(editor.get(), QDialogButtonBox::Save);
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QCOMPARE(storedRow(m_db, id), QStringLiteral("Frau|Anders"));

    // "Nicht bekannt" with a surname is stored as the empty word.
    editor = openEditor();
    editor->salutation.salutationCombo->setCurrentIndex(0);
    // The outer blanks must be gone from the stored surname, while the hyphen inside it stays.
    editor->salutation.surnameEdit->setText(QStringLiteral("  Engel-Berg "));
    pressButton(editor.get(), QDialogButtonBox::Save);
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QCOMPARE(storedRow(m_db, id), QStringLiteral("|Engel-Berg"));

    // Clearing both removes the row.
    editor = openEditor();
    // Clearing the surname is enough here: the step before stored an empty word, so the combo box
    // already stands on "Nicht bekannt".
    editor->salutation.surnameEdit->clear();
    pressButton(editor.get(), QDialogButtonBox::Save);
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QCOMPARE(rowCount(m_db), 0);
    // None of the saves above may have raised a message, since init() emptied the record of
    // prompts.
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestLetterSalutation::invoiceDialog()
{
    QVERIFY(ensureOfferSchema(m_db) && ensureInvoiceSchema(m_db));
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO business_partners (id,name) VALUES (3,'Max Mustermann')")));
    QVERIFY(run(m_db,
                QStringLiteral(
                    "INSERT INTO tl_invoices (id,partner_id,customer_name,draft_code,invoice_date,due_date) "
                    "VALUES (10,3,'Max Mustermann','ENTW-10','2026-01-05','2026-02-04')")));

    QString title, prefilled, preview;
    int choose = 2; // "Frau"
    // Stands in for the user: it runs when the dialog is due to be shown, fills it in, presses
    // Save and returns the dialog's result. The order matters, as the prefilled values must be
    // read before the combo box is changed and the preview after it. The locals are captured by
    // reference, so setting choose later steers the second round too.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        title = dialog->windowTitle();
        auto *combo = dialog->findChild<QComboBox *>();
        auto *surname = dialog->findChild<QLineEdit *>();
        prefilled = combo->currentText() + QLatin1Char('|') + surname->text();
        combo->setCurrentIndex(choose);
        preview = dialog->findChild<QLabel *>(QStringLiteral("tl_salutation_preview"))->text();
        pressButton(dialog, QDialogButtonBox::Save);
        return dialog->result();
    });

    // Nothing stored yet (not even the table): the surname is guessed from the invoice's customer name.
    QVERIFY(editInvoiceSalutation(nullptr, m_db, 10));
    QCOMPARE(title, QStringLiteral("Briefanrede für Max Mustermann"));
    QCOMPARE(prefilled, QStringLiteral("Nicht bekannt|Mustermann"));
    QCOMPARE(preview, QStringLiteral("Sehr geehrte Frau Mustermann,"));
    QCOMPARE(storedRow(m_db, 3), QStringLiteral("Frau|Mustermann"));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Briefanrede gespeichert")));

    // The stored row fills the dialog; the next save replaces it, and the PDF road uses it.
    choose = 1;
    QVERIFY(editInvoiceSalutation(nullptr, m_db, 10));
    QCOMPARE(prefilled, QStringLiteral("Frau|Mustermann"));
    QCOMPARE(storedRow(m_db, 3), QStringLiteral("Herr|Mustermann"));
    QCOMPARE(rowCount(m_db), 1);
    // The name passed here is a company and gives no guess, so the surname in the line must come
    // from the stored row.
    QCOMPARE(partnerLetterSalutation(m_db, 3, QStringLiteral("Muster GmbH")),
             QStringLiteral("Sehr geehrter Herr Mustermann,"));
}

void TestLetterSalutation::invoiceDialogRefusals()
{
    QVERIFY(ensureOfferSchema(m_db) && ensureInvoiceSchema(m_db));
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO business_partners (id,name) VALUES (3,'Muster GmbH')")));
    QVERIFY(run(m_db,
                QStringLiteral(
                    "INSERT INTO tl_invoices (id,partner_id,customer_name,draft_code,invoice_date,due_date) "
                    "VALUES (10,3,'Muster GmbH','ENTW-10','2026-01-05','2026-02-04'),"
                    "(11,NULL,'Barverkauf','ENTW-11','2026-01-05','2026-02-04')")));

    // Without a partner no dialog opens.
    QVERIFY(!editInvoiceSalutation(nullptr, m_db, 11));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Briefanrede"),
                             QStringLiteral("Der Rechnung ist kein Geschäftspartner zugeordnet.")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("dialog"), QString()));
    // An invoice that does not exist is refused too.
    QVERIFY(!editInvoiceSalutation(nullptr, m_db, 99));

    // Cancel writes nothing.
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        pressButton(dialog, QDialogButtonBox::Cancel);
        return dialog->result();
    });
    QVERIFY(!editInvoiceSalutation(nullptr, m_db, 10));
    // The table is created on saving, not on opening the dialog, so after Cancel it must still be
    // missing.
    QVERIFY(!m_db.tables().contains(QStringLiteral("tl_briefanrede_v42")));

    // A company name gives no guess; saving the empty surname is refused.
    QString prefilled = QStringLiteral("unset");
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        prefilled = dialog->findChild<QLineEdit *>()->text();
        // Choosing "Herr" leaves the surname as the one thing missing. The refused save keeps the
        // dialog open, so its result is still that of a dialog not accepted.
        dialog->findChild<QComboBox *>()->setCurrentIndex(1);
        pressButton(dialog, QDialogButtonBox::Save);
        return dialog->result();
    });
    QVERIFY(!editInvoiceSalutation(nullptr, m_db, 10));
    QCOMPARE(prefilled, QString());
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Briefanrede"),
                             QStringLiteral("Bitte einen Nachnamen eintragen.")));
    QVERIFY(!m_db.tables().contains(QStringLiteral("tl_briefanrede_v42")));

    // A table the upsert cannot work on: the driver's reason is shown and nothing is written.
    QVERIFY(run(m_db, QStringLiteral("CREATE TABLE tl_briefanrede_v42 (partner_id INTEGER, anrede TEXT, "
                                     "nachname TEXT)")));
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Muster"));
        pressButton(dialog, QDialogButtonBox::Save);
        return dialog->result();
    });
    QVERIFY(!editInvoiceSalutation(nullptr, m_db, 10));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Briefanrede"),
                             QStringLiteral("ON CONFLICT")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Briefanrede gespeichert")));
    QCOMPARE(rowCount(m_db), 0);
}

// The class with Q_OBJECT lives in this .cpp, so the generated moc code has to be included after
// the class definition.
TL_TEST_MAIN(TestLetterSalutation)
#include "tst_letter_salutation.moc"
