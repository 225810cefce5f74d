/*
 * Fills a database that has no invoices with a set of demo invoices, drafts, payments and
 * reversals dated relative to a given day. demoInvoices describes the documents, and
 * seedInvoiceDemoData writes them in list order through Seeder, which runs each statement and
 * remembers the last row id. The order matters, because a cancellation or a final invoice refers
 * to an earlier entry by its index and needs the id and number stored for it. Each document is
 * inserted as a draft, gets its lines and is then issued if it should be. All writing happens in
 * one transaction, and the number counters are raised at its end.
 */
#include "sales/invoice_demo_data.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "sales/invoice_states.h"

#include <QList>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <optional>
#include <vector>

namespace {

// One invoice line. The texts are UTF-8 literals and must be read with QString::fromUtf8, since
// many hold umlauts.
struct DemoLine
{
    // An empty sku marks a free line: it is stored with the source "frei" instead of
    // "artikelstamm".
    const char *sku;
    const char *description;
    const char *unit;
    double quantity;
    // Net price of one unit, before tax.
    qint64 priceCents;
    // Tax rate in basis points: 1900 is 19 %, 700 is 7 %.
    int taxBp;
};

// A payment for an issued invoice. Entries with issued set to false never reach the code that
// stores payments.
struct DemoPayment
{
    // Counted from today like the invoice's own offset, not from the invoice date: -410 on an
    // invoice of day -420 is a payment ten days after it.
    int dayOffset;
    qint64 cents; // 0: the full gross amount
    const char *method;
    const char *reference;
    const char *reversalReason; // reversed the next day when set
};

// One document of the demo set. The entries are filled by position, so a new field belongs behind
// the existing ones, with a default.
struct DemoInvoice
{
    int dayOffset; // invoice date relative to today
    int dueDays;
    // Taken modulo the number of customers, so it is valid even when fewer than three exist.
    int partner; // index into the customers found
    QLatin1StringView kind;
    const char *terms;
    std::vector<DemoLine> lines;
    std::vector<DemoPayment> payments;
    // False leaves the document a draft without number, seller data or payments.
    bool issued = true;
    // Must point to an issued entry earlier in the list, because its id and number are looked up
    // while this one is written.
    int cancels = -1; // index of the invoice this one cancels
    // The same rule as for cancels: the advance has to come earlier and be issued.
    int deducts = -1; // index of the advance this final invoice deducts
    const char *reason = "";
    // Added to the invoice date, not to today: the advance of day -300 with 28 gets a service date
    // on day -272.
    int serviceDays = 0; // service date relative to the invoice date
};

// The demo company of tlprobe's company profile, as issuing snapshots it.
const char *const kSellerName = "Tischlerei Kranz GmbH";
const char *const kSellerStreet = "Werkstattweg 12";
const char *const kSellerZip = "99084";
const char *const kSellerCity = "Erfurt";
const char *const kSellerTaxId = "151/123/45678";
const char *const kSellerVatId = "DE287654321";
const char *const kSellerIban = "DE02120300000000202051";

// The entries run from the oldest to today, so the numbers given in list order also rise with the
// date within a year. The values of cancels and deducts are positions in this list; inserting an
// entry before them means adjusting them.
std::vector<DemoInvoice> demoInvoices()
{
    const char *terms14 = "Zahlbar innerhalb von 14 Tagen ohne Abzug.";
    const char *terms30 = "Zahlbar innerhalb von 30 Tagen ohne Abzug.";
    std::vector<DemoInvoice> list;
    list.push_back({-420,
                    14,
                    0,
                    InvoiceKind::Invoice,
                    terms14,
                    {{"DR-100", "Dachrinne Zink erneuern, inkl. Halter", "m", 18.5, 4200, 1900},
                     {"", "Arbeitszeit Geselle", "Std", 6, 5800, 1900}},
                    {{-410, 0, "Überweisung", "RE Dachrinne", nullptr}}});
    list.push_back({-380,
                    14,
                    1,
                    InvoiceKind::Invoice,
                    terms14,
                    {{"FB-20", "Fensterbank Granit 125 x 25 cm", "ST", 2, 12900, 1900}},
                    {}});
    // It has no lines of its own, because the seeding copies those of the invoice it cancels.
    DemoInvoice storno{-370, 0, 1, InvoiceKind::Cancellation, "", {}, {}};
    // Index 1 is the invoice of day -380 just above.
    storno.cancels = 1;
    storno.reason = "Falsche Rechnungsanschrift";
    list.push_back(storno);
    DemoInvoice advance{-300,
                        14,
                        2,
                        InvoiceKind::Advance,
                        terms14,
                        {{"", "1. Abschlag Badsanierung laut Angebot", "Stk", 1, 250000, 1900}},
                        {{-292, 0, "Überweisung", "Abschlag Bad", nullptr}}};
    // A prepayment: the work it pays for is planned for later.
    advance.serviceDays = 28;
    list.push_back(advance);
    // Paid in full and not yet settled: the draft for its final invoice comes last.
    DemoInvoice roofAdvance{-60,
                            14,
                            0,
                            InvoiceKind::Advance,
                            terms14,
                            {{"", "1. Abschlag Dachausbau laut Angebot", "Stk", 1, 400000, 1900}},
                            {{-55, 0, "Überweisung", "Abschlag Dachausbau", nullptr}}};
    // Also a prepayment, so it exports as one.
    roofAdvance.serviceDays = 21;
    list.push_back(roofAdvance);
    list.push_back({-45,
                    14,
                    0,
                    InvoiceKind::Invoice,
                    terms14,
                    {{"WA-01", "Wartung Gas-Brennwerttherme", "ST", 1, 18900, 1900},
                     {"", "Kleinmaterial, Dichtungen", "Stk", 1, 2340, 1900}},
                    {}});
    // Mixes two tax rates and two payments. The lines come to 1319.62 gross; the 200.00 are
    // reversed a day later and the 150.00 stay, which leaves 1169.62 open.
    list.push_back({-30,
                    30,
                    1,
                    InvoiceKind::Invoice,
                    terms30,
                    {{"ZA-12", "Holzzaun Lärche, Feld 1,80 m", "m", 12, 6400, 1900},
                     {"", "Montage Zaunanlage", "Std", 5, 5200, 1900},
                     {"PF-3", "Heckenpflanzen Liguster", "ST", 20, 450, 700}},
                    {{-25, 20000, "Überweisung", "Zaun Anzahlung", "Zahlung gehört zu einem anderen Beleg"},
                     {-10, 15000, "Bar", "Teilzahlung Zaun", nullptr}}});
    DemoInvoice finalInvoice{-20,
                             30,
                             2,
                             InvoiceKind::Final,
                             terms30,
                             {{"", "Badsanierung komplett laut Angebot", "Stk", 1, 840000, 1900},
                              {"FL-60", "Feinsteinzeug 60 x 60 cm, verlegt", "m²", 24.5, 3990, 1900}},
                             {}};
    // Index 3 is the advance of day -300, which has the same partner index, so both documents go
    // to one customer.
    finalInvoice.deducts = 3;
    list.push_back(finalInvoice);
    list.push_back(
        {-3,
         14,
         2,
         InvoiceKind::Invoice,
         terms14,
         {{"", "Notdienst Rohrbruch Küche", "Stk", 1, 14500, 1900}, {"", "Anfahrt", "Stk", 1, 3500, 1900}},
         {}});
    DemoInvoice draft1{0,       14,
                       0,       InvoiceKind::Invoice,
                       terms14, {{"CP-1", "Carport Fichte 3 x 5 m, Montage", "ST", 1, 289000, 1900}},
                       {}};
    draft1.issued = false;
    list.push_back(draft1);
    DemoInvoice draft2{0,
                       30,
                       1,
                       InvoiceKind::Invoice,
                       terms30,
                       {{"", "Heizkörper tauschen, Typ 22", "ST", 3, 31500, 1900},
                        {"", "Arbeitszeit Meister", "Std", 2.5, 7200, 1900}},
                       {}};
    draft2.issued = false;
    list.push_back(draft2);
    // It is stored as a plain invoice draft, and deducts stays -1, so nothing links it to the roof
    // advance yet. Both use partner index 0 and thus share the customer.
    DemoInvoice finalDraft{0,
                           30,
                           0,
                           InvoiceKind::Invoice,
                           terms30,
                           {{"", "Dachausbau komplett laut Angebot", "Stk", 1, 1150000, 1900},
                            {"DF-78", "Dachfenster 78 x 118 cm, eingebaut", "ST", 2, 64000, 1900}},
                           {}};
    finalDraft.issued = false;
    list.push_back(finalDraft);
    return list;
}

// The customer data an invoice row keeps as its own copy, beside the partner id.
struct Customer
{
    qint64 id = 0;
    QString name, street, zip, city;
};

// Runs the statements of the seeding on one connection and puts the driver's text into the
// caller's error string, which may be null. It opens no transaction itself.
class Seeder
{
public:
    Seeder(QSqlDatabase db, QString *error) : m_db(db), m_error(error) {}

