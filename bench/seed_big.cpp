/*
 * Fills the database behind the probe command seed-big with partners, items and ten years of
 * invoices. The three steps run in a fixed order inside one transaction: partners() collects the
 * customers that invoices() draws from, and items() sets the upper end of the article numbers that
 * randomLines() uses. Each invoice starts as a draft, receives its lines, and is then issued,
 * paid, cancelled or settled by a final invoice. All statements pass through exec(), which reuses
 * prepared queries and leaves its message in error. Random choices come from one generator with a
 * fixed seed, so an added or moved draw changes all data after it.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "masterdata/partner_store.h"
#include "sales/invoice_states.h"

#include <QDate>
#include <QElapsedTimer>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <map>
#include <memory>
#include <random>
#include <vector>

// A large, realistic data set for the list benchmarks: ten years of a craft business, written
// through the real schema and its triggers in the order the program's own routines write it.
namespace {

// The name tables are UTF-8 and are read with fromUtf8. Their length is taken with std::size, so
// entries can be added freely, but a new length shifts what the same seed produces.
const char *const kSurnames[] = {
    "Müller",   "Schmidt",  "Schneider", "Fischer",    "Weber",   "Meyer",   "Wagner",   "Becker",
    "Schulz",   "Hoffmann", "Schäfer",   "Koch",       "Bauer",   "Richter", "Klein",    "Wolf",
    "Schröder", "Neumann",  "Schwarz",   "Zimmermann", "Braun",   "Krüger",  "Hofmann",  "Hartmann",
    "Lange",    "Schmitt",  "Werner",    "Schmitz",    "Krause",  "Meier",   "Lehmann",  "Schmid",
    "Schulze",  "Maier",    "Köhler",    "Herrmann",   "König",   "Walter",  "Mayer",    "Huber",
    "Kaiser",   "Fuchs",    "Peters",    "Lang",       "Scholz",  "Möller",  "Weiß",     "Jung",
    "Hahn",     "Schubert", "Vogel",     "Friedrich",  "Keller",  "Günther", "Frank",    "Berger",
    "Winkler",  "Roth",     "Beck",      "Lorenz",     "Baumann", "Franke",  "Albrecht",
};
const char *const kFirstNames[] = {"Anna",   "Thomas", "Sabine", "Michael", "Petra",  "Andreas", "Claudia",
                                   "Stefan", "Monika", "Frank",  "Julia",   "Markus", "Katrin",  "Jürgen",
                                   "Birgit", "Uwe",    "Sandra", "Klaus",   "Heike",  "Peter"};
const char *const kCompanyKinds[] = {"Bäckerei", "Praxis Dr.", "Autohaus", "Gasthaus", "Hausverwaltung",
                                     "Kanzlei",  "Metzgerei",  "Blumen",   "Elektro",  "Sanitär"};
const char *const kCities[][2] = {
    {"34117", "Kassel"},  {"34225", "Baunatal"},         {"37073", "Göttingen"}, {"35037", "Marburg"},
    {"36037", "Fulda"},   {"34497", "Korbach"},          {"34212", "Melsungen"}, {"37213", "Witzenhausen"},
    {"34576", "Homberg"}, {"60311", "Frankfurt am Main"}};
const char *const kStreets[] = {"Hauptstraße", "Bahnhofstraße", "Gartenweg", "Lindenallee", "Am Markt",
                                "Schulstraße", "Bergstraße",    "Mühlweg",   "Kirchplatz",  "Feldstraße"};
// Used for the article rows and, drawn anew, for the invoice lines. A line's text therefore need
// not match the article its SKU belongs to.
const char *const kItemWords[] = {"Eckventil",      "Flexschlauch", "Mantelleitung", "Steckdose",
                                  "Thermostatkopf", "Kupferrohr",   "Pressfitting",  "Heizkörper",
                                  "Dichtung",       "Schalter",     "Verteiler",     "Siphon",
                                  "Armatur",        "Spülkasten",   "Klemme"};
const char *const kItemDetails[] = {"1/2\"", "3/8\"",     "verchromt", "reinweiß",  "15 mm",
                                    "22 mm", "Unterputz", "Aufputz",   "3x1,5 mm²", "Typ 22"};
const char *const kGroups[] = {"Sanitär", "Elektro", "Heizung", "Garten", "Montage", "Kleinmaterial"};
const char *const kServices[] = {"Monteurstunde Geselle",       "Meisterstunde", "Anfahrtspauschale",
                                 "Wartung Gas-Brennwerttherme", "Notdienst",     "E-Check je Gerät"};
const char *const kSellerName = "Lindner Haustechnik GmbH";
// An empty text, not NULL: the text columns are NOT NULL.
const QString kNone = QStringLiteral("");

// Address data held in memory so that an invoice can store its own copy without another query. The
// member order matters, because rows are built by aggregate initialisation.
struct Customer
{
    qint64 id;
    QString name, street, zip, city;
};

// One invoice line before it is written. An empty sku marks a free line, and insertLines() derives
// the source column from that.
struct Line
{
    QString sku, description, unit;
    double quantity;
    qint64 priceCents;
    // Basis points, as in taxBp: 250 is 2.5 %, 1900 is 19 %.
    int discountBp;
    int taxBp;
};

class BigSeeder
{
public:
    // The constant seed repeats the same sequence of draws on each run. Dates still depend on the
    // current day and the temporary draft codes on a UUID.
    explicit BigSeeder(QSqlDatabase db) : m_db(db), m_random(20240611) {}

    QString error;

    // Gives 0 to size - 1. The size must be at least 1, since the distribution needs a lower bound
    // that is not above the upper one.
    int pick(int size) { return std::uniform_int_distribution<int>(0, size - 1)(m_random); }
    // The draw lies in [0, 1), so a p of 0 never hits and a p of 1 always does. A call skipped by
    // && or || uses up no random number.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }

    // Looks the statement up by its exact SQL text and prepares it only the first time, which
    // saves parsing the same insert for each of many rows. The map keeps ownership; callers borrow
    // the pointer. Values must be bound, never formatted into the text, or each row would add an
    // entry.
    QSqlQuery *prepared(const QString &sql)
    {
        auto it = m_queries.find(sql);
        if (it != m_queries.end())
            return it->second.get();
        auto query = std::make_unique<QSqlQuery>(m_db);
        // A statement that fails to prepare is not stored, so nullptr comes with the message in
        // error and a later call tries again.
        if (!query->prepare(sql)) {
            error = query->lastError().text();
            return nullptr;
        }
        return m_queries.emplace(sql, std::move(query)).first->second.get();
    }

    // Runs a cached statement with its values bound by position, so their order and number must
    // match the question marks. On failure error holds the driver's message and the SQL.
    bool exec(const QString &sql, const QVariantList &values, qint64 *lastId = nullptr)
    {
        QSqlQuery *query = prepared(sql);
        if (!query)
            return false;
        for (int i = 0; i < values.size(); ++i)
            query->bindValue(i, values.at(i));
        if (!query->exec()) {
            error = query->lastError().text() + QStringLiteral("\n") + sql;
            return false;
        }
        // Written only after success; after a failure the caller's variable keeps its old value.
        if (lastId)
            *lastId = query->lastInsertId().toLongLong();
        return true;
    }

    bool partners(int count);
    bool items(int count);
    bool invoices(int count, const QDate &today);

private:
    QList<Line> randomLines(int count);
    bool insertDraft(const Customer &customer, const QString &date, const QString &due, const QString &kind,
                     qint64 *id);
    bool insertLines(qint64 id, const QList<Line> &lines, int firstPosition = 1);
    bool issue(qint64 id, const QString &number, const QString &date);
    bool pay(qint64 id, const QString &date, qint64 cents, bool reverse);

    QSqlDatabase m_db;
    std::mt19937 m_random;
    // Declared after m_db and therefore destroyed before it, so the statements go before the
    // seeder's own database handle.
    std::map<QString, std::unique_ptr<QSqlQuery>> m_queries;
    // Active customers only. invoices() needs at least one, because it calls pick() with this
    // size.
    std::vector<Customer> m_customers;
    int m_itemCount = 0;
};

// Numbers continue after the highest id present, so a second run adds to the first: with a highest
// id of 40 the next partner gets n = 41, used in its customer or supplier number and its mail
// address.
bool BigSeeder::partners(int count)
{
    QSqlQuery start(m_db);
    if (!start.exec(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM business_partners")) || !start.next()) {
        error = start.lastError().text();
        return false;
    }
    const qint64 base = start.value(0).toLongLong();
    for (int i = 0; i < count; ++i) {
        const qint64 n = base + i + 1;
        const QString surname = QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]);
        const bool company = chance(0.35);
        const QString name = company ? QString::fromUtf8(kCompanyKinds[pick(std::size(kCompanyKinds))]) +
                                           QLatin1Char(' ') + surname
                                     : QString::fromUtf8(kFirstNames[pick(std::size(kFirstNames))]) +
                                           QLatin1Char(' ') + surname;
        const auto &city = kCities[pick(std::size(kCities))];
        const QString street = QString::fromUtf8(kStreets[pick(std::size(kStreets))]) + QLatin1Char(' ') +
                               QString::number(1 + pick(90));
        const bool supplier = chance(0.04);
        // A partner that is no supplier is always a customer, so each row has at least one role.
        // About 4 % are suppliers, and 30 % of those are customers too.
        const bool customer = !supplier || chance(0.3);
        const bool active = !chance(0.05);
        qint64 id = 0;
        if (!exec(QStringLiteral(
                      "INSERT INTO business_partners(customer_number,supplier_number,name,street,zip,"
                      "city,phone,email,is_customer,is_supplier,active) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                  {customer ? partnerNumber(QLatin1Char('K'), n) : kNone,
                   supplier ? partnerNumber(QLatin1Char('L'), n) : kNone, name, street,
                   QString::fromLatin1(city[0]), QString::fromUtf8(city[1]),
                   QStringLiteral("0561 %1").arg(100000 + pick(899999)),
                   QStringLiteral("kontakt%1@example.de").arg(n), customer ? 1 : 0, supplier ? 1 : 0,
                   active ? 1 : 0},
                  &id))
            return false;
        // Inactive partners and pure suppliers are stored but get no invoices.
        if (customer && active)
            m_customers.push_back(
                {id, name, street, QString::fromLatin1(city[0]), QString::fromUtf8(city[1])});
    }
    // With a small count it can happen that none of the new partners is an active customer. Those
    // already in the database then serve instead, and only if there are none either does the run
    // stop.
    if (m_customers.empty()) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT id,name,street,zip,city FROM business_partners "
                                       "WHERE is_customer=1 AND active=1"))) {
            error = query.lastError().text();
            return false;
        }
        while (query.next())
            m_customers.push_back({query.value(0).toLongLong(), query.value(1).toString(),
                                   query.value(2).toString(), query.value(3).toString(),
                                   query.value(4).toString()});
    }
    if (m_customers.empty()) {
        error = QStringLiteral("Keine aktiven Kunden für die Rechnungen.");
        return false;
    }
    return true;
}

// Writes articles and, for about 8 % of the rows, services. A service has no purchase price and no
// supplier SKU and is sold by the hour.
bool BigSeeder::items(int count)
{
    QSqlQuery start(m_db);
    if (!start.exec(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM items")) || !start.next()) {
        error = start.lastError().text();
        return false;
    }
    const qint64 base = start.value(0).toLongLong();
    for (int i = 0; i < count; ++i) {
        const qint64 n = base + i + 1;
        const bool service = chance(0.08);
        const QString description =
            service ? QString::fromUtf8(kServices[pick(std::size(kServices))]) + QStringLiteral(" %1").arg(n)
                    : QString::fromUtf8(kItemWords[pick(std::size(kItemWords))]) + QLatin1Char(' ') +
                          QString::fromUtf8(kItemDetails[pick(std::size(kItemDetails))]) +
                          QStringLiteral(" Nr. %1").arg(n);
        const qint64 purchase = service ? 0 : 20 + pick(40000);
        // Articles get a markup of 20 to 79 % on the purchase price, in whole cents with the
        // fraction cut off: 33 cents at 25 % is 33 + 825 / 100 = 41. The net price is thus never
        // below the purchase price.
        const qint64 net = service ? 2000 + pick(15000) : purchase + purchase * (20 + pick(60)) / 100;
        // The notes column is a literal empty text in the SQL, so the tenth value binds to active.
        // For the supplier SKU, || binds before ?:, which leaves services and about 40 % of the
        // articles without one.
        if (!exec(QStringLiteral("INSERT INTO items(sku,description,unit,net_price_cents,tax_basis_points,"
                                 "item_type,group_name,purchase_price_cents,supplier_sku,notes,active) "
                                 "VALUES(?,?,?,?,?,?,?,?,?,'',?)"),
                  {QStringLiteral("ART-%1").arg(n, 6, 10, QLatin1Char('0')), description,
                   service ? QStringLiteral("Std") : QStringLiteral("Stk"), net, chance(0.1) ? 700 : 1900,
                   service ? QStringLiteral("service") : QStringLiteral("article"),
                   QString::fromUtf8(kGroups[pick(std::size(kGroups))]), purchase,
                   service || chance(0.4) ? kNone : QStringLiteral("GH-%1").arg(n * 7),
                   chance(0.03) ? 0 : 1}))
            return false;
    }
    // Covers the numbers before this run as well: a base of 200 and 50 new items give 250, and
    // randomLines() then draws from 1 to 250.
    m_itemCount = int(base + count);
    return true;
}

// Builds lines in memory only, so that the same list can be written by insertLines() and totalled
// by grossOf(). About 30 % are labour lines of 0.5 to 8 hours without a SKU.
QList<Line> BigSeeder::randomLines(int count)
{
    QList<Line> lines;
    for (int i = 0; i < count; ++i) {
        if (chance(0.3)) {
            lines.append({kNone, QString::fromUtf8(kServices[pick(std::size(kServices))]),
                          QStringLiteral("Std"), 0.5 * (1 + pick(16)), 4500 + pick(3000), 0, 1900});
            continue;
        }
        // Stays 0 while there are no items, because pick(0) is not allowed; the line then has no
        // SKU and counts as free.
        const int item = m_itemCount > 0 ? 1 + pick(m_itemCount) : 0;
        // The second draw happens only when the first misses: 12 % at 700, 2 % of the remaining 88
        // % at 0, the rest at 1900.
        const int rate = chance(0.12) ? 700 : (chance(0.02) ? 0 : 1900);
        // The SKU is padded to six digits exactly as in items(), so 42 gives ART-000042 in both.
        // One line in five has a quantity in eighths from 0.125 to 5, which a double holds
        // exactly; discounts run from 2.5 to 20 %.
        lines.append({item > 0 ? QStringLiteral("ART-%1").arg(item, 6, 10, QLatin1Char('0')) : kNone,
                      QString::fromUtf8(kItemWords[pick(std::size(kItemWords))]) + QLatin1Char(' ') +
                          QString::fromUtf8(kItemDetails[pick(std::size(kItemDetails))]),
                      QStringLiteral("Stk"), chance(0.2) ? 0.125 * (1 + pick(40)) : double(1 + pick(12)),
                      50 + pick(60000), chance(0.15) ? 250 * (1 + pick(8)) : 0, rate});
    }
    return lines;
}

// Inserts the invoice head and returns its id through id, which must not be null because the
// second statement reads it. Customer name and address are copied into the row.
bool BigSeeder::insertDraft(const Customer &customer, const QString &date, const QString &due,
                            const QString &kind, qint64 *id)
{
    // The final draft code contains the row id, which exists only after the insert. A UUID fills
    // the column until then.
    if (!exec(QStringLiteral(
                  "INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,"
                  "customer_street,customer_zip,customer_city,payment_terms,document_kind) "
                  "VALUES(?,?,?,?,?,?,?,?,?,?)"),
              {QStringLiteral("TMP-") + QUuid::createUuid().toString(QUuid::WithoutBraces), date, due,
               customer.id, customer.name, customer.street, customer.zip, customer.city,
               QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug."), kind},
              id))
        return false;
    // Id 42 becomes ENTW-000042.
    return exec(QStringLiteral("UPDATE tl_invoices SET draft_code=? WHERE id=?"),
                {QStringLiteral("ENTW-%1").arg(*id, 6, 10, QLatin1Char('0')), *id});
}

// Numbers the lines upwards from firstPosition without gaps and stops at the first failure. Rows
// already written stay until the surrounding transaction is decided.
bool BigSeeder::insertLines(qint64 id, const QList<Line> &lines, int firstPosition)
{
    int position = firstPosition;
    for (const Line &line : lines)
        if (!exec(QStringLiteral(
                      "INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,quantity,"
                      "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {id, position++, line.sku, line.description, line.unit, line.quantity, line.priceCents,
                   line.discountBp, line.taxBp,
                   line.sku.isEmpty() ? QStringLiteral("frei") : QStringLiteral("artikelstamm")}))
            return false;
    return true;
}

// Turns a draft into an issued invoice, storing number, time of issue and seller data in the row.
// The callers insert the lines first, while the status is still 'Entwurf'. True means that the
// statement ran, not that a row matched the status condition.
bool BigSeeder::issue(qint64 id, const QString &number, const QString &date)
{
    return exec(
        QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',invoice_number=?,issued_at=?,"
                       "seller_name=?,seller_street='Werkstattweg 4',seller_zip='34117',"
                       "seller_city='Kassel',seller_tax_id='026 123 45678',seller_vat_id='DE123456789',"
                       "seller_iban='DE02120300000000202051',service_date=?,"
                       "updated_at=CURRENT_TIMESTAMP WHERE id=? AND status='Entwurf'"),
        {number, date + QStringLiteral("T09:00:00.000Z"), QString::fromUtf8(kSellerName), date, id});
}

// Records a payment and, if reverse is set, a reversal of the whole amount on the same day. The
// payment row stays; the reversal points to it by its id.
bool BigSeeder::pay(qint64 id, const QString &date, qint64 cents, bool reverse)
{
    qint64 paymentId = 0;
    if (!exec(QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id,payment_date,amount_cents,method,"
                             "reference) VALUES(?,?,?,'Überweisung','Zahlung')"),
              {id, date, cents}, &paymentId))
        return false;
    if (!reverse)
        return true;
    return exec(QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                               "amount_cents,reason) VALUES(?,?,?,?,'Fehlbuchung')"),
                {paymentId, id, date, cents});
}

// Tax is worked out for each line from that line's net amount and then added up, not once per tax
// rate over the invoice. The payments are derived from this sum.
qint64 grossOf(const QList<Line> &lines)
{
    qint64 gross = 0;
    for (const Line &line : lines) {
        const qint64 net = lineNetCents(line.priceCents, line.quantity, line.discountBp);
        gross += net + basisPointShare(net, line.taxBp);
    }
    return gross;
}

// Writes exactly count invoices, with final invoices and cancellations counted among them. The
// order within an iteration matters: final invoice, then new invoice, then advance, cancellation
// or payment, where each branch that ends early skips the rest.
bool BigSeeder::invoices(int count, const QDate &today)
{
    // The last number used per year, kept in memory during the run and written back at the end.
    QMap<int, int> counters;
    {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT year,last_number FROM tl_invoice_counters"))) {
            error = query.lastError().text();
            return false;
        }
        while (query.next())
            counters.insert(query.value(0).toInt(), query.value(1).toInt());
    }
    // Takes the next number of the date's year. A stored 17 for 2024 gives RE-2024-000018; a year
    // without an entry starts at 000001.
    auto nextNumber = [&counters](const QDate &date) {
        const int n = ++counters[date.year()];
        return QStringLiteral("RE-%1-%2").arg(date.year()).arg(n, 6, 10, QLatin1Char('0'));
    };

    // An issued and paid advance that waits for its final invoice.
    struct OpenAdvance
    {
        qint64 id;
        QString number;
        QList<Line> lines;
        // Index into m_customers, so that the final invoice goes to the same customer.
        std::size_t customer;
    };
    std::vector<OpenAdvance> advances;
    // The last hundredth stays as drafts, but at least one: 1000 invoices leave 10, 50 leave 1.
    const int drafts = std::max(1, count / 100);
    // Start and length of the period in days. Invoice 500 of 1000 falls 3650 * 500 / 1000 = 1825
    // days after the start. As written stays below count, the latest date is yesterday; the
    // product is computed in 64 bits so that large counts do not overflow.
    const int days = 3650;
    int written = 0;
    while (written < count) {
        const bool draft = written >= count - drafts;
        // Dates rise with the ids over ten years, as a real journal does.
        const QDate date = today.addDays(-days + qint64(days) * written / std::max(1, count));
        const QString iso = date.toString(Qt::ISODate);
        const QString due = date.addDays(14).toString(Qt::ISODate);

        // A final invoice deducts an advance of the same customer a few weeks later.
        if (!draft && !advances.empty() && chance(0.03)) {
            // Copied, not referenced, because the next statement erases the element. Taking the
            // front settles the oldest advance first.
            const OpenAdvance advance = advances.front();
            advances.erase(advances.begin());
            const Customer &customer = m_customers[advance.customer];
            qint64 id = 0;
            const QList<Line> lines = randomLines(1 + pick(4));
            // The advance's lines are copied behind the invoice's own: with three own lines,
            // position 1 becomes 4. Quantity and price are taken over unchanged; source and the
            // text prefix mark the copies. Number and issue come last, after the link to the
            // advance is stored.
            if (!insertDraft(customer, iso, due, InvoiceKind::Final, &id) || !insertLines(id, lines) ||
                !exec(QStringLiteral(
                          "INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,"
                          "quantity,unit_price_cents,discount_bp,tax_bp,source) "
                          "SELECT ?,position+?,sku,?||description,unit,quantity,unit_price_cents,"
                          "discount_bp,tax_bp,'v59_abschlag' FROM tl_invoice_lines WHERE invoice_id=?"),
                      {id, int(lines.size()), QStringLiteral("Abzug Abschlag %1: ").arg(advance.number),
                       advance.id}) ||
                !exec(
                    QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
                    {advance.id, id}) ||
                !issue(id, nextNumber(date), iso))
                return false;
            // Final invoices receive no payment here.
            ++written;
            continue;
        }

        const std::size_t customerIndex = std::size_t(pick(int(m_customers.size())));
        const Customer &customer = m_customers[customerIndex];
        const bool isAdvance = !draft && chance(0.03);
        // An advance is a single flat line of 500.00 to 5,499.99 net at 19 %.
        const QList<Line> lines =
            isAdvance ? QList<Line>{{kNone, QStringLiteral("1. Abschlag laut Angebot"),
                                     QStringLiteral("psch"), 1, 50000 + pick(500000), 0, 1900}}
                      : randomLines(1 + pick(8));
        qint64 id = 0;
        if (!insertDraft(customer, iso, due, isAdvance ? InvoiceKind::Advance : InvoiceKind::Invoice, &id) ||
            !insertLines(id, lines))
            return false;
        ++written;
        if (draft)
            continue;
        const QString number = nextNumber(date);
        if (!issue(id, number, iso))
            return false;
        const qint64 gross = grossOf(lines);
        const QString paidOn = date.addDays(3 + pick(30)).toString(Qt::ISODate);
        if (isAdvance) {
            if (!pay(id, paidOn, gross, false))
                return false;
            // Queued only after it is paid in full, so each final invoice refers to a paid
            // advance.
            advances.push_back({id, number, lines, customerIndex});
            continue;
        }

        // A cancellation follows a few unpaid invoices, as the cancellation routine writes it.
        if (written < count - drafts && chance(0.02)) {
            // The check above leaves room for the extra invoice. With 1000 invoices and 10 drafts,
            // a cancellation can follow at written = 989 and raise it to 990, where the drafts
            // begin. The number comes from the same counter, right after that of the cancelled
            // invoice.
            const QString cancelNumber = nextNumber(date);
            qint64 cancelId = 0;
            // Customer and seller data come from the stored invoice, not from the customer list,
            // so both documents agree. The row starts as 'Entwurf' with its number already set and
            // becomes 'Ausgestellt' once its lines are in.
            if (!exec(QStringLiteral(
                          "INSERT INTO tl_invoices(draft_code,invoice_number,status,invoice_date,due_date,"
                          "partner_id,customer_name,customer_street,customer_zip,customer_city,notes,"
                          "payment_terms,seller_name,seller_street,seller_zip,seller_city,seller_tax_id,"
                          "seller_vat_id,seller_iban,service_date,document_kind,cancels_id) "
                          "SELECT ?,?,'Entwurf',?,?,partner_id,customer_name,customer_street,"
                          "customer_zip,customer_city,?,'',seller_name,seller_street,seller_zip,"
                          "seller_city,seller_tax_id,seller_vat_id,seller_iban,service_date,"
                          "'Stornorechnung',id FROM tl_invoices WHERE id=?"),
                      {QStringLiteral("ST-") + cancelNumber, cancelNumber, iso, iso,
                       QStringLiteral("Storno zu %1. Grund: Falsche Anschrift").arg(number), id},
                      &cancelId) ||
                !exec(QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,"
                                     "quantity,unit_price_cents,discount_bp,tax_bp,source) "
                                     "SELECT ?,position,sku,'Storno: '||description,unit,quantity,"
                                     "unit_price_cents,discount_bp,tax_bp,'v59_storno' "
                                     "FROM tl_invoice_lines WHERE invoice_id=?"),
                      {cancelId, id}) ||
                !exec(QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',issued_at=? WHERE id=?"),
                      {iso + QStringLiteral("T09:00:00.000Z"), cancelId}))
                return false;
            ++written;
            continue;
        }

        // Invoices of the last 60 days are mostly still open, with 40 % paid against 93 % of the
        // older ones, so that lists show both states.
        const bool recent = date.daysTo(today) < 60;
        if (recent ? chance(0.4) : chance(0.93)) {
            const bool partly = chance(0.05);
            if (!pay(id, paidOn, partly ? gross / 2 : gross, chance(0.01)))
                return false;
            // The second part is the difference, not another half, so no cent is lost: 1001 splits
            // into 500 and 501. It is dated 40 days after the invoice, later than the first
            // payment's 3 to 32 days. Recent part payments stay open.
            if (partly && !recent &&
                !pay(id, date.addDays(40).toString(Qt::ISODate), gross - gross / 2, false))
                return false;
        }
    }

    // MAX keeps a stored counter from ever being lowered, so numbers given out are not used again.
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (!exec(QStringLiteral(
                      "INSERT INTO tl_invoice_counters(year,last_number) VALUES(?,?) ON CONFLICT(year) "
                      "DO UPDATE SET last_number=MAX(last_number,excluded.last_number)"),
                  {it.key(), it.value()}))
            return false;
    return true;
}

} // namespace

// Registers the command through a static object. Progress depends on three whole numbers; invoices
// and items may be 0, partners may not.
static Probe::Registrar seedBig(
    QStringLiteral("seed-big"),
    QStringLiteral("seed-big INVOICES PARTNERS ITEMS  add a large realistic data set (one transaction)"),
    [](const QStringList &args) {
        // Parsing stops at the first argument that is no number or is negative. The list is then
        // too short, and the one check below reports all wrong calls.
        QList<int> counts;
        for (const QString &arg : args) {
            bool ok = false;
            const int value = arg.toInt(&ok);
            if (!ok || value < 0)
                break;
            counts << value;
        }
        // The sizes are tested first, since at(1) needs an existing element.
        if (args.size() != 3 || counts.size() != 3 || counts.at(1) < 1)
            return Probe::fail(
                QStringLiteral("Aufruf: seed-big INVOICES PARTNERS ITEMS (PARTNERS mindestens 1)"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        QSqlDatabase db = QSqlDatabase::database(connection);
        QElapsedTimer clock;
        clock.start();
        BigSeeder seeder(db);
        {
            // One transaction covers all three steps, and each failure returns before commit().
            // The block ends it before the result is printed.
            TlTransaction transaction(db, true);
            if (!transaction.isActive())
                return Probe::fail(transaction.errorText());
            if (!seeder.partners(counts.at(1)) || !seeder.items(counts.at(2)) ||
                !seeder.invoices(counts.at(0), QDate::currentDate()))
                return Probe::fail(seeder.error);
            if (!transaction.commit(&error))
                return Probe::fail(error);
        }
        // The time includes the commit but not the opening of the database.
        Probe::print(QStringLiteral("%1 Rechnungen, %2 Geschäftspartner, %3 Artikel geschrieben in %4 s")
                         .arg(counts.at(0))
                         .arg(counts.at(1))
                         .arg(counts.at(2))
                         .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
        return 0;
    });
