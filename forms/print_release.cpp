/*
 * Checks one invoice together with one form template and turns the findings into a plain-text
 * report. checkFormTemplate is the core: it works on data already read and collects findings
 * instead of stopping at the first. Two paths lead to it: checkTemplateFile takes an invoice id
 * and a file path and hands failures back as texts, while runTemplateCheck takes both from the
 * preview page through loadFormCheckInputs, which shows its refusals in boxes. Both fill a
 * TemplateCheckRun, whose report is set last, so it belongs to the run only when they return true.
 * writeCheckReport then stores a report text.
 */
#include "forms/print_release.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "forms/form_check_inputs.h"
#include "forms/template_format.h"
#include "output/template_store.h"
#include "sales/invoice_states.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QStringList>

namespace {

QString mm(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

QString reportLineSafe(QString text)
{
    // A value taken from a template or a driver must stay on its own line: every line break in it
    // is shown as the two characters "\n" instead of starting a new report line.
    static const QString breaks = QStringLiteral("\r\n\v\f") + QChar(0x85) + QChar(0x2028) + QChar(0x2029);
    // The pair has to go before the single characters, otherwise one Windows line break would show
    // up as two "\n". The inserted text is a backslash and a letter, neither of which is in
    // breaks, so the loop leaves it alone.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    for (const QChar c : breaks)
        text.replace(c, QStringLiteral("\\n"));
    return text;
}

// Each finding goes into one of three lists: ok, notes or errors. The lists are put into text only
// at the end, so the counts and the tagged lines come from the same source. A new check only has
// to append to the right list.
FormCheckReport checkFormTemplate(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form)
{
    QStringList ok;
    QStringList notes;
    QStringList errors;

    const QJsonArray items = form.value(QStringLiteral("items")).toArray();
    QStringList roles;
    // An entry that is not a JSON object becomes an empty one: no role, position 0 / 0 and no
    // size. It passes the position test and ends as a note about an element without full size.
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString role = item.value(QStringLiteral("role")).toString();
        // Only the messages use the escaped form. The raw role goes into roles, because the
        // lookups below compare exact keys.
        const QString shownRole = reportLineSafe(role);
        if (!role.isEmpty())
            roles.append(role);
        const double x = item.value(QStringLiteral("x_mm")).toDouble(0);
        const double y = item.value(QStringLiteral("y_mm")).toDouble(0);
        const bool hasWidth = item.contains(QStringLiteral("width_mm"));
        const bool hasHeight = item.contains(QStringLiteral("height_mm"));
        const double w = item.value(QStringLiteral("width_mm")).toDouble(0);
        const double h = item.value(QStringLiteral("height_mm")).toDouble(0);
        // Tests the upper left corner alone and independently of the size test below, so one
        // element can yield two errors: x = 215 with a width of 10 fails here and again at the
        // right edge with 225. Passing all three strings to one arg() call fills the places in a
        // single pass, so a role containing "%2" is not substituted again.
        if (x < 0 || x > 210 || y < 0 || y > 297)
            errors.append(QStringLiteral("Ein Element liegt außerhalb des DIN-A4-Blattes: %1 (%2 / %3 mm)")
                              .arg(shownRole, mm(x), mm(y)));
        // The first matching branch wins. A size that is present but not a number reads as 0 and
        // is an error, whereas a missing size only earns a note. The extra 0.05 mm absorbs
        // rounding: x = 20 with a width of 190.04 still passes, 190.1 does not.
        if ((hasWidth && w <= 0) || (hasHeight && h <= 0))
            errors.append(QStringLiteral("Element mit ungueltiger Breite oder Hoehe: %1").arg(shownRole));
        else if ((hasWidth && x + w > 210.05) || (hasHeight && y + h > 297.05))
            errors.append(QStringLiteral("Element reicht ueber die Blattkante: %1").arg(shownRole));
        else if (!hasWidth || !hasHeight)
            notes.append(
                QStringLiteral("Altes Element ohne vollstaendige Groessenangabe: %1").arg(shownRole));
    }

    // A repeated role is a note, not an error, and gives one note however many copies there are.
    // Other roles may repeat without a finding.
    for (const char *dynamic : {"positions", "recipient", "invoice_number", "totals"}) {
        const QString role = QString::fromLatin1(dynamic);
        if (roles.count(role) > 1)
            notes.append(QStringLiteral("Dynamisches Feld mehrfach vorhanden: %1. Bitte auf doppelte Ausgabe "
                                        "pruefen.")
                             .arg(role));
    }
    auto hasRole = [&roles](const char *role) { return roles.contains(QString::fromLatin1(role)); };

    if (items.isEmpty())
        errors.append(QStringLiteral("Die Formularvorlage enthält keine Elemente."));
    else
        ok.append(QStringLiteral("Formularvorlage enthält %1 Elemente.").arg(items.size()));
    // Either the complete table element or the description column is enough; the other column
    // roles do not count as a table.
    if (!hasRole("positions") && !hasRole("col_description"))
        errors.append(QStringLiteral("Positionstabelle fehlt. Bitte im Designer einfügen."));
    else
        ok.append(QStringLiteral("Positionstabelle vorhanden (auch ältere Vorlagen unterstützt)."));
    if (!hasRole("recipient"))
        notes.append(QStringLiteral("Kein frei positioniertes Empfängerfeld vorhanden."));
    if (!hasRole("company_name") && !hasRole("sender"))
        notes.append(QStringLiteral("Kein frei positioniertes Firmen- oder Absenderfeld vorhanden."));
    if (!hasRole("invoice_number") && !hasRole("meta"))
        notes.append(QStringLiteral("Kein frei positioniertes Rechnungsnummernfeld vorhanden."));
    if (!hasRole("sum_gross") && !hasRole("totals"))
        notes.append(
            QStringLiteral("Kein eigenes Gesamtsummen-Element vorhanden; die bisherige Vorschau ergänzt "
                           "den Summenblock automatisch."));

    if (data.customerName.trimmed().isEmpty())
        errors.append(QStringLiteral("Kundenname fehlt."));
    if (data.customerStreet.trimmed().isEmpty() || data.customerZip.trimmed().isEmpty() ||
        data.customerCity.trimmed().isEmpty())
        notes.append(QStringLiteral("Die Kundenanschrift ist unvollständig."));
    if (data.sellerName.trimmed().isEmpty())
        errors.append(QStringLiteral("Firmenname fehlt."));
    if (data.sellerIban.trimmed().isEmpty())
        notes.append(QStringLiteral("IBAN ist im Rechnungssnapshot leer."));
    if (data.lines.isEmpty())
        errors.append(QStringLiteral("Keine Rechnungspositionen vorhanden."));
    if (!QDate::fromString(data.invoiceDate, Qt::ISODate).isValid())
        errors.append(QStringLiteral("Das Rechnungsdatum ist ungültig."));

    // Stays false unless the tax status could be determined, since the small-business checks
    // further down depend on it.
    bool smallBusiness = false;
    QString notice;
    QString taxError;
    const FormTaxTexts taxTexts{
        QStringLiteral("Der gespeicherte Steuerstatus ist nicht prüfbar: "),
        QStringLiteral("Steuerstatus zum Rechnungsdatum ist nicht prüfbar: "),
        QStringLiteral("Stornierte oder unbekannte Rechnungsstatus sind nicht prüfbar.")};
    if (formTaxStatus(db, data, taxTexts, &smallBusiness, &notice, &taxError)) {
        ok.append(data.status == InvoiceState::Issued
                      ? QStringLiteral("Steuerstatus aus gespeichertem Rechnungssnapshot geprüft.")
                      : QStringLiteral("Steuerstatus zum Entwurfsdatum geprüft."));
    } else {
        // Drops whatever the failed call may have left in the flag. With an unknown tax status the
        // small-business checks are skipped, and the report shows the one real cause instead of
        // errors that follow from it.
        smallBusiness = false;
        // The reason can carry a driver's message with line breaks; escaped, it stays one finding
        // on one line.
        errors.append(reportLineSafe(taxError));
    }

    qint64 netSum = 0;
    qint64 vatSum = 0;
    // Findings are added per invoice line, so the same sentence can appear several times and each
    // one counts. A line with an error still enters the sums.
    for (const InvoiceLine &line : data.lines) {
        if (smallBusiness && line.tax_bp != 0)
            errors.append(QStringLiteral("Kleinunternehmer-Position enthält einen Umsatzsteuersatz."));
        if (line.quantity <= 0 || line.unit_price_cents < 0)
            errors.append(QStringLiteral("Position mit ungültiger Menge oder negativem Preis."));
        // The discount is already inside the net amount, and tax is taken from that amount line by
        // line. The total is therefore the sum of the line results, not a tax rate applied to the
        // net sum.
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        netSum += net;
        vatSum += basisPointShare(net, line.tax_bp);
    }
    if (smallBusiness && notice.trimmed().isEmpty())
        errors.append(QStringLiteral("Gesetzlicher Hinweis für Kleinunternehmer fehlt."));
    if (smallBusiness && vatSum == 0)
        ok.append(QStringLiteral("Kleinunternehmerpositionen ohne ausgewiesene Umsatzsteuer."));
    // Added even when errors were found, so the amounts can be compared in every report. The first
    // arg() fills %1, the second fills %2 and %3 together.
    ok.append(QStringLiteral("%1 Position(en), Leistungsbetrag %2, rechnerischer Gesamtbetrag %3.")
                  .arg(data.lines.size())
                  .arg(formatCentsDe(netSum), formatCentsDe(netSum + vatSum)));

    FormCheckReport report;
    // Counted from the lists before any text is built; callers that decide on the result use these
    // numbers.
    report.errors = int(errors.size());
    report.notes = int(notes.size());
    QString &text = report.text;
    text =
        QStringLiteral("DRUCKFREIGABE-KONTROLLE V45\nNur technische Prüfung der Musteransicht. KEINE "
                       "steuerrechtliche Freigabe.\nDer endgültige Rechnungsdruck bleibt unverändert.\n\n");
    text += QStringLiteral("ERGEBNIS: %1 Fehler, %2 Hinweise\n\n").arg(report.errors).arg(report.notes);
    // Passed checks come first, then notes, then errors, each in the order it was found.
    for (const QString &finding : ok)
        text += QStringLiteral("[OK] ") + finding + QLatin1Char('\n');
    for (const QString &finding : notes)
        text += QStringLiteral("[HINWEIS] ") + finding + QLatin1Char('\n');
    for (const QString &finding : errors)
        text += QStringLiteral("[FEHLER] ") + finding + QLatin1Char('\n');
    text += QStringLiteral("\nNoch nicht geprüft: endgültiger PDF-Inhalt, visuelle Überläufe, mehrseitige "
                           "Extremfälle, XRechnung/ZUGFeRD und rechtliche Vollständigkeit.\n");
    return report;
}

// title and error may be null. After a failure run can be partly filled: when the invoice cannot
// be loaded, the form and its bytes are already the new ones while templateName and report still
// hold their earlier values. Use run only after true.
bool checkTemplateFile(QSqlDatabase db, qint64 invoiceId, const QString &templatePath, TemplateCheckRun &run,
                       QString *title, QString *error)
{
    QString reason;
    run.form = readFormTemplate(templatePath, &run.templateBytes, &reason);
    // An empty object is the sign of a failed read. The bytes are cleared with it, so no bytes
    // remain that have no parsed form beside them.
    if (run.form.isEmpty()) {
        run.templateBytes.clear();
        if (title)
            *title = QStringLiteral("Formularvorlage");
        if (error)
            *error = reason;
        return false;
    }
    // Starts from a blank invoice, so a reused run cannot mix in values from the previous one.
    run.invoice = FormInvoiceData();
    if (!loadInvoiceForForm(db, invoiceId, run.invoice, &reason)) {
        if (title)
            *title = QStringLiteral("Rechnung");
        if (error)
            *error = reason;
        return false;
    }
    run.templateName = QFileInfo(templatePath).fileName();
    run.report = checkFormTemplate(db, run.invoice, run.form);
    return true;
}

// Reads the inputs but does not check them; run.report is left untouched. The cheap questions come
// first: a marked invoice, then a chosen template, and only then the file and the full invoice are
// read. The first refusal shows its box and ends the call, so callers must not show another.
bool loadFormCheckInputs(const FormPreviewContext &page, const FormCheckPrompts &prompts,
                         TemplateCheckRun &run)
{
    qint64 invoiceId = 0;
    if (!markedInvoiceId(page, &invoiceId)) {
        TlPrompt::information(page.dialog, prompts.title,
                              QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return false;
    }
    const QString name = chosenTemplateName(page);
    if (name.isEmpty()) {
        if (prompts.noTemplateIsWarning)
            TlPrompt::warning(page.dialog, prompts.title, prompts.noTemplate);
        else
            TlPrompt::information(page.dialog, prompts.title, prompts.noTemplate);
        return false;
    }
    QString reason;
    // The stored name is resolved to a path just for reading; templateName below keeps the plain
    // name.
    run.form = readFormTemplate(storedFilePath(name), &run.templateBytes, &reason);
    if (run.form.isEmpty()) {
        TlPrompt::warning(page.dialog, prompts.templateTitle, reason);
        return false;
    }
    run.templateName = name;
    run.invoice = FormInvoiceData();
    if (!loadInvoiceForForm(page.db, invoiceId, run.invoice, &reason)) {
        TlPrompt::warning(page.dialog, QStringLiteral("Rechnung"), reason);
        return false;
    }
    return true;
}

bool runTemplateCheck(const FormPreviewContext &page, TemplateCheckRun &run)
{
    // The false makes a missing template choice an information box rather than a warning. A
    // template that cannot be read is a warning either way.
    const FormCheckPrompts prompts{QStringLiteral("Formularpruefung"),
                                   QStringLiteral("Bitte zuerst eine Formularvorlage auswaehlen."), false,
                                   QStringLiteral("Formularvorlage")};
    if (!loadFormCheckInputs(page, prompts, run))
        return false;
    run.report = checkFormTemplate(page.db, run.invoice, run.form);
    return true;
}

// parent only carries the boxes. Opening and committing can each fail with their own message, and
// success is announced only after commit() has returned true.
bool writeCheckReport(QWidget *parent, const QString &path, const QString &report)
{
    const QString title = QStringLiteral("Pruefbericht");
    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason)) {
        TlPrompt::warning(parent, title, QStringLiteral("Datei konnte nicht geoeffnet werden: ") + reason);
        return false;
    }
    // A failed write makes commit() refuse with its reason.
    file.write(report.toUtf8());
    if (!file.commit(&reason)) {
        TlPrompt::warning(parent, title,
                          QStringLiteral("Bericht konnte nicht vollstaendig gespeichert werden: ") + reason);
        return false;
    }
    TlPrompt::information(parent, title, QStringLiteral("Bericht gespeichert:\n") + path);
    return true;
}
