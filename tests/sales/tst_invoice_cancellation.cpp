#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "sales/advance_history.h"
#include "sales/invoice_cancellation.h"
#include "sales/invoice_demo_data.h"
#include "sales/invoice_issue.h"
#include "sales/invoice_records.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/invoice_page_actions.h"
#include "tests/sales/issue_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTableWidget>

using namespace IssueFixture;

namespace {

const QString kSelectText = QStringLiteral("Bitte eine ausgestellte Standardrechnung auswählen.");
const QString kGuardText = QStringLiteral("Die Rechnung wurde bereits storniert oder enthält "
                                          "Zahlungsbuchungen. Dieser Fall wird noch nicht unterstützt.");
const QString kCorrectionRefused =
    QStringLiteral("Bitte eine stornierte Originalrechnung ohne vorhandenen Korrekturbeleg auswählen.");

int rowOfId(QTableWidget *table, qint64 id)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->data(InvoiceListRole::Id).toLongLong() == id)
            return row;
    return -1;
}

void mark(InvoiceManagerWidget *page, qint64 id)
{
    const int row = rowOfId(page->invoiceTable(), id);
    QVERIFY2(row >= 0, qPrintable(QString::number(id)));
    page->invoiceTable()->setCurrentCell(row, 1);
    QCOMPARE(selectedInvoiceId(page), id);
}

QString cell(InvoiceManagerWidget *page, qint64 id, int column)
{
    const int row = rowOfId(page->invoiceTable(), id);
    return row < 0 ? QString() : page->invoiceTable()->item(row, column)->text();
}

QVariant value(QSqlDatabase db, const QString &sql, qint64 id)
{
    return TlTest::scalar(db, sql.arg(id));
}

qint64 invoiceCount(QSqlDatabase db)
{
    return TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")).toLongLong();
}

// The answers of a confirmed cancellation: the reason, then Yes.
void confirmCancellation(const QString &reason = QStringLiteral("  Falscher Kunde  "))
{
    TlPrompt::queueAnswer(reason);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
}

qint64 addIssued(QSqlDatabase db, const QString &number, qint64 partner,
                 const QString &kind = QStringLiteral("Rechnung"), const QString &date = "2025-11-03")
{
    const qint64 id = addDraft(db, QStringLiteral("ENTW-") + number, partner, kind);
    mustExec(
        db,
        QStringLiteral(
            "UPDATE tl_invoices SET invoice_date=?,customer_street='Lindenallee 12',"
            "customer_zip='34119',customer_city='Kassel',notes='Bitte pünktlich',"
            "payment_terms='14 Tage netto',seller_name='Tischlerei Kranz',seller_street='Werkstattweg 12',"
            "seller_zip='99084',seller_city='Erfurt',seller_tax_id='151/123/45678',"
            "seller_iban='DE89370400440532013000',service_date='2025-10-31',customer_country='AT' "
            "WHERE id=?"),
        {date, id});
    addLine(db, id, 1, 10000, 2.0, 1900);
    addLine(db, id, 3, 3333, 1.5, 700, 1000);
    issue(db, id, number);
    return id;
}

} // namespace

class TestInvoiceCancellation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusedBeforeAnyQuestion_data();
    void refusedBeforeAnyQuestion();
    void cancellationRepeatsTheInvoiceNegated();
    void paymentsBlockInsideTheTransaction_data();
    void paymentsBlockInsideTheTransaction();
    void endsSilentlyWithoutReasonOrYes_data();
    void endsSilentlyWithoutReasonOrYes();
    void stepsTakeTheReason_data();
    void stepsTakeTheReason();
    void smallBusinessCancellationKeepsItsSnapshot();
    void correctionDraft();
    void correctionNeedsACancelledOriginal();
    void advanceHistory();
    void seededDatabaseThroughTheMenus();

private:
    QSqlDatabase m_db;
    qint64 m_partner = 0;
    int m_round = 0;
};