    // Prepares, binds the values in the order of the marks and runs the statement. False means the
    // error text is set, so callers just return.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        if (!query.prepare(sql)) {
            setError(query);
            return false;
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            setError(query);
            return false;
        }
        // Replaced by each successful call, so a caller that needs an id has to fetch it before
        // the next exec.
        m_lastId = query.lastInsertId().toLongLong();
        return true;
    }
    qint64 lastId() const { return m_lastId; }

    // Up to three active customers, the oldest ids first. No value means the query failed, while
    // an empty list means there are none; the caller treats the two differently.
    std::optional<QList<Customer>> customers()
    {
        QList<Customer> found;
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT id,name,street,zip,city FROM business_partners "
                                       "WHERE is_customer=1 AND active=1 ORDER BY id LIMIT 3"))) {
            setError(query);
            return std::nullopt;
        }
        while (query.next())
            found.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString(), query.value(4).toString()});
        return found;
    }

private:
    void setError(const QSqlQuery &query)
    {
        if (m_error)
            *m_error = query.lastError().text();
    }

    QSqlDatabase m_db;
    QString *m_error;
    qint64 m_lastId = 0;
};

qint64 grossOf(const std::vector<DemoLine> &lines)
{
    qint64 gross = 0;
    for (const DemoLine &line : lines) {
        const qint64 net = lineNetCents(line.priceCents, line.quantity, 0);
        gross += net + basisPointShare(net, line.taxBp);
    }
    return gross;
}

} // namespace

