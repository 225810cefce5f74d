/*
 * Checks, saves, loads and lists business partners in the table business_partners. A save
 * normalizes the input, checks the result and only then opens a transaction, in which the row is
 * written, missing numbers are assigned, the legacy customers row is brought in line and the
 * letter salutation is saved. The number step and the customer step read back what was written
 * before them, so their order matters. The editor's columns are written and loaded by position and
 * must stay in one order throughout. The list, its blocks and its row count share one set of
 * conditions, so equal filters select the same partners.
 */
#include "masterdata/partner_store.h"

#include "core/country_table.h"
#include "core/db_util.h"
#include "masterdata/entry_checks.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The position is what ties a column to its value: columnValues binds in this order, and
// loadBusinessPartner reads texts from positions 0 to 14 and numbers and roles from 15 to 20. A
// column added or moved here must be added or moved in both of them too, or values land in the
// wrong column.
const char *const kColumns[] = {"name",
                                "contact_person",
                                "street",
                                "zip",
                                "city",
                                "country",
                                "phone",
                                "email",
                                "website",
                                "vat_id",
                                "tax_number",
                                "electronic_address",
                                "electronic_scheme",
                                "iban",
                                "bic",
                                "payment_days",
                                "skonto_days",
                                "skonto_bp",
                                "discount_bp",
                                "is_customer",
                                "is_supplier"};

QStringList columnNames()
{
    QStringList names;
    for (const char *column : kColumns)
        names << QString::fromLatin1(column);
    return names;
}

// Must give one value per entry of kColumns, in the same order, because writeBusinessPartner binds
// them to positional placeholders. The roles are stored as 1 or 0, which is what the is_customer=1
// and is_supplier=1 conditions compare with.
QVariantList columnValues(const BusinessPartnerData &d)
{
    return {d.name,
            d.contactPerson,
            d.street,
            d.zip,
            d.city,
            d.country,
            d.phone,
            d.email,
            d.website,
            d.vatId,
            d.taxNumber,
            d.electronicAddress,
            d.electronicScheme,
            d.iban,
            d.bic,
            d.paymentDays,
            d.skontoDays,
            d.skontoBp,
            d.discountBp,
            d.isCustomer ? 1 : 0,
            d.isSupplier ? 1 : 0};
}

// The texts of a partner with the editor's labels, in the editor's order. They go into invoices and
// their e-invoices, which cannot carry control characters.
const QList<std::pair<QString, QString BusinessPartnerData::*>> &labelledTexts()
{
    // Built once, on the first call. Each entry pairs a label with a pointer to a member, so one
    // loop can test all texts and still name the field in the message. The label also goes out
    // through checkBusinessPartner's field parameter, where the country check repeats "Land (ISO)"
    // as a literal; the two have to stay equal.
    static const QList<std::pair<QString, QString BusinessPartnerData::*>> texts = {
        {QStringLiteral("Firma / Name"), &BusinessPartnerData::name},
        {QStringLiteral("Ansprechpartner"), &BusinessPartnerData::contactPerson},
        {QStringLiteral("Straße / Hausnummer"), &BusinessPartnerData::street},
        {QStringLiteral("PLZ"), &BusinessPartnerData::zip},
        {QStringLiteral("Ort"), &BusinessPartnerData::city},
        {QStringLiteral("Land (ISO)"), &BusinessPartnerData::country},
        {QStringLiteral("Telefon"), &BusinessPartnerData::phone},
        {QStringLiteral("E-Mail"), &BusinessPartnerData::email},
        {QStringLiteral("Website"), &BusinessPartnerData::website},
        {QStringLiteral("USt-IdNr."), &BusinessPartnerData::vatId},
        {QStringLiteral("Steuernummer"), &BusinessPartnerData::taxNumber},
        {QStringLiteral("E-Rechnungsadresse"), &BusinessPartnerData::electronicAddress},
        {QStringLiteral("E-Rechnung Schema-ID"), &BusinessPartnerData::electronicScheme},
        {QStringLiteral("IBAN"), &BusinessPartnerData::iban},
        {QStringLiteral("BIC"), &BusinessPartnerData::bic}};
    return texts;
}