void TestInvoiceCancellation::init()
{
    m_db = freshDatabase(QStringLiteral("cancel_%1").arg(++m_round));
    m_partner = addPartner(m_db, QStringLiteral("Bauherr Lenz"));
    TlTest::resetPrompts();
}

void TestInvoiceCancellation::refusedBeforeAnyQuestion_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("issued");
    QTest::newRow("advance") << "Abschlagsrechnung" << true;
    QTest::newRow("final") << "Schlussrechnung" << true;
    QTest::newRow("cancellation") << "Stornorechnung" << true;
    QTest::newRow("draft") << "Rechnung" << false;
    QTest::newRow("nothing marked") << QString() << false;
}

void TestInvoiceCancellation::refusedBeforeAnyQuestion()
{
    QFETCH(QString, kind);
    QFETCH(bool, issued);
    qint64 id = 0;
    if (!kind.isEmpty()) {
        id = addDraft(m_db, QStringLiteral("ENTW-000001"), m_partner, kind);
        addLine(m_db, id, 1, 10000);
        if (issued)
            issue(m_db, id, QStringLiteral("RE-2026-000001"));
    }
    InvoiceManagerWidget page(m_db);
    if (id > 0)
        mark(&page, id);
    else
        page.invoiceTable()->setCurrentCell(-1, -1);
    TlTest::resetPrompts();
    confirmCancellation();
    issueCancellationInvoice(&page);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Stornorechnung|") + kSelectText});
    QCOMPARE(invoiceCount(m_db), id > 0 ? 1 : 0);
}

