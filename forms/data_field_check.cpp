/*
 * Pairs each element of a form template with what an invoice would put into it and sums the result
 * up in one sentence. dataFieldValues turns the loaded invoice, its bank details and the stored
 * texts into a map from role to display text. buildDataFieldRows then walks the template's
 * elements, looks each role up in that map and adds the label and the status. The role string is
 * the only link between the two, so a role missing from the map falls back to the element's own
 * text. The two counters gathered on the way feed dataFieldSummary.
 */
#include "forms/data_field_check.h"

#include "core/value_helpers.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/document_texts.h"
#include "masterdata/letter_salutation.h"
#include "sales/invoice_states.h"

#include <QJsonArray>

namespace {

// Decides two things at once: the status text in dataFieldStatus and the counter a row goes to in
// buildDataFieldRows. Adding or dropping a role here moves both together.
const char *const kLayoutRoles[] = {"sender", "recipient", "heading", "meta", "footer", "col_description"};

bool isLayoutRole(const QString &role)
{
    for (const char *layout : kLayoutRoles)
        if (role == QLatin1String(layout))
            return true;
    return false;
}

} // namespace

QString roleDataSource(const QString &role)
{
    // Static, so the map is built on the first call only and not again for each row of the table.
    static const QMap<QString, QString> labels = {
        {QStringLiteral("company_name"), QStringLiteral("Firmenname")},
        {QStringLiteral("company_address"), QStringLiteral("Firmenanschrift")},
        {QStringLiteral("customer_name"), QStringLiteral("Kundenname")},
        {QStringLiteral("sender"), QStringLiteral("Absender")},
        {QStringLiteral("recipient"), QStringLiteral("Empfaengeranschrift")},
        {QStringLiteral("invoice_number"), QStringLiteral("Rechnungsnummer")},
        {QStringLiteral("invoice_date"), QStringLiteral("Rechnungsdatum")},
        {QStringLiteral("due_date"), QStringLiteral("Faelligkeit")},
        {QStringLiteral("heading"), QStringLiteral("Belegueberschrift")},
        {QStringLiteral("meta"), QStringLiteral("Belegdaten")},
        {QStringLiteral("positions"), QStringLiteral("Positionstabelle")},
        {QStringLiteral("col_position"), QStringLiteral("Positionsnummer")},
        {QStringLiteral("col_description"), QStringLiteral("Leistungsbeschreibung")},
        {QStringLiteral("col_quantity"), QStringLiteral("Menge")},
        {QStringLiteral("col_unit"), QStringLiteral("Einheit")},
        {QStringLiteral("col_price"), QStringLiteral("Einzelpreis")},
        {QStringLiteral("col_amount"), QStringLiteral("Positionsbetrag")},
        {QStringLiteral("sum_net"), QStringLiteral("Leistungsbetrag")},
        {QStringLiteral("sum_tax"), QStringLiteral("Umsatzsteuer")},
        {QStringLiteral("sum_gross"), QStringLiteral("Rechnungsbetrag")},
        {QStringLiteral("intro"), QStringLiteral("Rechnungsvortext")},
        {QStringLiteral("outro"), QStringLiteral("Rechnungsnachtext")},
        {QStringLiteral("bank"), QStringLiteral("Bankverbindung")},
        {QStringLiteral("tax_notice"), QStringLiteral("Steuerhinweis")},
        {QStringLiteral("page_number"), QStringLiteral("Seitenzahl")},
        {QStringLiteral("footer"), QStringLiteral("Fussbereich")},
        {QStringLiteral("logo"), QStringLiteral("Firmenlogo")},
        {QStringLiteral("custom"), QStringLiteral("Freier Text")},
        {QStringLiteral("rule_thin"), QStringLiteral("Duenne Trennlinie")},
        {QStringLiteral("rule_medium"), QStringLiteral("Normale Trennlinie")},
        {QStringLiteral("rule_thick"), QStringLiteral("Dicke Trennlinie")},
        {QStringLiteral("rule_dashed"), QStringLiteral("Gestrichelte Linie")},
        {QStringLiteral("frame"), QStringLiteral("Rahmen")},
    };
    return labels.value(role, role);
}

QString dataFieldStatus(const QString &role)
{
    if (isLayoutRole(role))
        return QStringLiteral("Wird als Layoutvorgabe gelesen");
    // The prefix test covers all line styles, such as "rule_thin" and "rule_dashed", so a further
    // style needs no change here; "frame" must match exactly.
    if (role.startsWith(QLatin1String("rule_")) || role == QLatin1String("frame"))
        return QStringLiteral("Noch nicht in PDF-Vorschau eingebunden");
    return QStringLiteral("Noch nicht frei positionierbar");
}

