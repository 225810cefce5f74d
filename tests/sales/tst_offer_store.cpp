/*
 * Drives the offer functions against databases made by the fixture and checks the returned flag,
 * the OfferFailure texts and the rows left in the tables. Inputs are built by freeLine and
 * offerFor, saved through storeOffer and read back as one joined string, so a single comparison
 * covers many columns. Saving with an id set updates that offer, while leaving the id alone
 * creates a new one. The take-over tests insert their offers through the fixture instead, so they
 * rest on takeOverOfferIntoDraft and not on storeOffer.
 */
#include "sales/offer_store.h"
#include "tests/sales/offer_fixture.h"

using namespace OfferFixture;

namespace {

// The defaults reappear in the expected strings: freeLine("D", 50) reads back as
// D:Std:1.0:50:0:1900:frei, so changing a default here breaks those comparisons.
OfferLine freeLine(const QString &description, qint64 cents, double quantity = 1.0, int taxBp = 1900,
                   const QString &source = QStringLiteral("frei"))
{
    OfferLine line;
    line.description = description;
    line.unit = QStringLiteral("Std");
    line.quantity = quantity;
    line.unit_price_cents = cents;
    line.tax_bp = taxBp;
    line.source = source;
    return line;
}

// An omitted validUntil is an invalid QDate and becomes the offer date plus 30 days, so 2027-02-01
// gives 2027-03-03. The id is left alone; a test that saves over an existing offer sets it
// afterwards.
OfferDocument offerFor(qint64 partnerId, const QDate &date, const QDate &validUntil = QDate())
{
    OfferDocument offer;
    offer.partnerId = partnerId;
    offer.offerDate = date;
    offer.validUntil = validUntil.isValid() ? validUntil : date.addDays(30);
    return offer;
}

} // namespace

// Saving offers and taking them over into drafts, without widgets.
class TestOfferStore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so recorded prompts do not
    // carry over.
    void init() { TlTest::resetPrompts(); }
    void numberFollowsTheOfferDate();
    void checksRefuseBeforeWriting_data();
    void checksRefuseBeforeWriting();
    void unpricedCatalogueLines();
    void partnerMustBeACustomerOrTheOffersOwn();
    void failedLineLeavesNothing();
    void takeOverCopiesAndLeavesTheOffer();
    void takeOverRefusals();

private:
    // Data rows run on one and the same test object, so the counter gives each row a database name
    // of its own: checks_1 to checks_5 in a full run.
    int m_round = 0;
};

void TestOfferStore::numberFollowsTheOfferDate()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("numbers"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    // Saved today (whatever year that is), dated in the last days of 2025.
    QString number;
    qint64 id = 0;
    OfferFailure failure;
    // The id is kept because the third save below updates this same offer.
    QVERIFY(storeOffer(db, offerFor(partner, QDate(2025, 12, 31)), {freeLine(QStringLiteral("A"), 100)}, &id,
                       &number, &failure));
    QCOMPARE(number, QStringLiteral("ANG-2025-000001"));
    // The year part follows the offer date, but the running part does not restart with it: the
    // first offer of 2026 gets 000002, not 000001. The id pointer may be null when the caller has
    // no use for it.
    QVERIFY(storeOffer(db, offerFor(partner, QDate(2026, 1, 1)), {freeLine(QStringLiteral("B"), 100)},
                       nullptr, &number, &failure));
    QCOMPARE(number, QStringLiteral("ANG-2026-000002"));

    // A later save into another year keeps the number; the lines are replaced as a whole.
    OfferDocument moved = offerFor(partner, QDate(2027, 2, 1));
    // With the id set, storeOffer changes the first offer instead of adding a third.
    moved.id = id;
    // The blanks and line breaks around the text must be gone in the stored notes.
    moved.notes = QStringLiteral("  Gilt nur bei Auftrag bis Ende Februar.\n ");
    QVERIFY2(storeOffer(db, moved, {freeLine(QStringLiteral("C"), 250, 2), freeLine(QStringLiteral("D"), 50)},
                        nullptr, &number, &failure),
             qPrintable(failure.text));
    QCOMPARE(number, QStringLiteral("ANG-2025-000001"));
    // The city is not part of the input, so Kassel can only come from the partner's own record.
    // Joining with || yields NULL as soon as one column is NULL, so a missing value fails the
    // comparison too.
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT offer_number||'|'||offer_date||'|'||valid_until||'|'||notes||'|'"
                                    "||customer_city FROM tl_offers WHERE id=%1")
                         .arg(id))
                 .toString(),
             QStringLiteral(
                 "ANG-2025-000001|2027-02-01|2027-03-03|Gilt nur bei Auftrag bis Ende Februar.|Kassel"));
    // Line A from the first save must be gone, and the new lines count from position 1 again.
    QCOMPARE(offerLines(db, id), QStringLiteral("1::C:Std:2.0:250:0:1900:frei/2::D:Std:1.0:50:0:1900:frei"));
    // Looks at the whole table, so neither the inserts nor the update may leave an offer under a
    // TMP- number.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_offers WHERE offer_number LIKE 'TMP-%'"))
            .toInt(),
        0);
    // Six digits are a minimum width and not a limit: a seven-digit number is written out in full.
    QCOMPARE(offerNumberFor(2026, 1234567), QStringLiteral("ANG-2026-1234567"));
}