// A single existing invoice, even a draft, makes this return true without writing, so a second
// call adds nothing. beforeIssue may be empty; when set, it runs for each document about to be
// issued, and its false stops the seeding.
bool seedInvoiceDemoData(QSqlDatabase db, const QDate &today, QString *error,
                         const DemoIssueHook &beforeIssue)
{
    Seeder seed(db, error);
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM tl_invoices")) || !count.next()) {
        if (error)
            *error = count.lastError().text();
        return false;
    }
    const bool filled = count.value(0).toLongLong() > 0;
    // Closes the reading statement before the transaction starts.
    count.finish();
    if (filled)
        return true;

    // Every return before the commit at the end leaves the demo data uncommitted, so the set is
    // stored complete or not at all.
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }

    std::optional<QList<Customer>> customers = seed.customers();
    if (!customers)
        return false;
    // Customers are added only when there are none. One or two existing ones are used as they are
    // and share the documents.
    if (customers->isEmpty()) {
        const char *const fallback[][5] = {
            {"K-90001", "Bäckerei Sommer", "Lindenallee 12", "34119", "Kassel"},
            {"K-90002", "Familie Wagner", "Am Hang 3", "34225", "Baunatal"},
            {"K-90003", "Praxis Dr. Hoffmann", "Ständeplatz 7", "34117", "Kassel"}};
        for (const auto &row : fallback) {
            if (!seed.exec(
                    QStringLiteral("INSERT INTO business_partners(customer_number,name,street,zip,city,"
                                   "is_customer,is_supplier) VALUES(?,?,?,?,?,1,0)"),
                    {QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2]),
                     QString::fromUtf8(row[3]), QString::fromUtf8(row[4])}))
                return false;
        }
        // Read again to get the new row ids. The INSERT does not set active, so this also makes
        // sure that the new rows count as active customers.
        customers = seed.customers();
        if (!customers || customers->isEmpty())
            return false;
    }

    const std::vector<DemoInvoice> invoices = demoInvoices();
    // ids and numbers run parallel to invoices. Later entries find the document they cancel or
    // deduct there, and a draft keeps an empty number.
    std::vector<qint64> ids(invoices.size(), 0);
    std::vector<QString> numbers(invoices.size());
    QMap<int, int> lastNumberByYear;

    for (std::size_t i = 0; i < invoices.size(); ++i) {
        const DemoInvoice &invoice = invoices[i];
        // With two customers, index 2 falls back to the first one. Documents with equal indexes
        // still share a customer, as an advance and its final invoice must.
        const Customer &customer = customers->at(invoice.partner % customers->size());
        const QDate date = today.addDays(invoice.dayOffset);
        const QString iso = date.toString(Qt::ISODate);
        const QString due = date.addDays(invoice.dueDays).toString(Qt::ISODate);

        QString number;
        if (invoice.issued) {
            // The counter belongs to the year of the invoice date, not to today's year. A year
            // seen for the first time starts at 0 in the map, so its first number ends in 000001.
            // Drafts use up no number.
            const int counter = ++lastNumberByYear[date.year()];
            number = QStringLiteral("RE-%1-%2").arg(date.year()).arg(counter, 6, 10, QLatin1Char('0'));
        }

        // Cancellations take their own path, because header and lines are copied from the stored
        // original and the number is already set by the INSERT.
        if (invoice.cancels >= 0) {
            const std::size_t original = std::size_t(invoice.cancels);
            // As the cancellation routine writes it: a draft that copies the original, then issued.
            if (!seed.exec(
                    QStringLiteral(
                        "INSERT INTO tl_invoices(draft_code,invoice_number,status,invoice_date,due_date,"
                        "partner_id,customer_name,customer_street,customer_zip,customer_city,notes,"
                        "payment_terms,seller_name,seller_street,seller_zip,seller_city,seller_tax_id,"
                        "seller_vat_id,seller_iban,service_date,document_kind,cancels_id) "
                        "SELECT ?,?,'Entwurf',?,?,partner_id,customer_name,customer_street,customer_zip,"
                        "customer_city,?,'',seller_name,seller_street,seller_zip,seller_city,seller_tax_id,"
                        "seller_vat_id,seller_iban,service_date,'Stornorechnung',id FROM tl_invoices "
                        "WHERE id=?"),
                    {QStringLiteral("ST-") + number, number, iso, iso,
                     QStringLiteral("Storno zu %1. Grund: %2")
                         .arg(numbers[original], QString::fromUtf8(invoice.reason)),
                     ids[original]}))
                return false;
            // Fetched right after the header's INSERT, since the INSERT for the lines changes
            // lastId.
            ids[i] = seed.lastId();
            // Quantities and prices are copied unchanged; the document kind, the source and the
            // "Storno: " prefix set these lines apart from the original's.
            if (!seed.exec(
                    QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,"
                                   "quantity,unit_price_cents,discount_bp,tax_bp,source) "
                                   "SELECT ?,position,sku,'Storno: '||description,unit,quantity,"
                                   "unit_price_cents,discount_bp,tax_bp,'v59_storno' "
                                   "FROM tl_invoice_lines WHERE invoice_id=?"),
                    {ids[i], ids[original]}))
                return false;
            // Called when the lines are in place and the row is still a draft, the last moment
            // before its status changes.
            if (beforeIssue && !beforeIssue(db, {ids[i], number, QString::fromUtf8(kSellerIban)}, error))
                return false;
            if (!seed.exec(
                    QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',issued_at=? WHERE id=?"),
                    {iso + QStringLiteral("T09:00:00.000Z"), ids[i]}))
                return false;
            numbers[i] = number;
            // Skips the normal path below, which would insert a second header.
            continue;
        }

        // The final code contains the row id, which is known only after the INSERT, so a random
        // code holds the place until the next UPDATE.
        if (!seed.exec(
                QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,"
                               "customer_name,customer_street,customer_zip,customer_city,payment_terms,"
                               "document_kind) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                {QStringLiteral("TMP-") + QUuid::createUuid().toString(QUuid::WithoutBraces), iso, due,
                 customer.id, customer.name, customer.street, customer.zip, customer.city,
                 QString::fromUtf8(invoice.terms), QString(invoice.kind)}))
            return false;
        ids[i] = seed.lastId();
        // Row id 42 gives "ENTW-000042".
        const QString draftCode = QStringLiteral("ENTW-%1").arg(ids[i], 6, 10, QLatin1Char('0'));
        if (!seed.exec(QStringLiteral("UPDATE tl_invoices SET draft_code=? WHERE id=?"), {draftCode, ids[i]}))
            return false;
        // Counts up before each line, so positions start at 1 and the variable ends as the number
        // of own lines, which the deduction below builds on.
        int position = 0;
        for (const DemoLine &line : invoice.lines) {
            if (!seed.exec(
                    QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,"
                                   "quantity,unit_price_cents,tax_bp,source) VALUES(?,?,?,?,?,?,?,?,?)"),
                    {ids[i], ++position, QString::fromUtf8(line.sku), QString::fromUtf8(line.description),
                     QString::fromUtf8(line.unit), line.quantity, line.priceCents, line.taxBp,
                     QString::fromUtf8(line.sku).isEmpty() ? QStringLiteral("frei")
                                                           : QStringLiteral("artikelstamm")}))
                return false;
        }
        if (invoice.deducts >= 0) {
            const std::size_t advance = std::size_t(invoice.deducts);
            if (!seed.exec(
                    QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,"
                                   "quantity,unit_price_cents,discount_bp,tax_bp,source) "
                                   "SELECT ?,position+?,sku,?||description,unit,quantity,unit_price_cents,"
                                   "discount_bp,tax_bp,'v59_abschlag' FROM tl_invoice_lines "
                                   "WHERE invoice_id=?"),
                    {ids[i], position, QStringLiteral("Abzug Abschlag %1: ").arg(numbers[advance]),
                     ids[advance]}))
                return false;
            // Records which final invoice settles the advance, beside the copied lines.
            if (!seed.exec(
                    QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
                    {ids[advance], ids[i]}))
                return false;
        }
        // Drafts end here with header, code and lines.
        if (!invoice.issued)
            continue;
        if (beforeIssue && !beforeIssue(db, {ids[i], number, QString::fromUtf8(kSellerIban)}, error))
            return false;
        // Unlike a cancellation, a normal invoice gets its number and seller data only with this
        // step, and only while it is still a draft.
        if (!seed.exec(
                QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',invoice_number=?,issued_at=?,"
                               "seller_name=?,seller_street=?,seller_zip=?,seller_city=?,seller_tax_id=?,"
                               "seller_vat_id=?,seller_iban=?,service_date=?,updated_at=CURRENT_TIMESTAMP "
                               "WHERE id=? AND status='Entwurf'"),
                {number, iso + QStringLiteral("T09:00:00.000Z"), QString::fromUtf8(kSellerName),
                 QString::fromUtf8(kSellerStreet), QString::fromUtf8(kSellerZip),
                 QString::fromUtf8(kSellerCity), QString::fromUtf8(kSellerTaxId),
                 QString::fromUtf8(kSellerVatId), QString::fromUtf8(kSellerIban),
                 date.addDays(invoice.serviceDays).toString(Qt::ISODate), ids[i]}))
            return false;
        numbers[i] = number;

        // Payments come right after issuing, before a final invoice can settle the advance.
        for (const DemoPayment &payment : invoice.payments) {
            // The full amount covers the lines listed in the demo entry, not any lines copied from
            // an advance. An invoice with deducts set would need an explicit amount.
            const qint64 cents = payment.cents > 0 ? payment.cents : grossOf(invoice.lines);
            const QDate paidOn = today.addDays(payment.dayOffset);
            if (!seed.exec(
                    QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id,payment_date,amount_cents,"
                                   "method,reference) VALUES(?,?,?,?,?)"),
                    {ids[i], paidOn.toString(Qt::ISODate), cents, QString::fromUtf8(payment.method),
                     QString::fromUtf8(payment.reference)}))
                return false;
            if (!payment.reversalReason)
                continue;
            // lastId is still the id of the payment just inserted. The reversal repeats its amount
            // and is dated one day later, so the payment of day -25 is taken back on day -24.
            if (!seed.exec(QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,"
                                          "payment_date,amount_cents,reason) VALUES(?,?,?,?,?)"),
                           {seed.lastId(), ids[i], paidOn.addDays(1).toString(Qt::ISODate), cents,
                            QString::fromUtf8(payment.reversalReason)}))
                return false;
        }
    }

    // Two drafts the editor must keep as they are: an old 16 % rate, and a partner who is now
    // only a supplier.
    const QString iso = today.toString(Qt::ISODate);
    const QString due = today.addDays(14).toString(Qt::ISODate);
    // Inserted only now, after the customers were chosen, and with is_customer=0, so none of the
    // documents above can land on this partner.
    if (!seed.exec(
            QStringLiteral("INSERT INTO business_partners(customer_number,supplier_number,name,street,zip,"
                           "city,is_customer,is_supplier) VALUES(?,?,?,?,?,?,0,1)"),
            {QStringLiteral("K-90009"), QStringLiteral("L-90009"), QStringLiteral("Schreinerei Vogt"),
             QStringLiteral("Hafenstraße 21"), QStringLiteral("34125"), QStringLiteral("Kassel")}))
        return false;
    // Repeats the values of the INSERT above, so a change to one has to be made in both.
    const Customer former{seed.lastId(), QStringLiteral("Schreinerei Vogt"), QStringLiteral("Hafenstraße 21"),
                          QStringLiteral("34125"), QStringLiteral("Kassel")};
    const Customer &first = customers->first();
    // Holds the customer by reference, so first and former have to outlive the array, and the
    // customer list must not change while it is used.
    struct ExtraDraft
    {
        const Customer &customer;
        DemoLine line;
    };
    // Neither draft gets a number, and the INSERT below leaves status and kind to the table's
    // defaults.
    const ExtraDraft extras[] = {
        {first, {"", "Nacharbeiten Auftrag 2020 (16 % USt laut Vertrag)", "psch", 1, 48000, 1600}},
        {former, {"", "Einbau Innentüren, Restarbeiten", "ST", 2, 21000, 1900}}};
    for (const ExtraDraft &extra : extras) {
        if (!seed.exec(
                QStringLiteral(
                    "INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,"
                    "customer_street,customer_zip,customer_city,payment_terms) VALUES(?,?,?,?,?,?,?,?,?)"),
                {QStringLiteral("TMP-") + QUuid::createUuid().toString(QUuid::WithoutBraces), iso, due,
                 extra.customer.id, extra.customer.name, extra.customer.street, extra.customer.zip,
                 extra.customer.city, QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.")}))
            return false;
        // Kept in a variable because both statements below need it.
        const qint64 id = seed.lastId();
        // The line is written only if the code could be set. Each of these drafts has a single
        // line, hence the fixed position 1.
        if (!seed.exec(QStringLiteral("UPDATE tl_invoices SET draft_code=? WHERE id=?"),
                       {QStringLiteral("ENTW-%1").arg(id, 6, 10, QLatin1Char('0')), id}) ||
            !seed.exec(
                QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,"
                               "quantity,unit_price_cents,tax_bp,source) VALUES(?,1,?,?,?,?,?,?,'frei')"),
                {id, QString::fromUtf8(extra.line.sku), QString::fromUtf8(extra.line.description),
                 QString::fromUtf8(extra.line.unit), extra.line.quantity, extra.line.priceCents,
                 extra.line.taxBp}))
            return false;
    }

    // Raises the counter of each year used, so that numbers given later go on behind the demo
    // ones. MAX keeps a counter that is already higher: a stored 12 stays 12 when the demo data
    // reached 9.
    for (auto it = lastNumberByYear.cbegin(); it != lastNumberByYear.cend(); ++it) {
        if (!seed.exec(QStringLiteral("INSERT INTO tl_invoice_counters(year,last_number) VALUES(?,?) "
                                      "ON CONFLICT(year) DO UPDATE SET "
                                      "last_number=MAX(last_number,excluded.last_number)"),
                       {it.key(), it.value()}))
            return false;
    }
    // Only this makes the data permanent; a failed commit returns false and passes error on for
    // its text.
    return transaction.commit(error);
}