void TestInvoiceCancellation::cancellationRepeatsTheInvoiceNegated()
{
    const int year = QDate::currentDate().year();
    mustExec(m_db, QStringLiteral("INSERT INTO tl_invoice_counters(year,last_number) VALUES(?,4)"), {year});
    const qint64 original = addIssued(m_db, QStringLiteral("RE-2025-000007"), m_partner);
    InvoiceManagerWidget page(m_db);
    mark(&page, original);
    TlTest::resetPrompts();
    confirmCancellation();
    issueCancellationInvoice(&page);

    const QString number = QStringLiteral("RE-%1-000005").arg(year);
    const QStringList shown = TlTest::shownPrompts();
    QVERIFY2(shown.size() >= 3, qPrintable(shown.join('\n')));
    QCOMPARE(shown.at(0), QStringLiteral("text|Stornorechnung|Grund für die vollständige Stornierung von "
                                         "RE-2025-000007"));
    QCOMPARE(shown.at(1),
             QStringLiteral("question|Stornorechnung ausstellen|Stornorechnung für RE-2025-000007 mit "
                            "eigener Belegnummer ausstellen?"));
    QCOMPARE(shown.at(2), QStringLiteral("information|Stornorechnung|%1 wurde ausgestellt.").arg(number));
    QCOMPARE(counter(m_db, year), 5);

    const qint64 cancellation =
        TlTest::scalar(m_db, QStringLiteral("SELECT id FROM tl_invoices WHERE cancels_id=%1").arg(original))
            .toLongLong();
    QVERIFY(cancellation > original);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QSqlQuery row(m_db);
    QVERIFY(
        row.exec(QStringLiteral("SELECT draft_code,invoice_number,status,invoice_date,due_date,partner_id,"
                                "customer_name,customer_city,notes,payment_terms,seller_name,seller_iban,"
                                "service_date,document_kind,issued_at FROM tl_invoices WHERE id=%1")
                     .arg(cancellation)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), QStringLiteral("ST-") + number);
    QCOMPARE(row.value(1).toString(), number);
    QCOMPARE(row.value(2).toString(), QStringLiteral("Ausgestellt"));
    QCOMPARE(row.value(3).toString(), today);
    QCOMPARE(row.value(4).toString(), today);
    QCOMPARE(row.value(5).toLongLong(), m_partner);
    QCOMPARE(row.value(6).toString(), QStringLiteral("Kunde"));
    QCOMPARE(row.value(7).toString(), QStringLiteral("Kassel"));
    QCOMPARE(row.value(8).toString(), QStringLiteral("Storno zu RE-2025-000007. Grund: Falscher Kunde"));
    QCOMPARE(row.value(9).toString(), QString());
    QCOMPARE(row.value(10).toString(), QStringLiteral("Tischlerei Kranz"));
    QCOMPARE(row.value(11).toString(), QStringLiteral("DE89370400440532013000"));
    QCOMPARE(row.value(12).toString(), QStringLiteral("2025-10-31"));
    QCOMPARE(row.value(13).toString(), QStringLiteral("Stornorechnung"));
    QVERIFY(row.value(14).toString().endsWith(QLatin1Char('Z')));
    // The buyer's country kept at issue goes with the cancellation, whatever the partner has now.
    QCOMPARE(value(m_db, QStringLiteral("SELECT customer_country FROM tl_invoices WHERE id=%1"), cancellation)
                 .toString(),
             QStringLiteral("AT"));

    QSqlQuery lines(m_db);
    QVERIFY(
        lines.exec(QStringLiteral("SELECT position,description,unit_price_cents,quantity,discount_bp,tax_bp,"
                                  "source FROM tl_invoice_lines WHERE invoice_id=%1 ORDER BY position")
                       .arg(cancellation)));
    QVERIFY(lines.next());
    QCOMPARE(lines.value(0).toInt(), 1);
    QCOMPARE(lines.value(1).toString(), QStringLiteral("Storno: Leistung 1"));
    QCOMPARE(lines.value(2).toLongLong(), 10000);
    QCOMPARE(lines.value(6).toString(), QStringLiteral("v59_storno"));
    QVERIFY(lines.next());
    QCOMPARE(lines.value(0).toInt(), 3);
    QCOMPARE(lines.value(4).toInt(), 1000);
    QCOMPARE(lines.value(5).toInt(), 700);
    QVERIFY(!lines.next());

    QMap<qint64, qint64> gross;
    QVERIFY(invoiceGrossTotals(m_db, gross));
    QVERIFY(gross.value(original) > 0);
    QCOMPARE(gross.value(cancellation), -gross.value(original));

    // The original's row is untouched; the list shows it cancelled and the cancellation negative.
    QCOMPARE(status(m_db, original), QStringLiteral("Ausgestellt"));
    QCOMPARE(cell(&page, original, 4), QStringLiteral("Storniert"));
    QCOMPARE(cell(&page, cancellation, 1), number);
    QCOMPARE(cell(&page, cancellation, 7), formatCentsDe(gross.value(cancellation)));
    QVERIFY(cell(&page, cancellation, 7).startsWith(QLatin1Char('-')));

    // The cancellation's PDF is drawn into the invoices folder.
    QVERIFY(
        QFileInfo(QDir(dataRootFolder()).filePath(QStringLiteral("Rechnungen/%1.pdf").arg(number))).size() >
        0);

    // A second cancellation passes the first check and is refused by the guard.
    mark(&page, original);
    TlTest::resetPrompts();
    confirmCancellation();
    issueCancellationInvoice(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Stornorechnung"), kGuardText));
    QCOMPARE(counter(m_db, year), 5);
}

void TestInvoiceCancellation::paymentsBlockInsideTheTransaction_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("paid") << false;
    // A reversed payment alone no longer blocks; one still standing beside it does.
    QTest::newRow("one of two payments reversed") << true;
}