void TestOfferStore::checksRefuseBeforeWriting_data()
{
    // The fetched types must match these columns, and the values in a row follow the order in
    // which the columns are added.
    QTest::addColumn<int>("validDays");
    QTest::addColumn<QString>("description");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("noLines");
    QTest::addColumn<QString>("title"); // empty: saved
    QTest::addColumn<QString>("text");
    // Boundary case: an offer may expire on the very day it is dated.
    QTest::newRow("valid on the offer day") << 0 << "Montage" << 1.0 << false << ""
                                            << "";
    QTest::newRow("valid a day before") << -1 << "Montage" << 1.0 << false << "Datum"
                                        << "Das Gültigkeitsdatum liegt vor dem Angebotsdatum.";
    // The validity date is wrong here as well, yet the message about missing lines is expected.
    // This pins the order of the checks: lines first, then dates.
    QTest::newRow("no lines") << -1 << "Montage" << 1.0 << true << "Angebot"
                              << "Bitte mindestens eine Position erfassen.";
    // Whitespace alone does not count as a description.
    QTest::newRow("blank description") << 30 << " \n\t" << 1.0 << false << "Position"
                                       << "Ungültige Position.";
    QTest::newRow("quantity 0") << 30 << "Montage" << 0.0 << false << "Position"
                                << "Ungültige Position.";
}

void TestOfferStore::checksRefuseBeforeWriting()
{
    QFETCH(int, validDays);
    QFETCH(QString, description);
    QFETCH(double, quantity);
    QFETCH(bool, noLines);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("checks_%1").arg(++m_round));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    const QDate date(2026, 5, 4);
    QList<OfferLine> lines;
    // The line under test comes second, behind a valid one, so checking only the first line would
    // not be enough to pass.
    if (!noLines)
        lines << freeLine(QStringLiteral("Anfahrt"), 3500) << freeLine(description, 1000, quantity);
    OfferFailure failure;
    const bool saved =
        storeOffer(db, offerFor(partner, date, date.addDays(validDays)), lines, nullptr, nullptr, &failure);
    // Title and text are compared on success too, so a save that works must leave both empty.
    QCOMPARE(saved, title.isEmpty());
    QCOMPARE(failure.title, title);
    QCOMPARE(failure.text, text);
    // A refused offer must not leave a header row behind either.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_offers")).toInt(), saved ? 1 : 0);
}

void TestOfferStore::unpricedCatalogueLines()
{
    const QString catalogue = QStringLiteral("datanorm_ungeprueft");
    // The function has to look past the first line, because only the second one matches.
    QVERIFY(hasUnpricedCatalogueLine(
        {freeLine(QStringLiteral("A"), 100), freeLine(QStringLiteral("B"), 0, 1, 1900, catalogue)}));
    // A price of one cent already counts as priced.
    QVERIFY(!hasUnpricedCatalogueLine({freeLine(QStringLiteral("B"), 1, 1, 1900, catalogue)}));
    // A zero price matters only together with the catalogue source; a free line may cost nothing.
    QVERIFY(!hasUnpricedCatalogueLine({freeLine(QStringLiteral("A"), 0)}));
}