// Gathers sums, dates, bank details and texts first and puts them together in one map at the end.
// Nothing here stops on a failed tax check: its error text becomes the value of "tax_notice" and
// the other roles are still filled.
QMap<QString, QString> dataFieldValues(QSqlDatabase db, const FormInvoiceData &data)
{
    qint64 netSum = 0;
    qint64 vatSum = 0;
    // Tax is taken from each line's own net amount at its own rate and then added up, so lines
    // with different rates can be mixed. Amounts are whole cents and rates are basis points: a net
    // of 10000 cents at 1900 bp adds 1900 cents of tax.
    for (const InvoiceLine &line : data.lines) {
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        netSum += net;
        vatSum += basisPointShare(net, line.tax_bp);
    }
    const SellerBankDetails bank = sellerBankDetails(db, data.sellerIban);
    const QString invoiceDate = isoToGermanDate(data.invoiceDate);
    const QString dueDate = isoToGermanDate(data.dueDate);

    // The invoice number is offered under two placeholder names, so a stored text may use either
    // "Belegnummer" or "Rechnungsnummer". The salutation step below gets the text with its
    // placeholders already replaced and its outer blanks removed.
    QString intro = applyPlaceholders(readDocumentText(QStringLiteral("Invoice/intro")),
                                      {{QStringLiteral("Kundenname"), data.customerName},
                                       {QStringLiteral("Belegnummer"), data.number},
                                       {QStringLiteral("Rechnungsnummer"), data.number},
                                       {QStringLiteral("Rechnungsdatum"), invoiceDate},
                                       {QStringLiteral("Faelligkeitsdatum"), dueDate}})
                        .trimmed();
    intro = applyLetterSalutation(db, data.partnerId, data.customerName, intro);

    // A failing read shows as the tax notice's text; other statuses keep the first text.
    bool smallBusiness = false;
    QString notice;
    // Doubles as the error output of formTaxStatus: after a failure it already holds the text to
    // show, after a success it is still empty and is set in the branches below.
    QString taxText;
    // The first two texts end in a colon and a blank because formTaxStatus appends the reason to
    // them; the third is shown as it stands.
    const FormTaxTexts taxTexts{QStringLiteral("Steuerstatus nicht pruefbar: "),
                                QStringLiteral("Steuerstatus nicht pruefbar: "),
                                QStringLiteral("Steuerstatus muss vor PDF-Ausgabe geprueft werden")};
    if (formTaxStatus(db, data, taxTexts, &smallBusiness, &notice, &taxText)) {
        // Outside the small-business case the wording tells where the answer came from: the
        // snapshot for an issued invoice, the invoice date for a draft.
        if (smallBusiness)
            taxText = notice;
        else if (data.status == InvoiceState::Issued)
            taxText = QStringLiteral("Kein Kleinunternehmerstatus laut Snapshot");
        else
            taxText = QStringLiteral("Kein Kleinunternehmerstatus zum Rechnungsdatum");
    } else {
        smallBusiness = false;
    }

    // A name of blanks alone counts as missing too. The result serves both "company_name" and
    // "sender", so the two rows cannot differ.
    const QString seller = data.sellerName.trimmed().isEmpty()
                               ? QStringLiteral("(kein Aussteller hinterlegt)")
                               : data.sellerName;
    QString bankText =
        bank.bankName + QStringLiteral(" / ") + bank.accountHolder + QStringLiteral(" / ") + bank.iban;
    // The BIC brings its own separator, so without one the text ends at the IBAN and has no
    // trailing " / ".
    if (!bank.bic.isEmpty())
        bankText += QStringLiteral(" / ") + bank.bic;
    const QString count = QString::number(data.lines.size());

    // Keys must be spelled exactly like the roles in the template. "custom", "frame" and the
    // "rule_" roles have no entry on purpose of the lookup: buildDataFieldRows gets an empty
    // string for them and turns to the element's text. Some entries, such as "heading" and
    // "page_number", are fixed wording and do not depend on the invoice.
    return {
        {QStringLiteral("company_name"), seller},
        {QStringLiteral("sender"), seller},
        {QStringLiteral("company_address"),
         data.sellerStreet + QStringLiteral(", ") + data.sellerZip + QLatin1Char(' ') + data.sellerCity},
        {QStringLiteral("customer_name"), data.customerName},
        {QStringLiteral("recipient"), data.customerName + QStringLiteral(", ") + data.customerStreet +
                                          QStringLiteral(", ") + data.customerZip + QLatin1Char(' ') +
                                          data.customerCity},
        {QStringLiteral("invoice_number"), data.number},
        {QStringLiteral("invoice_date"), invoiceDate},
        {QStringLiteral("due_date"), dueDate},
        {QStringLiteral("heading"), QStringLiteral("FORMULARVORSCHAU")},
        {QStringLiteral("meta"), data.number + QStringLiteral(" / ") + invoiceDate},
        {QStringLiteral("positions"), QStringLiteral("%1 Rechnungsposition(en)").arg(count)},
        {QStringLiteral("col_position"), QStringLiteral("%1 Position(en)").arg(count)},
        {QStringLiteral("col_description"), QStringLiteral("%1 Leistungsbeschreibung(en)").arg(count)},
        {QStringLiteral("col_quantity"), QStringLiteral("Mengen aus Rechnungspositionen")},
        {QStringLiteral("col_unit"), QStringLiteral("Einheiten aus Rechnungspositionen")},
        {QStringLiteral("col_price"), QStringLiteral("Preise aus Rechnungspositionen")},
        {QStringLiteral("col_amount"), QStringLiteral("Positionsergebnisse aus Rechnungspositionen")},
        {QStringLiteral("sum_net"), formatCentsDe(netSum)},
        {QStringLiteral("sum_tax"),
         smallBusiness ? QStringLiteral("Nicht ausweisen bei Kleinunternehmern") : formatCentsDe(vatSum)},
        {QStringLiteral("sum_gross"), formatCentsDe(netSum + vatSum)},
        {QStringLiteral("intro"), intro},
        {QStringLiteral("outro"), readDocumentText(QStringLiteral("Invoice/outro"))},
        {QStringLiteral("bank"), bankText},
        {QStringLiteral("tax_notice"), taxText},
        {QStringLiteral("page_number"), QStringLiteral("Seite X von Y (beim PDF-Druck)")},
        {QStringLiteral("footer"), bank.bankName},
        {QStringLiteral("logo"), QStringLiteral("Bilddatei aus der Vorlagenverwaltung")},
    };
}

