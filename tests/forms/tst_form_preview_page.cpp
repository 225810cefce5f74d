/*
 * Exercises the invoice form preview against a fresh test database: loading an invoice into form
 * data, sizing the dialog, choosing a template, and the page's remember, backup and salutation
 * actions. Tests that need the real page install a dialog handler, which receives the widgets
 * while the preview is open. The others call the functions directly with a hand-built page.
 * Messages are checked through the recorded prompts, which are reset before each test. Database
 * rows are not reset, so drafts from earlier tests stay visible to later ones.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "forms/form_invoice_data.h"
#include "forms/ui/form_preview_page.h"
#include "output/template_store.h"
#include "tests/sales/invoice_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTableWidget>

using namespace InvoiceFixture;

namespace {

// Opening with WriteOnly truncates, so repeated calls leave the same content. A failed QVERIFY
// returns only from this helper and the calling test carries on, though it is already marked as
// failed.
void writeTemplate(const QString &name)
{
    QFile file(QDir(templatesFolder()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"format":"TolvanisFormular","page":"A4","items":[{"role":"sender","x_mm":20,"y_mm":15}]})");
}

// Runs the page and hands its widgets to the check, then closes it.
void withPage(QSqlDatabase db, const std::function<void(QDialog *, QTableWidget *, QComboBox *)> &check)
{
    // Set inside the handler. Without this flag, a page that never opened would skip every check
    // and still pass.
    bool ran = false;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        ran = true;
        // The lookup goes by object name, and findChild yields null if the page renames or drops a
        // widget.
        check(dialog, dialog->findChild<QTableWidget *>(QStringLiteral("formPreviewInvoices")),
              dialog->findChild<QComboBox *>(QStringLiteral("formPreviewTemplate")));
        return int(QDialog::Accepted);
    });
    showFormPreview(nullptr, db);
    // The handler captures locals by reference, so it must be removed before this function
    // returns. Otherwise a later dialog would call into dead variables.
    TlPrompt::setDialogHandler({});
    QVERIFY(ran);
}

} // namespace

class TestFormPreviewPage : public QObject
{
    Q_OBJECT

    QSqlDatabase db;

private slots:
    // Qt Test runs this once before all tests, so every test shares this one database.
    void initTestCase() { db = freshDatabase(QStringLiteral("preview")); }
    // Runs before every test and every data row, which lets tests compare the complete prompt
    // list.
    void init() { TlTest::resetPrompts(); }

    void refusesWhatThePreviewCannotDraw_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("message");
        const QString regular = QStringLiteral(
            "Für Abschlags-, Schluss- und Stornorechnungen bitte die reguläre PDF-Ausgabe verwenden.");
        // The first three rows have one line each, so only the kind can cause the refusal. The
        // last row uses an ordinary invoice with zero lines, leaving the missing lines as the only
        // cause.
        QTest::newRow("advance") << "Abschlagsrechnung" << 1 << regular;
        QTest::newRow("final") << "Schlussrechnung" << 1 << regular;
        QTest::newRow("cancellation") << "Stornorechnung" << 1 << regular;
        QTest::newRow("no lines") << "Rechnung" << 0 << "Keine Positionen vorhanden.";
    }
    void refusesWhatThePreviewCannotDraw()
    {
        QFETCH(QString, kind);
        QFETCH(int, lines);
        QFETCH(QString, message);
        // The row's tag doubles as the invoice number, giving each draft in the shared database
        // its own.
        const qint64 id = addDraft(db, QString::fromLatin1(QTest::currentDataTag()), 0, kind);
        for (int i = 1; i <= lines; ++i)
            addLine(db, id, i, 1000);
        FormInvoiceData data;
        QString error;
        QVERIFY(!loadInvoiceForForm(db, id, data, &error));
        QCOMPARE(error, message);
    }

    void missingInvoiceNamesNoDriverText()
    {
        FormInvoiceData data;
        QString error;
        QVERIFY(!loadInvoiceForForm(db, 999999, data, &error));
        // An exact comparison: nothing may follow the colon and space, so any appended database
        // text fails here.
        QCOMPARE(error, QStringLiteral("Rechnung nicht gefunden: "));
    }

    void loadsDraftWithLinesInOrder()
    {
        const qint64 partner = addPartner(db, QStringLiteral("Muster GmbH"));
        const qint64 id = addDraft(db, QStringLiteral("E-LOAD"), partner);
        // Position 2 is inserted before position 1, so returning lines in insertion order would
        // fail the checks on the first and second line below.
        addLine(db, id, 2, 500, 3.5, 700, 1000);
        addLine(db, id, 1, 1000);
        FormInvoiceData data;
        QString error;
        QVERIFY2(loadInvoiceForForm(db, id, data, &error), qPrintable(error));
        QCOMPARE(data.id, id);
        QCOMPARE(data.partnerId, partner);
        QCOMPARE(data.number, QStringLiteral("E-LOAD"));
        QCOMPARE(data.status, QStringLiteral("Entwurf"));
        QCOMPARE(data.invoiceDate, QStringLiteral("2026-01-02"));
        QCOMPARE(data.serviceDate, QString());
        QCOMPARE(data.lines.size(), 2);
        QCOMPARE(data.lines.at(0).description, QStringLiteral("Leistung 1"));
        QCOMPARE(data.lines.at(1).quantity, 3.5);
        QCOMPARE(data.lines.at(1).discount_bp, 1000);
        QCOMPARE(data.lines.at(1).tax_bp, 700);
        issue(db, id, QStringLiteral("RE-LOAD"));
        // A new object is loaded after issuing, so values left from the draft cannot satisfy the
        // check. The number must now be RE-LOAD instead of E-LOAD.
        FormInvoiceData issued;
        QVERIFY(loadInvoiceForForm(db, id, issued, &error));
        QCOMPARE(issued.number, QStringLiteral("RE-LOAD"));
    }

    void heightFollowsTheListedRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        // Growth is bounded: five rows add 108 to the empty height of 277, but fifty rows add only
        // 252, not ten times as much.
        QTest::newRow("none") << 0 << 277;
        QTest::newRow("five") << 5 << 385;
        QTest::newRow("fifty") << 50 << 529;
    }
    void heightFollowsTheListedRows()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        QCOMPARE(formPreviewDialogHeight(rows), height);
    }

    void preselectionIgnoresAMissingRememberedTemplate()
    {
        const QStringList names = {QStringLiteral("A.json"), QStringLiteral("Rechnung-Standard.json")};
        // The remembered name is absent from the list, so the standard template wins. In the next
        // check it is present and beats the standard.
        QCOMPARE(preselectedPreviewTemplate(names, QStringLiteral("Rechnung-Standard.json"),
                                            QStringLiteral("Weg.json")),
                 QStringLiteral("Rechnung-Standard.json"));
        QCOMPARE(preselectedPreviewTemplate(names, QStringLiteral("Rechnung-Standard.json"),
                                            QStringLiteral("A.json")),
                 QStringLiteral("A.json"));
        // With neither a standard nor a remembered name the result stays empty; the first listed
        // name is not used as a fallback.
        QCOMPARE(preselectedPreviewTemplate(names, QString(), QString()), QString());
    }

    void pageListsNewestFirstAndRemembersTheChoice()
    {
        writeTemplate(QStringLiteral("Alpha.json"));
        writeTemplate(QStringLiteral("Beta.json"));
        TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
            .setValue(QStringLiteral("Templates/standardInvoice"), QStringLiteral("Beta.json"));
        // The remembered template names a file this test never creates, so the page has to fall
        // back to Beta.json, set as standard above.
        TlProfileSettings(QStringLiteral("Orvalen"), QStringLiteral("Lumetta"))
            .setValue(QStringLiteral("Formularvorschau/Standardvorlage"),
                      QStringLiteral("Verschwunden.json"));
        // Added last, so it must appear in row 0 ahead of drafts left by earlier tests.
        const qint64 newest = addDraft(db, QStringLiteral("E-NEU"));
        withPage(db, [&](QDialog *dialog, QTableWidget *table, QComboBox *templates) {
            QVERIFY(table && templates);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Rechnungsformular als Vorschau"));
            QVERIFY(table->isColumnHidden(0));
            // The hidden first column carries the invoice id as text.
            QCOMPARE(table->item(0, 0)->text().toLongLong(), newest);
            QCOMPARE(table->item(0, 1)->text(), QStringLiteral("E-NEU"));
            QCOMPARE(table->item(0, 3)->text(), QStringLiteral("2026-01-02"));
            QCOMPARE(table->currentRow(), 0);
            QCOMPARE(dialog->height(), formPreviewDialogHeight(table->rowCount()));
            QCOMPARE(templates->currentText(), QStringLiteral("Beta.json"));
            templates->setCurrentIndex(templates->findText(QStringLiteral("Alpha.json")));
            // Stores Alpha.json, which the second page run below must preselect over the standard
            // Beta.json.
            rememberPreviewTemplate({dialog, table, templates, db});
        });
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Formularvorlage"),
                                 QStringLiteral("vorgemerkt")));
        withPage(db, [](QDialog *, QTableWidget *, QComboBox *templates) {
            QCOMPARE(templates->currentText(), QStringLiteral("Alpha.json"));
        });
    }

    void emptyChoicesOnlyExplain()
    {
        QComboBox empty;
        QTableWidget table(0, 5);
        const FormPreviewPage page{nullptr, &table, &empty, db};
        rememberPreviewTemplate(page);
        backupFormTemplate(page);
        editPreviewSalutation(page);
        // The whole list is compared, so each call must add exactly one prompt, in call order.
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList({"information|Formularvorlage|Bitte zuerst eine Vorlage auswaehlen.",
                              "information|Vorlage sichern|Bitte zuerst eine Formularvorlage auswählen.",
                              "information|Briefanrede|Bitte zuerst eine Rechnung markieren."}));
    }

    void backupNeverOverwrites()
    {
        writeTemplate(QStringLiteral("Sicher.json"));
        QComboBox choice;
        choice.addItem(QStringLiteral("Sicher.json"));
        // The table is null, so the backup has to work from the template choice alone.
        const FormPreviewPage page{nullptr, nullptr, &choice, db};
        const QString target = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("kopie.json"));
        // Clears a copy left by an earlier run, which would make the first backup refuse.
        QFile::remove(target);

        // The answer must be queued before the call that asks for the target path.
        TlPrompt::queueAnswer(target);
        backupFormTemplate(page);
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Vorlage gesichert"), target));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile source(storedFilePath(QStringLiteral("Sicher.json")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), source.readAll());
        // An open QFile cannot be opened again, so it is closed before switching to writing.
        copy.close();

        QVERIFY(copy.open(QIODevice::WriteOnly));
        // Differs from the template's content, so an overwrite would show up in the final
        // comparison.
        copy.write("bleibt");
        copy.close();
        // Drops the success message of the first backup, so the next check sees only the second
        // attempt.
        TlTest::resetPrompts();
        TlPrompt::queueAnswer(target);
        backupFormTemplate(page);
        QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Vorlage sichern"),
                                 QStringLiteral("Es wird nichts überschrieben.")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("bleibt"));
    }

    void backupOfAVanishedTemplateWarns()
    {
        QComboBox choice;
        // The name exists only as a combo box entry; no such file is written.
        choice.addItem(QStringLiteral("Fehlt.json"));
        backupFormTemplate({nullptr, nullptr, &choice, db});
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList("warning|Vorlage sichern|Die ausgewählte Vorlagendatei wurde nicht gefunden."));
    }

    void closedDatabaseWarns()
    {
        // A default-constructed QSqlDatabase is not open. No dialog handler is installed, and the
        // warning must be the only prompt.
        showFormPreview(nullptr, QSqlDatabase());
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList("warning|Formularvorschau|Datenbank ist nicht geoeffnet."));
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
TL_TEST_MAIN(TestFormPreviewPage)
#include "tst_form_preview_page.moc"