// Lets callers pass null for any text they do not want back.
void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// True when another partner (or, for customer numbers, an unlinked legacy customer) holds the number.
bool numberTaken(QSqlDatabase db, bool customerNumber, const QString &number, int partnerId, bool *taken,
                 QString *error)
{
    QSqlQuery query(db);
    if (customerNumber) {
        // IS NOT matters where the partner has no linked legacy row: the subselect is then NULL,
        // and "id IS NOT NULL" holds for every customers row, so all of them are counted. With <>
        // the comparison would give NULL and no row would count. A linked row is left out, since
        // it carries the partner's own number.
        if (!prepareQuery(
                query,
                QStringLiteral(
                    "SELECT (SELECT COUNT(*) FROM business_partners WHERE customer_number=? AND id<>?) + "
                    "(SELECT COUNT(*) FROM customers WHERE customer_number=? AND "
                    "id IS NOT (SELECT legacy_customer_id FROM business_partners WHERE id=?))"),
                error))
            return false;
        query.addBindValue(number);
        query.addBindValue(partnerId);
        query.addBindValue(number);
        query.addBindValue(partnerId);
    } else {
        // Supplier numbers are compared within business_partners only; the customers table plays
        // no part.
        if (!prepareQuery(
                query,
                QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE supplier_number=? AND id<>?"),
                error))
            return false;
        query.addBindValue(number);
        query.addBindValue(partnerId);
    }
    if (!execPrepared(query, error))
        return false;
    *taken = query.next() && query.value(0).toLongLong() > 0;
    return true;
}

// The number formed from the id, or the next free one of the same form counting up from it: an import
// may already hold the id's own number, and the save must not fail for ever because of that.
bool freePartnerNumber(QSqlDatabase db, bool customerNumber, int partnerId, QString *number, QString *error)
{
    const QChar prefix = customerNumber ? QLatin1Char('K') : QLatin1Char('L');
    // Example: for partner 42 with K-000042 held elsewhere, K-000043 is tried next, and so on. The
    // loop ends only with a free number or a failed read, and the stored number may therefore
    // differ from the id.
    for (qint64 n = partnerId;; ++n) {
        const QString candidate = partnerNumber(prefix, n);
        bool taken = false;
        if (!numberTaken(db, customerNumber, candidate, partnerId, &taken, error))
            return false;
        if (!taken) {
            *number = candidate;
            return true;
        }
    }
}

// Runs a one-row read of a partner by id and positions the query on that row.
bool readPartnerRow(QSqlQuery &read, const QString &statement, int partnerId, QString *error)
{
    if (!prepareQuery(read, statement, error))
        return false;
    read.addBindValue(partnerId);
    if (!execPrepared(read, error))
        return false;
    // Here a missing row is a failure with its own text, whereas loadBusinessPartner reports it
    // with an empty one.
    if (!read.next()) {
        setText(error, QStringLiteral("Der Geschäftspartner wurde nicht gefunden."));
        return false;
    }
    return true;
}

// Gives a number to each role the partner has and that has none yet. It reads the row just written
// instead of taking the input, because the numbers are not among the editor's columns. A number
// once stored is kept, even when the role is dropped later.
bool assignPartnerNumbers(QSqlDatabase db, int partnerId, QString *error)
{
    QSqlQuery read(db);
    if (!readPartnerRow(read,
                        QStringLiteral("SELECT is_customer,is_supplier,customer_number,supplier_number FROM "
                                       "business_partners WHERE id=?"),
                        partnerId, error))
        return false;
    // These defaults only fill the placeholders of the update below. If a role is not set or its
    // number exists already, the search for a free number is skipped and the CASE keeps the stored
    // value.
    QString customerNumber = partnerNumber(QLatin1Char('K'), partnerId);
    QString supplierNumber = partnerNumber(QLatin1Char('L'), partnerId);
    if (read.value(0).toInt() == 1 && read.value(2).toString().isEmpty() &&
        !freePartnerNumber(db, true, partnerId, &customerNumber, error))
        return false;
    if (read.value(1).toInt() == 1 && read.value(3).toString().isEmpty() &&
        !freePartnerNumber(db, false, partnerId, &supplierNumber, error))
        return false;

    QSqlQuery update(db);
    // The conditions are repeated in SQL so that one statement serves all combinations of the two
    // roles. For a customer who is no supplier, only customer_number changes and supplier_number
    // is set to itself.
    if (!prepareQuery(update,
                      QStringLiteral("UPDATE business_partners SET "
                                     "customer_number=CASE WHEN is_customer=1 AND customer_number='' THEN ? "
                                     "ELSE customer_number END, "
                                     "supplier_number=CASE WHEN is_supplier=1 AND supplier_number='' THEN ? "
                                     "ELSE supplier_number END "
                                     "WHERE id=?"),
                      error))
        return false;
    update.addBindValue(customerNumber);
    update.addBindValue(supplierNumber);
    update.addBindValue(partnerId);
    return execPrepared(update, error);
}