// A form without an "items" array gives no rows and zero counters. Elements sharing a role each
// get a row of their own, and the two counters together equal the number of rows.
DataFieldRows buildDataFieldRows(const QJsonObject &form, const QMap<QString, QString> &values)
{
    DataFieldRows result;
    const QJsonArray items = form.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &entry : items) {
        const QJsonObject item = entry.toObject();
        const QString role = item.value(QStringLiteral("role")).toString();
        // Skipped before anything is counted. An array entry that is no JSON object ends up here
        // as well, since it converts to an empty object without a role.
        if (role.isEmpty())
            continue;
        DataFieldRow row;
        row.source = roleDataSource(role);
        row.status = dataFieldStatus(role);
        // Same test as in dataFieldStatus, so the counters agree with the status texts of the
        // rows.
        if (isLayoutRole(role))
            ++result.layoutCount;
        else
            ++result.otherCount;
        // Three sources in falling order: the invoice value, the element's own text, a fixed
        // placeholder. Blank text counts as missing, so an "outro" without stored text shows what
        // the template holds for it.
        row.value = values.value(role);
        if (row.value.trimmed().isEmpty())
            row.value = item.value(QStringLiteral("text")).toString();
        if (row.value.trimmed().isEmpty())
            row.value = QStringLiteral("(kein aktueller Wert)");
        // Done after the fallbacks so that element texts are covered too, keeping the value on one
        // line: "Pos.", "1" and "2" on three lines become "Pos. | 1 | 2".
        row.value.replace(QLatin1Char('\n'), QStringLiteral(" | "));
        // A missing or non-numeric coordinate reads as 0. With one decimal and a point, x 16 and y
        // 47 give "16.0 / 47.0".
        row.position = QString::number(item.value(QStringLiteral("x_mm")).toDouble(0), 'f', 1) +
                       QStringLiteral(" / ") +
                       QString::number(item.value(QStringLiteral("y_mm")).toDouble(0), 'f', 1);
        result.rows.append(row);
    }
    return result;
}

QString dataFieldSummary(const DataFieldRows &rows)
{
    // The calls fill %1 and then %2; both are plain numbers, so the first cannot bring in a new
    // place marker.
    return QStringLiteral(
               "%1 Element(e) als Layoutvorgabe genutzt, %2 weitere Element(e) noch nicht vollständig "
               "eingebunden. Original-PDF bleibt unverändert.")
        .arg(rows.layoutCount)
        .arg(rows.otherCount);
}