void TestOfferStore::partnerMustBeACustomerOrTheOffersOwn()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("partners"));
    const qint64 customer = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    // The last argument makes this partner a non-customer, which a new offer must refuse.
    const qint64 supplier = addCustomer(db, QStringLiteral("Großhandel Nord"), QStringLiteral(""), false);
    OfferFailure failure;
    QVERIFY(!storeOffer(db, offerFor(supplier, QDate(2026, 5, 4)), {freeLine(QStringLiteral("A"), 100)},
                        nullptr, nullptr, &failure));
    QCOMPARE(failure.title, QStringLiteral("Speichern fehlgeschlagen"));
    QVERIFY(failure.critical);
    // Only the start is fixed, so the detail after the colon may change without breaking the test.
    QVERIFY(failure.text.startsWith(QStringLiteral("Kunde nicht gefunden: ")));

    // A customer who became a supplier after the offer was written stays its partner.
    qint64 id = 0;
    QVERIFY(storeOffer(db, offerFor(customer, QDate(2026, 5, 4)), {freeLine(QStringLiteral("A"), 100)}, &id,
                       nullptr, &failure));
    // The name changes along with the role, so the check at the end can tell whether the second
    // save read the partner again.
    mustExec(
        db,
        QStringLiteral(
            "UPDATE business_partners SET is_customer=0, is_supplier=1, name='Frieda Stein-Berg' WHERE id=?"),
        {customer});
    // The same partner would now be refused for a new offer. It is accepted because the offer with
    // this id already belongs to it.
    OfferDocument again = offerFor(customer, QDate(2026, 5, 4));
    again.id = id;
    QVERIFY2(storeOffer(db, again, {freeLine(QStringLiteral("A"), 100)}, nullptr, nullptr, &failure),
             qPrintable(failure.text));
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT partner_id||'|'||customer_name FROM tl_offers")).toString(),
        QStringLiteral("%1|Frieda Stein-Berg").arg(customer));
}

void TestOfferStore::failedLineLeavesNothing()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("rollback"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    qint64 id = 0;
    OfferFailure failure;
    QVERIFY(storeOffer(db, offerFor(partner, QDate(2026, 5, 4)), {freeLine(QStringLiteral("Alt"), 100)}, &id,
                       nullptr, &failure));
    // Header and lines together serve as the reference for the comparison at the end.
    const QString before = offerRow(db, id) + offerLines(db, id);
    // The abort comes only at position 2, so a two-line save fails partway and whatever it wrote
    // before that point has to be undone.
    mustExec(
        db, QStringLiteral("CREATE TRIGGER refuse_second BEFORE INSERT ON tl_offer_lines WHEN NEW.position=2 "
                           "BEGIN SELECT RAISE(ABORT,'zweite Position abgelehnt'); END"));
    const QList<OfferLine> two = {freeLine(QStringLiteral("Neu 1"), 100),
                                  freeLine(QStringLiteral("Neu 2"), 200)};
    QVERIFY(!storeOffer(db, offerFor(partner, QDate(2026, 6, 1)), two, nullptr, nullptr, &failure));
    QVERIFY2(failure.text.contains(QStringLiteral("zweite Position abgelehnt")), qPrintable(failure.text));
    // An update is the harder case: the new date and the replaced line must both be rolled back,
    // so that "Alt" is still there afterwards.
    OfferDocument existing = offerFor(partner, QDate(2026, 6, 1));
    existing.id = id;
    QVERIFY(!storeOffer(db, existing, two, nullptr, nullptr, &failure));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_offers")).toInt(), 1);
    QCOMPARE(offerRow(db, id) + offerLines(db, id), before);
}