// Keeps one customers row per partner who is or was a customer. Has to run after
// assignPartnerNumbers, because a new customers row takes over the customer_number read from the
// partner's row.
bool mirrorLegacyCustomer(QSqlDatabase db, int partnerId, const BusinessPartnerData &d, QString *error)
{
    QSqlQuery read(db);
    if (!readPartnerRow(
            read,
            QStringLiteral("SELECT legacy_customer_id,customer_number FROM business_partners WHERE id=?"),
            partnerId, error))
        return false;
    const QVariant legacyId = read.value(0);
    const QString customerNumber = read.value(1).toString();

    if (!legacyId.isNull()) {
        // The legacy row follows name and address even after the customer role was dropped.
        QSqlQuery update(db);
        // The customer number is not part of this update, so the legacy row keeps the one it has.
        if (!prepareQuery(
                update,
                QStringLiteral("UPDATE customers SET name=?,street=?,zip=?,city=?,email=? WHERE id=?"),
                error))
            return false;
        // The order follows the SET list, and the id for the WHERE comes last.
        for (const QString &value : {d.name, d.street, d.zip, d.city, d.email})
            update.addBindValue(value);
        update.addBindValue(legacyId.toLongLong());
        return execPrepared(update, error);
    }
    // A partner who is only a supplier and was never linked needs no customers row.
    if (!d.isCustomer)
        return true;

    QSqlQuery insert(db);
    if (!prepareQuery(
            insert,
            QStringLiteral(
                "INSERT INTO customers (customer_number,name,street,zip,city,email) VALUES (?,?,?,?,?,?)"),
            error))
        return false;
    insert.addBindValue(customerNumber);
    for (const QString &value : {d.name, d.street, d.zip, d.city, d.email})
        insert.addBindValue(value);
    if (!execPrepared(insert, error))
        return false;
    QSqlQuery link(db);
    if (!prepareQuery(link, QStringLiteral("UPDATE business_partners SET legacy_customer_id=? WHERE id=?"),
                      error))
        return false;
    // Storing the new id makes the next save take the update branch above. Without the link each
    // save of a customer would insert another customers row.
    link.addBindValue(insert.lastInsertId().toLongLong());
    link.addBindValue(partnerId);
    return execPrepared(link, error);
}

} // namespace

