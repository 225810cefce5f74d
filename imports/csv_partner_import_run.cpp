/*
 * Writes the chosen CSV records as partners in one transaction and counts what became of each row.
 * The keys of existing partners are loaded first; a row must then pass the name, number and
 * duplicate checks before it is inserted, and customers also get a linked row in customers. A row
 * that fails a check is reported and skipped, while a database error ends the whole run.
 * outcome.error carries that decision: preparing, inserting and committing write to it, and the
 * last block rolls back when it is not empty.
 */
#include "imports/csv_partner_import_run.h"

#include "core/db_util.h"
#include "core/vat_id.h"
#include "imports/country_codes.h"
#include "imports/partner_keys.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// NOT NULL columns: an empty value is bound as empty text, never as NULL.
QString notNull(const QString &text)
{
    // csvMappedCellText returns a null QString for an unmapped field, and Qt would bind that as
    // NULL.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

CsvImportOutcome runCsvPartnerImport(QSqlDatabase db, const QList<QStringList> &records,
                                     const CsvPartnerMapping &mapping, const QList<int> &rows,
                                     const std::function<void(int, int)> &progress)
{
    CsvImportOutcome outcome;
    PartnerKeySets sets;
    if (!loadPartnerKeySets(db, &sets, &outcome.error)) {
        outcome.stage = CsvImportOutcome::ReadFailed;
        return outcome;
    }
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        outcome.stage = CsvImportOutcome::BeginFailed;
        outcome.error = transaction.errorText();
        return outcome;
    }

    QSqlQuery insertPartner(db);
    QSqlQuery insertCustomer(db);
    QSqlQuery link(db);
    // Prepared once and executed again for each row. The && stops at the first failure, so later
    // statements may have no error text of their own.
    const bool prepared =
        insertPartner.prepare(
            QStringLiteral("INSERT INTO business_partners "
                           "(customer_number,supplier_number,name,street,zip,city,country,phone,"
                           "email,website,vat_id,iban,bic,is_customer,is_supplier) VALUES "
                           "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")) &&
        insertCustomer.prepare(QStringLiteral(
            "INSERT INTO customers (customer_number,name,street,zip,city,email) VALUES (?,?,?,?,?,?)")) &&
        link.prepare(QStringLiteral("UPDATE business_partners SET legacy_customer_id=? WHERE id=?"));
    // The blanks between the three texts keep the error non-empty even if the driver gives no
    // message. The loop then stops before its first row and the rollback at the end takes over.
    if (!prepared) {
        outcome.error = QStringList{insertPartner.lastError().text(), insertCustomer.lastError().text(),
                                    link.lastError().text()}
                            .join(QLatin1Char(' '));
    }

    const auto cell = [&mapping](int field, const QStringList &record) {
        return notNull(csvMappedCellText(mapping, field, record));
    };
    int done = 0;
    for (int row : rows) {
        if (!outcome.error.isEmpty())
            break;
        // Called before a row is handled, so done is the number of rows already dealt with,
        // skipped ones included. For 250 rows the calls are 0, 100 and 200; there is no closing
        // call with 250.
        if (progress && done % 100 == 0)
            progress(done, int(rows.size()));
        ++done;
        // An index outside records gives an empty record, which the name check then counts as
        // invalid.
        const QStringList record = records.value(row);
        const QString name = notNull(csvPartnerName(mapping, record));
        const QString zip = cell(CsvField::Zip, record);
        QString customerNumber = cell(CsvField::CustomerNumber, record);
        QString supplierNumber = cell(CsvField::SupplierNumber, record);
        const int role = csvImportRole(mapping, record);
        const bool customer = role & CsvRole::Customer;
        const bool supplier = role & CsvRole::Supplier;
        const QString label = QStringLiteral("CSV-Zeile %1").arg(row + 2);

        if (name.trimmed().isEmpty()) {
            ++outcome.invalid;
            outcome.report << label + QStringLiteral(": Name / Firma fehlt.");
            continue;
        }
        bool takenOver = false;
        // A row that is only a supplier may have its number in the customer column. With customer
        // number "70012" and no supplier number, "70012" becomes the supplier number and the
        // customer number is emptied. The takeover must come before the emptying. A row with both
        // roles gets no takeover and needs both numbers.
        if (!customer) {
            if (supplierNumber.isEmpty() && !customerNumber.isEmpty()) {
                supplierNumber = customerNumber;
                takenOver = true;
            }
            customerNumber = QStringLiteral("");
        }
        // A number for a role the row does not have is neither stored nor compared with existing
        // ones.
        if (!supplier)
            supplierNumber = QStringLiteral("");
        if (customer && customerNumber.isEmpty()) {
            ++outcome.invalid;
            outcome.report << label + QStringLiteral(": Kundennummer fehlt.");
            continue;
        }
        if (supplier && supplierNumber.isEmpty()) {
            ++outcome.invalid;
            outcome.report << label +
                                  QStringLiteral(": Lieferantennummer fehlt. Bitte eine Spalte zuordnen.");
            continue;
        }

        // All three checks run, so the report names each reason and not just the first.
        QStringList reasons;
        if (sets.nameZip.contains(partnerNameZipKey(name, zip)))
            reasons << QStringLiteral("Name und PLZ bereits vorhanden");
        if (!customerNumber.isEmpty() && sets.customerNumbers.contains(partnerKey(customerNumber)))
            reasons << QStringLiteral("Kundennummer bereits vorhanden");
        if (!supplierNumber.isEmpty() && sets.supplierNumbers.contains(partnerKey(supplierNumber)))
            reasons << QStringLiteral("Lieferantennummer bereits vorhanden");
        if (!reasons.isEmpty()) {
            ++outcome.duplicates;
            outcome.report << label + QStringLiteral(": übersprungen, ") + reasons.join(QStringLiteral("; "));
            continue;
        }

        // The original text is kept because the note about an unknown country quotes it after the
        // insert.
        const QString countryText = cell(CsvField::Country, record);
        bool countryKnown = true;
        const QString country = countryCodeFromName(countryText, &countryKnown);
        const QString street = cell(CsvField::Street, record);
        const QString city = cell(CsvField::City, record);
        const QString email = cell(CsvField::Email, record);
        // Values are bound by position: these 13 must follow the column list of the INSERT, and
        // the two role flags come after them to fill the 15 placeholders.
        for (const QString &value :
             {customerNumber, supplierNumber, name, street, zip, city, country, cell(CsvField::Phone, record),
              email, cell(CsvField::Website, record), normalizedVatId(cell(CsvField::VatId, record)),
              cell(CsvField::Iban, record), cell(CsvField::Bic, record)})
            insertPartner.addBindValue(value);
        insertPartner.addBindValue(customer ? 1 : 0);
        insertPartner.addBindValue(supplier ? 1 : 0);
        if (!insertPartner.exec()) {
            outcome.error = insertPartner.lastError().text();
            break;
        }
        const qint64 partnerId = insertPartner.lastInsertId().toLongLong();
        // The link needs the ids of both new rows, so it comes after both inserts. For a supplier
        // without the customer role, legacy_customer_id is not set here.
        if (customer) {
            for (const QString &value : {customerNumber, name, street, zip, city, email})
                insertCustomer.addBindValue(value);
            if (!insertCustomer.exec()) {
                outcome.error = insertCustomer.lastError().text();
                break;
            }
            link.addBindValue(insertCustomer.lastInsertId().toLongLong());
            link.addBindValue(partnerId);
            if (!link.exec()) {
                outcome.error = link.lastError().text();
                break;
            }
        }

        // The keys are added only after the row's inserts succeeded, so later rows of the same
        // file are checked against it. Of two records with equal name and zip, the first is
        // imported and the second counted as a duplicate.
        if (!customerNumber.isEmpty())
            sets.customerNumbers.insert(partnerKey(customerNumber));
        if (!supplierNumber.isEmpty())
            sets.supplierNumbers.insert(partnerKey(supplierNumber));
        sets.nameZip.insert(partnerNameZipKey(name, zip));
        ++outcome.imported;
        if (!countryKnown)
            outcome.report
                << label + QStringLiteral(": Land '%1' nicht erkannt, DE angenommen.").arg(countryText);
        if (takenOver) {
            ++outcome.supplierNumbersTakenOver;
            outcome.report << label + QStringLiteral(": Lieferantennummer aus Kundennummer übernommen (%1).")
                                          .arg(supplierNumber);
        }
    }

    // A failed commit puts its message into outcome.error and so takes the same way out as a
    // failed row.
    if (outcome.error.isEmpty())
        transaction.commit(&outcome.error);
    // The counters are not reset here: after Aborted, imported still holds the rows counted before
    // the failure, though none of them was kept. Look at stage first.
    if (!outcome.error.isEmpty()) {
        transaction.rollback();
        outcome.stage = CsvImportOutcome::Aborted;
    }
    return outcome;
}

// In a finished run the first three numbers add up to the chosen rows. The fourth is a part of the
// first: 7 imported, 2 duplicates and 1 invalid are 10 rows, even if 3 of the 7 took over their
// number.
QString csvImportSummary(const CsvImportOutcome &outcome)
{
    return QStringLiteral("Übernommen: %1\nDuplikate übersprungen: %2\nUngültige Datensätze: %3\n"
                          "Lieferantennummer aus Kundennummer übernommen: %4")
        .arg(outcome.imported)
        .arg(outcome.duplicates)
        .arg(outcome.invalid)
        .arg(outcome.supplierNumbersTakenOver);
}