void TestOfferStore::takeOverCopiesAndLeavesTheOffer()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("takeover"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    const qint64 offer = addOffer(db, QStringLiteral("ANG-2026-000007"), partner,
                                  QStringLiteral("Frieda Stein"), QStringLiteral("2026-03-02"), true);
    // The three lines differ in source, tax and price, with a zero price and a CR LF inside a
    // description, so that a copy which normalises or drops values is noticed.
    addOfferLine(db, offer, 1, 4800, 700, QStringLiteral("artikelstamm"), QStringLiteral("Rohr\r\nverzinkt"));
    addOfferLine(db, offer, 2, 0, 1900, QStringLiteral("datanorm_ungeprueft"));
    addOfferLine(db, offer, 3, 1234, 1600);
    // The draft takes the customer data as the offer stored them.
    mustExec(db, QStringLiteral("UPDATE business_partners SET name='Umbenannt', city='Fulda'"));
    const QString offerBefore = offerRow(db, offer) + offerLines(db, offer);

    QStringList codes;
    QList<qint64> ids;
    // Taking over does not use up the offer: the second round must succeed and give a separate
    // draft.
    for (int round = 0; round < 2; ++round) {
        qint64 draftId = 0;
        QString code;
        OfferFailure failure;
        // A due date equal to the invoice date is allowed. The blanks around "Sofort" must not
        // reach the stored payment terms.
        QVERIFY2(takeOverOfferIntoDraft(db, offer, QDate(2026, 4, 1), QDate(2026, 4, 1),
                                        QStringLiteral("  Sofort "), &draftId, &code, &failure),
                 qPrintable(failure.text));
        codes << code;
        ids << draftId;
        QCOMPARE(draftLines(db, draftId), offerLines(db, offer));
    }
    QCOMPARE(codes, (QStringList{QStringLiteral("ENTW-000001"), QStringLiteral("ENTW-000002")}));
    // COALESCE is needed because a draft has no invoice number: a NULL would blank out the joined
    // row, and group_concat skips NULLs. Both drafts give the same text, so their order in the
    // result does not matter.
    QCOMPARE(
        TlTest::scalar(
            db, QStringLiteral("SELECT group_concat(source_offer_id||'|'||status||'|'||document_kind||'|'"
                               "||invoice_date||'|'||due_date||'|'||partner_id||'|'||customer_name||'|'"
                               "||customer_city||'|'||notes||'|'||payment_terms||'|'||"
                               "COALESCE(invoice_number,'-'), '/') FROM tl_invoices"))
            .toString(),
        QStringLiteral(
            "%1|Entwurf|Rechnung|2026-04-01|2026-04-01|%2|Frieda Stein|Kassel|Hinweis|Sofort|-/%1|Entwurf|"
            "Rechnung|2026-04-01|2026-04-01|%2|Frieda Stein|Kassel|Hinweis|Sofort|-")
            .arg(offer)
            .arg(partner));
    // Taking over must not alter the offer itself, neither its header nor its lines.
    QCOMPARE(offerRow(db, offer) + offerLines(db, offer), offerBefore);
}

void TestOfferStore::takeOverRefusals()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("takeover_refused"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    // This offer has no lines yet, which is the reason for the first refusal.
    const qint64 empty =
        addOffer(db, QStringLiteral("ANG-2026-000001"), partner, QStringLiteral("Frieda Stein"));
    OfferFailure failure;
    QVERIFY(!takeOverOfferIntoDraft(db, empty, QDate(2026, 4, 1), QDate(2026, 4, 15), QString(), nullptr,
                                    nullptr, &failure));
    QCOMPARE(failure.title, QStringLiteral("Rechnungsentwurf"));
    QVERIFY(failure.text.startsWith(QStringLiteral("Positionen konnten nicht uebernommen werden: ")));
    QVERIFY(!takeOverOfferIntoDraft(db, 999, QDate(2026, 4, 1), QDate(2026, 4, 15), QString(), nullptr,
                                    nullptr, &failure));
    QVERIFY(failure.text.startsWith(QStringLiteral("Angebot nicht gefunden: ")));
    // With a line in place the offer itself is fit to take over, so the next refusal can only come
    // from the due date, which lies one day before the invoice date.
    addOfferLine(db, empty, 1, 100);
    QVERIFY(!takeOverOfferIntoDraft(db, empty, QDate(2026, 4, 2), QDate(2026, 4, 1), QString(), nullptr,
                                    nullptr, &failure));
    QCOMPARE(failure.title, QStringLiteral("Faelligkeitsdatum"));
    // Checked after the three refusals together, so none of them may leave a draft header or stray
    // lines.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")).toInt(), 0);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines")).toInt(), 0);
}

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
TL_TEST_MAIN(TestOfferStore)
#include "tst_offer_store.moc"