QString partnerNumber(QChar prefix, qint64 number)
{
    // Six is a minimum width, not a limit: 42 gives 000042, while 1234567 keeps its seven digits.
    return QString(prefix) + QLatin1Char('-') + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

// Works on a copy and leaves the caller's data as it is. Numbers and roles pass through unchanged.
BusinessPartnerData normalizedPartnerData(const BusinessPartnerData &data)
{
    BusinessPartnerData d = data;
    for (QString *text :
         {&d.name, &d.contactPerson, &d.street, &d.zip, &d.city, &d.country, &d.phone, &d.email, &d.website,
          &d.vatId, &d.taxNumber, &d.electronicAddress, &d.electronicScheme, &d.iban, &d.bic}) {
        // A null text would be bound as NULL, and the columns are NOT NULL.
        *text = text->trimmed();
        if (text->isNull())
            *text = QStringLiteral("");
    }
    // The lookup comes after the loop, so it sees the trimmed text.
    const QString code = countryCodeFromText(d.country);
    // What names no country stays as typed, so that the check can quote it.
    if (!code.isEmpty())
        d.country = code;
    d.vatId = normalizedVatId(d.vatId);
    return d;
}

// Stops at the first refusal, so only one problem is reported at a time. On Ok the title and
// message are not touched, and the caller should go by the return value.
PartnerCheck checkBusinessPartner(const BusinessPartnerData &data, QString *title, QString *message,
                                  QString *field)
{
    // Emptied first, so that refusals which concern no single text field, and Ok, leave no label
    // from an earlier call.
    setText(field, QString());
    if (data.name.trimmed().isEmpty()) {
        setText(title, QStringLiteral("Eingabe"));
        setText(message, QStringLiteral("Bitte Firma oder Name eintragen."));
        return PartnerCheck::NameMissing;
    }
    if (!data.isCustomer && !data.isSupplier) {
        setText(title, QStringLiteral("Eingabe"));
        setText(message, QStringLiteral("Mindestens eine Rolle auswählen."));
        return PartnerCheck::NoRole;
    }
    // The comparison applies only with a payment term above 0: 30 days with a discount period of
    // 31 is refused, 30 with 30 passes, and with a term of 0 any discount period passes.
    if (data.paymentDays > 0 && data.skontoDays > data.paymentDays) {
        setText(title, QStringLiteral("Zahlungsbedingungen"));
        setText(message, QStringLiteral("Die Skontofrist darf nicht länger als das Zahlungsziel sein."));
        return PartnerCheck::SkontoTooLong;
    }
    for (const auto &[label, member] : labelledTexts()) {
        if (!hasForbiddenCharacter(data.*member))
            continue;
        setText(title, QStringLiteral("Unzulässiges Zeichen"));
        setText(message, forbiddenCharacterMessage(label));
        setText(field, label);
        return PartnerCheck::ForbiddenCharacter;
    }
    // An empty country stays empty: issuing reads it from the postcode.
    const QString country = data.country.trimmed();
    // Text that yields no country code is refused here. After normalizedPartnerData a recognized
    // name has already been replaced by its code, but the check also accepts the name itself, so
    // it can be run on raw input.
    if (!country.isEmpty() && countryCodeFromText(country).isEmpty()) {
        setText(title, QStringLiteral("Eingabe"));
        setText(message, QStringLiteral("Im Feld „Land (ISO)“ steht „%1“. Das ist kein bekanntes Land. Bitte "
                                        "einen Ländercode wie DE, AT oder CH oder den Namen des Landes "
                                        "eintragen.")
                             .arg(country));
        setText(field, QStringLiteral("Land (ISO)"));
        return PartnerCheck::UnknownCountry;
    }
    return PartnerCheck::Ok;
}

// Fills the data only once a row was found; on failure it keeps its former content.
bool loadBusinessPartner(QSqlDatabase db, int id, BusinessPartnerData *data, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT ") + columnNames().join(QLatin1Char(',')) +
                          QStringLiteral(" FROM business_partners WHERE id=?"),
                      error))
        return false;
    query.addBindValue(id);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        // An empty error text together with false means that there is no partner with this id.
        setText(error, QString());
        return false;
    }
    BusinessPartnerData &d = *data;
    QString *texts[] = {&d.name,
                        &d.contactPerson,
                        &d.street,
                        &d.zip,
                        &d.city,
                        &d.country,
                        &d.phone,
                        &d.email,
                        &d.website,
                        &d.vatId,
                        &d.taxNumber,
                        &d.electronicAddress,
                        &d.electronicScheme,
                        &d.iban,
                        &d.bic};
    // The text pointers stand in the order of kColumns, and the counter takes them through
    // positions 0 to 14. The fixed positions after the loop carry on from there, so a new text
    // column shifts all of them.
    int column = 0;
    for (QString *text : texts)
        *text = query.value(column++).toString();
    d.paymentDays = query.value(15).toInt();
    d.skontoDays = query.value(16).toInt();
    d.skontoBp = query.value(17).toInt();
    d.discountBp = query.value(18).toInt();
    d.isCustomer = query.value(19).toInt() == 1;
    d.isSupplier = query.value(20).toInt() == 1;
    return true;
}