void TestInvoiceCancellation::paymentsBlockInsideTheTransaction()
{
    QFETCH(bool, reversed);
    const qint64 original = addIssued(m_db, QStringLiteral("RE-2025-000001"), m_partner);
    pay(m_db, original, 5000);
    if (reversed) {
        mustExec(m_db,
                 QStringLiteral(
                     "INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                     "amount_cents,reason) SELECT id,invoice_id,payment_date,amount_cents,'Fehlbuchung' "
                     "FROM tl_invoice_payments"));
        pay(m_db, original, 1000);
    }
    const int year = QDate::currentDate().year();
    InvoiceManagerWidget page(m_db);
    mark(&page, original);
    TlTest::resetPrompts();
    confirmCancellation();
    issueCancellationInvoice(&page);
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.last(), QStringLiteral("warning|Stornorechnung|") + kGuardText);
    QCOMPARE(counter(m_db, year), 0);
    QCOMPARE(invoiceCount(m_db), 1);
}

void TestInvoiceCancellation::endsSilentlyWithoutReasonOrYes_data()
{
    QTest::addColumn<QVariant>("reason");
    QTest::addColumn<int>("answer");
    QTest::newRow("cancelled input") << QVariant() << int(QMessageBox::Yes);
    QTest::newRow("blank reason") << QVariant(QStringLiteral(" \n  ")) << int(QMessageBox::Yes);
    QTest::newRow("no") << QVariant(QStringLiteral("Doppelt")) << int(QMessageBox::No);
}

void TestInvoiceCancellation::endsSilentlyWithoutReasonOrYes()
{
    QFETCH(QVariant, reason);
    QFETCH(int, answer);
    const qint64 original = addIssued(m_db, QStringLiteral("RE-2025-000001"), m_partner);
    InvoiceManagerWidget page(m_db);
    mark(&page, original);
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(reason);
    TlPrompt::queueAnswer(answer);
    issueCancellationInvoice(&page);
    for (const QString &shown : TlTest::shownPrompts())
        QVERIFY2(shown.startsWith(QLatin1String("text|")) || shown.startsWith(QLatin1String("question|")),
                 qPrintable(shown));
    QCOMPARE(invoiceCount(m_db), 1);
    QCOMPARE(counter(m_db, QDate::currentDate().year()), 0);
}

void TestInvoiceCancellation::stepsTakeTheReason_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("issued");
    QTest::newRow("reason") << QStringLiteral(" Falscher Kunde ") << true;
    QTest::newRow("blank") << QStringLiteral("  ") << false;
}

// The logic asks nothing: the reason is its argument, a blank one is refused.
void TestInvoiceCancellation::stepsTakeTheReason()
{
    QFETCH(QString, reason);
    QFETCH(bool, issued);
    const qint64 original = addIssued(m_db, QStringLiteral("RE-2025-000007"), m_partner);
    CancellationSource source;
    QVERIFY(readCancellableInvoice(nullptr, m_db, original, &source));
    qint64 cancellationId = 0;
    QString number;
    QCOMPARE(commitCancellationInvoice(nullptr, m_db, source, reason, &cancellationId, &number), issued);
    QCOMPARE(invoiceCount(m_db), issued ? 2 : 1);
    if (issued) {
        QCOMPARE(TlTest::shownPrompts(), QStringList());
        QCOMPARE(value(m_db, QStringLiteral("SELECT notes FROM tl_invoices WHERE id=%1"), cancellationId),
                 QVariant(QStringLiteral("Storno zu RE-2025-000007. Grund: Falscher Kunde")));
    } else {
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList{QStringLiteral(
                     "warning|Stornorechnung|Ohne Grund wird keine Stornorechnung ausgestellt.")});
    }
}

