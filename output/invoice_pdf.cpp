#include "output/invoice_pdf.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/document_texts.h"
#include "masterdata/letter_salutation.h"
#include "masterdata/tax_status.h"
#include "output/invoice_page_layout.h"
#include "output/stored_pdf.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>

#include <cmath>
#include <memory>

namespace {

bool &writeFault()
{
    static bool fault = false;
    return fault;
}

} // namespace

QString invoicePdfBaseName(const QString &number)
{
    QString name = number;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name;
}

bool pdfFilePresent(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

InvoicePdfTarget invoicePdfTarget(const QString &folder, const QString &baseName, bool draft,
                                  const QString &outputPath,
                                  const std::function<bool(const QString &)> &present)
{
    InvoicePdfTarget target;
    const QString stored = QDir(folder).filePath(baseName + QStringLiteral(".pdf"));
    if (!outputPath.isEmpty()) {
        target.path = outputPath;
        target.kind = InvoicePdfTargetKind::Explicit;
    } else if (!draft && present(stored)) {
        // The archived PDF of an issued invoice is never replaced.
        target.path = QDir(folder).filePath(baseName + QStringLiteral("_Layoutkontrolle.pdf"));
        target.kind = InvoicePdfTargetKind::LayoutCheck;
    } else {
        target.path = stored;
        target.kind = InvoicePdfTargetKind::Stored;
    }
    target.exists = present(target.path);
    return target;
}

void setInvoicePdfWriteFault(bool on)
{
    writeFault() = on;
}

bool writeInvoicePdf(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                     const QString &outputPath, InvoicePdfTarget *written)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QString error;
    if (!loadInvoice(db, invoiceId, header, lines, &error)) {
        TlPrompt::warning(parent, QStringLiteral("PDF"), error);
        return false;
    }
    if (lines.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("PDF"),
                          QStringLiteral("Die Rechnung hat keine Positionen."));
        return false;
    }
    bool smallBusiness = false;
    QString notice;
    if (!loadInvoiceTaxSnapshot(db, invoiceId, &smallBusiness, &notice, &error)) {
        TlPrompt::warning(parent, QStringLiteral("PDF-Steuerstatus"), error);
        return false;
    }
    const bool draft = header.status == InvoiceState::Draft;
    if (draft) {
        // A draft has no snapshot yet: the tax period at its date decides.
        QString kind;
        if (!companyTaxKindAt(db, QDate::fromString(header.invoice_date, Qt::ISODate), &kind, &error)) {
            TlPrompt::warning(parent, QStringLiteral("PDF-Steuerstatus"), error);
            return false;
        }
        smallBusiness = kind == QLatin1String("small");
        notice = smallBusiness ? smallBusinessNotice() : QString();
    }
    if (smallBusiness && notice.trimmed().isEmpty()) {
        TlPrompt::warning(
            parent, QStringLiteral("PDF-Steuerstatus"),
            QStringLiteral("Steuerhinweis fehlt. PDF-Ausgabe aus Sicherheitsgruenden gesperrt."));
        return false;
    }
    if (smallBusiness) {
        for (const InvoiceLine &line : lines) {
            if (line.tax_bp != 0) {
                TlPrompt::warning(
                    parent, QStringLiteral("PDF-Steuerstatus"),
                    QStringLiteral("§-19-Beleg enthaelt unerwartete Umsatzsteuer. PDF-Ausgabe gesperrt."));
                return false;
            }
        }
    }
    if (draft && TlPrompt::question(
                     parent, QStringLiteral("PDF-Entwurf"),
                     QStringLiteral("Diese PDF wird deutlich als ENTWURF markiert und ist keine ausgestellte "
                                    "Rechnung. Fortfahren?")) != QMessageBox::Yes)
        return false;

    const QString baseName = invoicePdfBaseName(header.number);
    const QString folder = documentsPath(QStringLiteral("Rechnungen"));
    if (!QDir().mkpath(folder)) {
        TlPrompt::critical(parent, QStringLiteral("PDF-Speicherort"),
                           QStringLiteral("Der Rechnungsordner konnte nicht angelegt werden:\n") +
                               QDir(folder).absolutePath());
        return false;
    }
    const InvoicePdfTarget target = invoicePdfTarget(folder, baseName, draft, outputPath, pdfFilePresent);
    // The archived PDF stays as it is either way, but a damaged one must not pass unnoticed.
    if (target.kind == InvoicePdfTargetKind::LayoutCheck) {
        const QString stored = QDir(folder).filePath(baseName + QStringLiteral(".pdf"));
        if (!storedPdfLoads(stored))
            TlPrompt::warning(
                parent, QStringLiteral("PDF beschädigt"),
                damagedStoredPdfText(stored) +
                    QStringLiteral("\n\nDie archivierte Originalrechnung wird nicht "
                                   "überschrieben; es wird nur eine Layoutkontrolle erstellt."));
    }
    if (target.exists) {
        if (draft) {
            if (TlPrompt::question(parent, QStringLiteral("Entwurfs-PDF überschreiben"),
                                   QStringLiteral("Dieser Rechnungsentwurf existiert bereits als PDF:\n") +
                                       target.path + QStringLiteral("\n\nÜberschreiben?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return false;
        } else {
            TlPrompt::information(
                parent, QStringLiteral("PDF-Ausgabe"),
                QStringLiteral("Es wird eine separate Layoutkontrolle erstellt. Die archivierte "
                               "Originalrechnung bleibt unveraendert."));
        }
    }

    // Painted into memory and written whole: a cut-short write never becomes the archived PDF, nor
    // replaces a good earlier file. The archive is created exclusively, so of two writers at the
    // same time one stores it and the other, finding the name taken, writes the layout copy.
    InvoicePdfTarget chosen = target;
    const bool archive = !draft && chosen.kind == InvoicePdfTargetKind::Stored;
    // An empty file of that name is what a cut-short write of an earlier version left.
    if (archive && QFileInfo(chosen.path).isFile() && QFileInfo(chosen.path).size() == 0)
        QFile::remove(chosen.path);
    auto file =
        std::make_unique<TlPdfFile>(chosen.path, archive ? FileWriteMode::CreateNew : FileWriteMode::Replace);
    bool opened = file->open();
    if (!opened && archive && pdfFilePresent(chosen.path)) {
        chosen = invoicePdfTarget(folder, baseName, draft, outputPath, pdfFilePresent);
        file = std::make_unique<TlPdfFile>(chosen.path);
        opened = file->open();
    }
    QPdfWriter writer(file->device());
    if (target.kind == InvoicePdfTargetKind::Explicit)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(120);
    writer.setPageMargins(QMarginsF(5, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle((draft ? QStringLiteral("ENTWURF ") : QStringLiteral("Rechnung ")) + header.number);
    writer.setCreator(QStringLiteral("Tolvanis 0.9.44"));
    QPainter painter;
    if (!opened || !painter.begin(&writer)) {
        TlPrompt::critical(parent, QStringLiteral("PDF"),
                           QStringLiteral("PDF-Datei konnte nicht erstellt werden."));
        return false;
    }

    painter.setFont(QFont(QString::fromLatin1(kInvoiceFontFamily)));

    const QString salutation = partnerLetterSalutation(db, header.partner_id, header.customer_name);
    QMap<QString, QString> placeholders;
    placeholders.insert(QStringLiteral("Kundenname"), header.customer_name);
    placeholders.insert(QStringLiteral("Briefanrede"), salutation);
    placeholders.insert(QStringLiteral("Belegnummer"), header.number);
    placeholders.insert(QStringLiteral("Rechnungsnummer"), header.number);
    auto germanDate = [](const QString &iso) {
        const QString valid = isoDateOrEmpty(iso);
        return valid.isEmpty() ? QString() : isoToGermanDate(valid);
    };
    placeholders.insert(QStringLiteral("Rechnungsdatum"), germanDate(header.invoice_date));
    placeholders.insert(QStringLiteral("Faelligkeitsdatum"), germanDate(header.due_date));

    InvoicePageState state;
    state.writer = &writer;
    state.painter = &painter;
    state.pageWidth = writer.width();
    state.pageHeight = writer.height();
    state.inset = int(std::lround(15.0 * writer.resolution() / 25.4));
    state.rightWidth = state.pageWidth - state.inset;
    state.bottom = state.pageHeight - 172;
    state.header = header;
    // A draft has no seller address yet (it is fixed at issue): its PDF shows the company's current one.
    if (state.header.seller_street.isEmpty() && state.header.seller_zip.isEmpty() &&
        state.header.seller_city.isEmpty()) {
        state.header.seller_street = readProfileValue(connectionName, QStringLiteral("street"));
        state.header.seller_zip = readProfileValue(connectionName, QStringLiteral("postal_code"));
        state.header.seller_city = readProfileValue(connectionName, QStringLiteral("city"));
    }
    state.smallBusiness = smallBusiness;
    state.bank = sellerBankDetails(db, header.seller_iban);
    state.intro = applyPlaceholders(
        replaceGenericSalutation(readDocumentText(QStringLiteral("Invoice/intro")), salutation),
        placeholders);
    state.phone =
        readFirstProfileValue(connectionName, {QStringLiteral("phone"), QStringLiteral("telephone"),
                                               QStringLiteral("telefon"), QStringLiteral("phone_number")});
    state.email = readFirstProfileValue(
        connectionName, {QStringLiteral("email"), QStringLiteral("e_mail"), QStringLiteral("email_address")});
    state.companyName = readProfileValue(connectionName, QStringLiteral("company_name"));
    if (state.companyName.isEmpty())
        state.companyName = header.seller_name.isEmpty() ? QStringLiteral("Tolvanis") : header.seller_name;

    startInvoicePage(state);
    InvoiceTotals totals;
    int position = 0;
    for (const InvoiceLine &line : lines) {
        qint64 undiscounted = 0;
        const qint64 net = addInvoiceLineAmounts(totals, line, &undiscounted);
        drawInvoiceRow(state, line, ++position, net, undiscounted);
    }
    drawInvoiceTotals(state, totals);
    if (header.document_kind == InvoiceKind::Advance)
        drawInvoiceTextBlock(state,
                             QStringLiteral("Abschlagsrechnung. Dieser Beleg wird bei der Schlussrechnung "
                                            "gesondert berücksichtigt."));
    if (header.document_kind == InvoiceKind::Final)
        drawInvoiceTextBlock(state, QStringLiteral("Der Rechnungsbetrag ist der Restbetrag nach Abzug der "
                                                   "aufgeführten Abschläge."));
    if (!header.payment_terms.trimmed().isEmpty())
        drawInvoiceTextBlock(state, QStringLiteral("Zahlungsbedingungen: ") + header.payment_terms.trimmed());
    if (!header.notes.trimmed().isEmpty())
        drawInvoiceTextBlock(state, QStringLiteral("Hinweis: ") + header.notes.trimmed());
    if (smallBusiness)
        drawInvoiceTextBlock(state, notice);
    drawInvoicePaymentFooter(state);
    painter.end();

    if (writeFault())
        file->cancel();
    bool committed = !writeFault() && file->commit();
    if (!committed && !writeFault() && chosen.kind == InvoicePdfTargetKind::Stored && archive &&
        pdfFilePresent(chosen.path)) {
        chosen = invoicePdfTarget(folder, baseName, draft, outputPath, pdfFilePresent);
        committed =
            chosen.kind == InvoicePdfTargetKind::LayoutCheck && writePdfFile(chosen.path, file->bytes());
    }
    if (!committed || !pdfFilePresent(chosen.path)) {
        TlPrompt::warning(parent, QStringLiteral("PDF"),
                          QStringLiteral("Die PDF-Datei konnte nicht vollstaendig gespeichert werden."));
        return false;
    }
    if (written)
        *written = chosen;
    return true;
}