// A negative id inserts, any other updates that row. All values written come from the normalized
// copy, not from the input.
bool writeBusinessPartner(QSqlDatabase db, int id, const BusinessPartnerData &input,
                          const SalutationInput &salutation, int *savedId, QString *error,
                          QString *errorTitle)
{
    const BusinessPartnerData d = normalizedPartnerData(input);
    QString checkTitle;
    // The check runs on the normalized data and before the transaction, so refused input never
    // reaches the database.
    if (checkBusinessPartner(d, &checkTitle, error) != PartnerCheck::Ok) {
        setText(errorTitle, checkTitle);
        return false;
    }

    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        setText(errorTitle, QStringLiteral("Datenbank"));
        setText(error, transaction.errorText());
        return false;
    }
    // Set in advance so that every failure from here on carries this title without setting it
    // again. It stays set after a successful save too, so it means something only when false is
    // returned.
    setText(errorTitle, QStringLiteral("Speichern fehlgeschlagen"));

    const QStringList columns = columnNames();
    QSqlQuery write(db);
    if (id < 0) {
        QStringList marks;
        // One placeholder per column keeps the statement in step with kColumns.
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        if (!prepareQuery(write,
                          QStringLiteral("INSERT INTO business_partners (") + columns.join(QLatin1Char(',')) +
                              QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                              QStringLiteral(")"),
                          error))
            return false;
    } else {
        // The join puts "=?," between the names and the text after it supplies the last "=?",
        // giving name=?,contact_person=?, and so on up to is_supplier=?. The time stamp takes no
        // bound value.
        if (!prepareQuery(write,
                          QStringLiteral("UPDATE business_partners SET ") +
                              columns.join(QStringLiteral("=?,")) +
                              QStringLiteral("=?,updated_at=CURRENT_TIMESTAMP WHERE id=?"),
                          error))
            return false;
    }
    for (const QVariant &value : columnValues(d))
        write.addBindValue(value);
    // The id belongs to the WHERE and so is bound after all column values.
    if (id >= 0)
        write.addBindValue(id);
    if (!execPrepared(write, error))
        return false;
    int partnerId = id;
    if (id < 0) {
        partnerId = write.lastInsertId().toInt();
    } else if (write.numRowsAffected() != 1) {
        // An UPDATE that matches no row is no SQL error, so only the row count reveals that the
        // partner is gone.
        setText(error, QStringLiteral("Der Geschäftspartner wurde nicht gefunden."));
        return false;
    }

    // The numbers come first because the customers row copies the customer number. A failure in
    // any step returns before the commit, so the save counts as a whole or not at all.
    if (!assignPartnerNumbers(db, partnerId, error) || !mirrorLegacyCustomer(db, partnerId, d, error) ||
        !saveLetterSalutation(salutation, db, partnerId, error))
        return false;
    if (!transaction.commit(error))
        return false;
    // Written only after the commit, so the caller never receives the id of a partner that was not
    // saved.
    if (savedId)
        *savedId = partnerId;
    return true;
}

QString invoicePartnerEmail(QSqlDatabase db, qint64 invoiceId)
{
    QSqlQuery query(db);
    // An invoice without a partner makes the subselect NULL, and id=NULL matches no row. That
    // case, an unknown invoice and a failed query all end in the same empty text.
    query.prepare(QStringLiteral(
        "SELECT email FROM business_partners WHERE id=(SELECT partner_id FROM tl_invoices WHERE id=?)"));
    query.addBindValue(invoiceId);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString().trimmed();
}

QString invoicePartnerEmail(const QString &connectionName, qint64 invoiceId)
{
    // The false keeps Qt from opening the connection if it is closed; the query then fails and the
    // result is empty.
    return invoicePartnerEmail(QSqlDatabase::database(connectionName, false), invoiceId);
}

namespace {

// The rows of the filter positions and the search pattern bound as :term.
QString partnerListConditions(int role, int state)
{
    // The 1=1 lets each filter be appended with AND, whichever of them apply. Role 1 means
    // customers and 2 suppliers, state 0 active and 1 inactive; any other value leaves that filter
    // out.
    QString conditions = QStringLiteral(" FROM business_partners WHERE 1=1");
    if (role == 1)
        conditions += QStringLiteral(" AND is_customer=1");
    else if (role == 2)
        conditions += QStringLiteral(" AND is_supplier=1");
    if (state == 0)
        conditions += QStringLiteral(" AND active=1");
    else if (state == 1)
        conditions += QStringLiteral(" AND active=0");
    conditions +=
        QStringLiteral(" AND (name LIKE :term OR customer_number LIKE :term OR supplier_number LIKE "
                       ":term OR city LIKE :term OR email LIKE :term)");
    return conditions;
}

// readPartnerRows reads these columns by position, from id at 0 to active at 10, so both must
// change together.
const QString kPartnerColumns = QStringLiteral(
    "SELECT id,customer_number,supplier_number,name,is_customer,is_supplier,zip,city,phone,email,active");

QString searchTerm(const QString &search)
{
    // An empty search becomes "%%", which matches any text, so it does not narrow the list. " Bonn
    // " becomes "%Bonn%".
    return QStringLiteral("%") + search.trimmed() + QStringLiteral("%");
}

void readPartnerRows(QSqlQuery &query, QList<PartnerListRow> *rows)
{
    while (query.next()) {
        PartnerListRow row;
        row.id = query.value(0).toInt();
        row.customerNumber = query.value(1).toString();
        row.supplierNumber = query.value(2).toString();
        row.name = query.value(3).toString();
        // With both roles the text grows to "Kunde + Lieferant"; a supplier alone gets no leading
        // plus, and a partner without a role gets an empty text.
        if (query.value(4).toInt() == 1)
            row.roleText = QStringLiteral("Kunde");
        if (query.value(5).toInt() == 1)
            row.roleText +=
                row.roleText.isEmpty() ? QStringLiteral("Lieferant") : QStringLiteral(" + Lieferant");
        // Trimming the joined text removes the space left over when the zip or the city is empty.
        row.place = (query.value(6).toString() + QLatin1Char(' ') + query.value(7).toString()).trimmed();
        row.phone = query.value(8).toString();
        row.email = query.value(9).toString();
        row.active = query.value(10).toInt() != 0;
        rows->append(row);
    }
}

} // namespace