void TestInvoiceCancellation::smallBusinessCancellationKeepsItsSnapshot()
{
    const qint64 original = addDraft(m_db, QStringLiteral("ENTW-000001"), m_partner);
    addLine(m_db, original, 1, 12345, 2.0, 0, 1000);
    addLine(m_db, original, 2, 5000, 1.0, 0);
    QString error;
    QVERIFY2(storeInvoiceTaxSnapshot(m_db, original, 27221, &error), qPrintable(error));
    issue(m_db, original, QStringLiteral("RE-2025-000001"));

    InvoiceManagerWidget page(m_db);
    mark(&page, original);
    TlTest::resetPrompts();
    confirmCancellation();
    issueCancellationInvoice(&page);
    const qint64 cancellation =
        TlTest::scalar(m_db, QStringLiteral("SELECT id FROM tl_invoices WHERE cancels_id=%1").arg(original))
            .toLongLong();
    QVERIFY2(cancellation > 0, qPrintable(TlTest::shownPrompts().join('\n')));
    bool small = false;
    QVERIFY(loadInvoiceTaxSnapshot(m_db, cancellation, &small));
    QVERIFY(small);
    // 2 × 123,45 € less 10 % = 222,21 €, plus 50,00 €: the original's positive net.
    QCOMPARE(
        value(m_db,
              QStringLiteral("SELECT amount_cents FROM tl_invoice_tax_snapshots_v12 WHERE invoice_id=%1"),
              cancellation)
            .toLongLong(),
        27221);
}

void TestInvoiceCancellation::correctionDraft()
{
    const qint64 original = addIssued(m_db, QStringLiteral("RE-2025-000001"), m_partner);
    InvoiceManagerWidget page(m_db);
    mark(&page, original);
    confirmCancellation();
    issueCancellationInvoice(&page);

    for (int attempt = 0; attempt < 2; ++attempt) {
        mark(&page, original);
        TlTest::resetPrompts();
        createCorrectionDraft(&page);
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList{QStringLiteral("information|Korrekturentwurf|Der Entwurf wurde angelegt. "
                                            "Zahlungsbedingungen und Leistungsdatum bitte neu prüfen.")});
        const qint64 draft = selectedInvoiceId(&page);
        QCOMPARE(value(m_db, QStringLiteral("SELECT corrects_id FROM tl_invoices WHERE id=%1"), draft)
                     .toLongLong(),
                 original);
        QSqlQuery row(m_db);
        QVERIFY(row.exec(QStringLiteral("SELECT draft_code,status,invoice_date,due_date,customer_city,notes,"
                                        "payment_terms,invoice_number IS NULL,seller_name,service_date,"
                                        "document_kind FROM tl_invoices WHERE id=%1")
                             .arg(draft)));
        QVERIFY(row.next());
        QVERIFY2(QRegularExpression(QStringLiteral("^ENTW-[0-9A-F]{8}$"))
                     .match(row.value(0).toString())
                     .hasMatch(),
                 qPrintable(row.value(0).toString()));
        QCOMPARE(row.value(1).toString(), QStringLiteral("Entwurf"));
        QCOMPARE(row.value(2).toString(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(row.value(3).toString(), QDate::currentDate().addDays(14).toString(Qt::ISODate));
        QCOMPARE(row.value(4).toString(), QStringLiteral("Kassel"));
        QCOMPARE(row.value(5).toString(), QStringLiteral("Bitte pünktlich\nKorrektur zu RE-2025-000001"));
        QCOMPARE(row.value(6).toString(), QString());
        QVERIFY(row.value(7).toBool());
        QCOMPARE(row.value(8).toString(), QString());
        QCOMPARE(row.value(9).toString(), QString());
        QCOMPARE(row.value(10).toString(), QStringLiteral("Rechnung"));
        QCOMPARE(
            TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(position||':'||unit_price_cents||':'||"
                                                "source||':'||description,'|') FROM (SELECT * FROM "
                                                "tl_invoice_lines WHERE invoice_id=%1 ORDER BY position)")
                                     .arg(draft))
                .toString(),
            QStringLiteral("1:10000:frei:Leistung 1|3:3333:frei:Leistung 3"));

        // A second correction is refused while this one exists.
        mark(&page, original);
        TlTest::resetPrompts();
        createCorrectionDraft(&page);
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList{QStringLiteral("warning|Korrekturentwurf|") + kCorrectionRefused});

        if (attempt == 0) {
            // The draft opens in the editor; deleting it frees the original for a new one.
            mark(&page, draft);
            TlTest::resetPrompts();
            TlTest::buttonByText(&page, QStringLiteral("Entwurf bearbeiten"))->click();
            QVERIFY2(
                TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Rechnungsentwurf bearbeiten")),
                qPrintable(TlTest::shownPrompts().join('\n')));
            mustExec(m_db, QStringLiteral("DELETE FROM tl_invoices WHERE id=?"), {draft});
        }
    }
}