QString partnerListStatement(int role, int state)
{
    // The id settles the order of equal names, so that it is the same on each run.
    return kPartnerColumns + partnerListConditions(role, state) +
           QStringLiteral(" ORDER BY name COLLATE NOCASE, id");
}

bool loadPartnerBlock(QSqlDatabase db, int role, int state, const QString &search,
                      const PartnerListRow *after, int limit, QList<PartnerListRow> *rows, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The row comparison continues right behind the last row shown, in the same order as the ORDER
    // BY. After ("Meier", 7) comes "meier" with id 9, but not "Meier" with id 5. The collation
    // must be the same in both places, or rows would be skipped or repeated between blocks.
    const QString statement =
        kPartnerColumns + partnerListConditions(role, state) +
        (after ? QStringLiteral(" AND (name COLLATE NOCASE, id) > (:name, :id)") : QString()) +
        QStringLiteral(" ORDER BY name COLLATE NOCASE, id LIMIT :limit");
    // The result is kept so that a failed prepare and a failed run share one error branch below.
    const bool prepared = query.prepare(statement);
    query.bindValue(QStringLiteral(":term"), searchTerm(search));
    if (after) {
        query.bindValue(QStringLiteral(":name"), after->name);
        query.bindValue(QStringLiteral(":id"), after->id);
    }
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!prepared || !query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // The old rows are dropped only after the query has run, so a failure leaves the caller's list
    // as it was.
    rows->clear();
    readPartnerRows(query, rows);
    return true;
}

bool countPartnerList(QSqlDatabase db, int role, int state, const QString &search, qint64 *count,
                      QString *error)
{
    QSqlQuery query(db);
    // Takes the same conditions as the list but neither order nor limit, so it counts all matching
    // rows, not just one block.
    const bool prepared =
        query.prepare(QStringLiteral("SELECT count(*)") + partnerListConditions(role, state));
    query.bindValue(QStringLiteral(":term"), searchTerm(search));
    if (!prepared || !query.exec() || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    *count = query.value(0).toLongLong();
    return true;
}

// On false the output is not written, so the caller must not read it then.
bool readPartnerActive(QSqlDatabase db, int partnerId, bool *active)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT active FROM business_partners WHERE id=?"));
    query.addBindValue(partnerId);
    if (!query.exec() || !query.next())
        return false;
    *active = query.value(0).toBool();
    return true;
}

bool readPartnerState(QSqlDatabase db, int partnerId, PartnerState *state)
{
    QSqlQuery read(db);
    read.prepare(
        QStringLiteral("SELECT name,active,is_customer,is_supplier FROM business_partners WHERE id=?"));
    read.addBindValue(partnerId);
    if (!read.exec() || !read.next())
        return false;
    // As in readPartnerActive, nothing is written to the output unless the row was read.
    state->name = read.value(0).toString();
    state->active = read.value(1).toBool();
    state->isCustomer = read.value(2).toBool();
    state->isSupplier = read.value(3).toBool();
    return true;
}

// The expected state is part of the WHERE, so test and change happen in one statement and nothing
// can come between them. If the partner was already switched elsewhere, no row matches and its
// state and time stamp stay as they are.
bool setBusinessPartnerActive(QSqlDatabase db, int partnerId, bool expectedActive, bool active,
                              int *changedRows, QString *error)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "UPDATE business_partners SET active=?,updated_at=CURRENT_TIMESTAMP WHERE id=? AND active=?"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    query.addBindValue(active ? 1 : 0);
    query.addBindValue(partnerId);
    query.addBindValue(expectedActive ? 1 : 0);
    if (!execPrepared(query, error))
        return false;
    // True only means that the statement ran. A count of 0 tells the caller that the state was not
    // the expected one or that the partner does not exist.
    if (changedRows)
        *changedRows = query.numRowsAffected();
    return true;
}