void TestInvoiceCancellation::correctionNeedsACancelledOriginal()
{
    const qint64 original = addIssued(m_db, QStringLiteral("RE-2025-000001"), m_partner);
    InvoiceManagerWidget page(m_db);
    mark(&page, original);
    TlTest::resetPrompts();
    createCorrectionDraft(&page);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|Korrekturentwurf|") + kCorrectionRefused});
    QCOMPARE(invoiceCount(m_db), 1);

    // Without notes the text starts with the line feed; nothing marked does nothing.
    const qint64 bare = addDraft(m_db, QStringLiteral("ENTW-000009"), m_partner);
    addLine(m_db, bare, 1, 500);
    issue(m_db, bare, QStringLiteral("RE-2025-000009"));
    reloadInvoiceList(&page);
    mark(&page, bare);
    confirmCancellation();
    issueCancellationInvoice(&page);
    mark(&page, bare);
    TlTest::resetPrompts();
    createCorrectionDraft(&page);
    QCOMPARE(
        value(m_db, QStringLiteral("SELECT notes FROM tl_invoices WHERE corrects_id=%1"), bare).toString(),
        QStringLiteral("\nKorrektur zu RE-2025-000009"));
    page.invoiceTable()->setCurrentCell(-1, -1);
    TlTest::resetPrompts();
    const qint64 before = invoiceCount(m_db);
    createCorrectionDraft(&page);
    QVERIFY(TlTest::shownPrompts().isEmpty());
    QCOMPARE(invoiceCount(m_db), before);
}

void TestInvoiceCancellation::advanceHistory()
{
    // Two advances, the later one inserted first: the box lists them by invoice date.
    auto advance = [&](const QString &number, const QString &date, qint64 net) {
        const qint64 id =
            addDraft(m_db, QStringLiteral("ENTW-") + number, m_partner, QStringLiteral("Abschlagsrechnung"));
        mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET invoice_date=? WHERE id=?"), {date, id});
        addLine(m_db, id, 1, net);
        issue(m_db, id, number);
        return id;
    };
    const qint64 later = advance(QStringLiteral("RE-2026-000002"), QStringLiteral("2026-02-01"), 200000);
    const qint64 earlier = advance(QStringLiteral("RE-2026-000001"), QStringLiteral("2026-01-05"), 100000);
    const qint64 final =
        addDraft(m_db, QStringLiteral("ENTW-000003"), m_partner, QStringLiteral("Schlussrechnung"));
    addLine(m_db, final, 1, 500000);
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?),(?,?)"),
             {later, final, earlier, final});
    issue(m_db, final, QStringLiteral("RE-2026-000003"));
    const qint64 standard = addIssued(m_db, QStringLiteral("RE-2026-000004"), m_partner);
    const qint64 draft = addDraft(m_db, QStringLiteral("ENTW-000005"), m_partner);

    InvoiceManagerWidget page(m_db);
    const QString both = QStringLiteral("RE-2026-000001 (1.190,00 €) → RE-2026-000003\n"
                                        "RE-2026-000002 (2.380,00 €) → RE-2026-000003");
    const QList<std::pair<qint64, QString>> cases = {
        {final, both},
        {later, QStringLiteral("RE-2026-000002 (2.380,00 €) → RE-2026-000003")},
        {standard, QStringLiteral("Zu diesem Beleg ist keine Abschlagsverrechnung gespeichert.")},
        {draft, QStringLiteral("Zu diesem Beleg ist keine Abschlagsverrechnung gespeichert.")}};
    for (const auto &[id, text] : cases) {
        mark(&page, id);
        TlTest::resetPrompts();
        showAdvanceHistory(&page);
        QCOMPARE(TlTest::shownPrompts(), QStringList{QStringLiteral("information|Abschlagsverlauf|") + text});
    }
    page.invoiceTable()->setCurrentCell(-1, -1);
    TlTest::resetPrompts();
    showAdvanceHistory(&page);
    QVERIFY(TlTest::shownPrompts().isEmpty());
}

void TestInvoiceCancellation::seededDatabaseThroughTheMenus()
{
    QString error;
    QVERIFY2(seedInvoiceDemoData(m_db, QDate::currentDate(), &error), qPrintable(error));
    const qint64 invoices = invoiceCount(m_db);
    const qint64 unpaid =
        TlTest::scalar(m_db,
                       QStringLiteral("SELECT id FROM tl_invoices i WHERE status='Ausgestellt' AND "
                                      "document_kind='Rechnung' AND NOT EXISTS(SELECT 1 FROM tl_invoices c "
                                      "WHERE c.cancels_id=i.id) AND NOT EXISTS(SELECT 1 FROM "
                                      "tl_invoice_payments p WHERE p.invoice_id=i.id) ORDER BY id LIMIT 1"))
            .toLongLong();
    const qint64 final = TlTest::scalar(m_db, QStringLiteral("SELECT id FROM tl_invoices WHERE "
                                                             "document_kind='Schlussrechnung' AND "
                                                             "status='Ausgestellt' LIMIT 1"))
                             .toLongLong();
    QVERIFY(unpaid > 0 && final > 0);
    InvoiceManagerWidget page(m_db);
    QMenu menu;
    fillInvoiceActionsMenu(&page, &menu);
    auto entry = [&](int index) { return menu.actions().at(index); };

    mark(&page, unpaid);
    TlTest::resetPrompts();
    confirmCancellation(QStringLiteral("Doppelt erfasst"));
    entry(1)->trigger();
    const qint64 cancellation =
        value(m_db, QStringLiteral("SELECT id FROM tl_invoices WHERE cancels_id=%1"), unpaid).toLongLong();
    QVERIFY2(cancellation > 0, qPrintable(TlTest::shownPrompts().join('\n')));
    QCOMPARE(cell(&page, unpaid, 4), QStringLiteral("Storniert"));
    QVERIFY(cell(&page, cancellation, 7).startsWith(QLatin1Char('-')));

    mark(&page, unpaid);
    TlTest::resetPrompts();
    entry(2)->trigger();
    const qint64 draft = selectedInvoiceId(&page);
    QCOMPARE(
        value(m_db, QStringLiteral("SELECT corrects_id FROM tl_invoices WHERE id=%1"), draft).toLongLong(),
        unpaid);
    TlTest::resetPrompts();
    TlTest::buttonByText(&page, QStringLiteral("Entwurf bearbeiten"))->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Rechnungsentwurf bearbeiten")));

    mark(&page, final);
    TlTest::resetPrompts();
    entry(3)->trigger();
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("information|Abschlagsverlauf|RE-")) &&
                 shown.first().contains(QStringLiteral(" → ")),
             qPrintable(shown.first()));

    TlTest::resetPrompts();
    TlTest::buttonByText(&page, QStringLiteral("Testrechnungen bereinigen ..."))->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Bereinigung nicht moeglich")));
    QCOMPARE(invoiceCount(m_db), invoices + 2);
}

TL_TEST_MAIN(TestInvoiceCancellation)
#include "tst_invoice_cancellation.moc"
