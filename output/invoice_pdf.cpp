/*
 * Takes one invoice from the database to a PDF file in steps the caller runs in order: read and
 * check, choose the file, draw and store. The first step fills an InvoicePdfSource that the later
 * ones only read. The file is picked by invoicePdfTarget, which runs again when another writer
 * takes the archive name before the file is opened or committed. Drawing passes a single
 * InvoicePageState from call to call, so the order of the draw calls is the order on paper.
 */
#include "output/invoice_pdf.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/test_seams.h"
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

// Both slashes would act as folder separators in a path, so "2024/7" becomes "2024-7" before it is
// joined to a folder.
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
    // Asked about the final path, so for a layout copy it tells whether an earlier copy would be
    // replaced, not whether the archived PDF is there.
    target.exists = present(target.path);
    return target;
}

namespace {

QString invoicesFolder()
{
    return documentsPath(QStringLiteral("Rechnungen"));
}

// The file is opened for the archive exclusively; when another writer took the name meanwhile, the
// output goes to the layout copy instead. chosen tells where it went.
std::unique_ptr<TlPdfFile> openInvoicePdfFile(const InvoicePdfSource &source, InvoicePdfTarget *chosen,
                                              bool *opened)
{
    // Only an issued invoice going to its regular name needs exclusive creation. Drafts, explicit
    // paths and layout copies may replace what is there.
    const bool archive = !source.draft && chosen->kind == InvoicePdfTargetKind::Stored;
    // An empty file of that name is what a cut-short write of an earlier version left.
    if (archive && QFileInfo(chosen->path).isFile() && QFileInfo(chosen->path).size() == 0)
        QFile::remove(chosen->path);
    auto file = std::make_unique<TlPdfFile>(chosen->path,
                                            archive ? FileWriteMode::CreateNew : FileWriteMode::Replace);
    *opened = file->open();
    // A failed open counts as a taken name only when a file with content is there now. Any other
    // failure leaves opened false and the target unchanged.
    if (!*opened && archive && pdfFilePresent(chosen->path)) {
        *chosen = invoicePdfTarget(invoicesFolder(), invoicePdfBaseName(source.header.number), false,
                                   QString(), pdfFilePresent);
        // The first file object is bound to the archive path, so the new target needs a new one.
        file = std::make_unique<TlPdfFile>(chosen->path);
        *opened = file->open();
    }
    // Returned even when opening failed, because the caller builds its writer on device() before
    // it looks at opened.
    return file;
}

// Must run before the page state is built, because the writer's width and height follow from size,
// resolution and margins: 185 by 257 mm at 120 dpi is roughly 874 by 1214 pixels.
void setUpInvoiceWriter(QPdfWriter &writer, const InvoicePdfSource &source, bool pdfA)
{
    if (pdfA)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(120);
    writer.setPageMargins(QMarginsF(5, 20, 20, 20), QPageLayout::Millimeter);
    // The title keeps the number as it stands, slashes included, unlike the file name.
    writer.setTitle((source.draft ? QStringLiteral("ENTWURF ") : QStringLiteral("Rechnung ")) +
                    source.header.number);
    writer.setCreator(QStringLiteral("Tolvanis 0.9.44"));
}

// Works on the stored intro text in two passes: first the generic salutation is exchanged for the
// partner's own, then the placeholders are filled. Belegnummer and Rechnungsnummer both give the
// invoice number, so a text may use either.
QString introText(QSqlDatabase db, const InvoiceHeader &header)
{
    const QString salutation = partnerLetterSalutation(db, header.partner_id, header.customer_name);
    QMap<QString, QString> placeholders;
    placeholders.insert(QStringLiteral("Kundenname"), header.customer_name);
    placeholders.insert(QStringLiteral("Briefanrede"), salutation);
    placeholders.insert(QStringLiteral("Belegnummer"), header.number);
    placeholders.insert(QStringLiteral("Rechnungsnummer"), header.number);
    // A date that isoDateOrEmpty rejects leaves its placeholder blank.
    auto germanDate = [](const QString &iso) {
        const QString valid = isoDateOrEmpty(iso);
        return valid.isEmpty() ? QString() : isoToGermanDate(valid);
    };
    placeholders.insert(QStringLiteral("Rechnungsdatum"), germanDate(header.invoice_date));
    placeholders.insert(QStringLiteral("Faelligkeitsdatum"), germanDate(header.due_date));
    return applyPlaceholders(
        replaceGenericSalutation(readDocumentText(QStringLiteral("Invoice/intro")), salutation),
        placeholders);
}

// The page geometry of the writer and what the letterhead shows.
InvoicePageState invoicePageState(QPdfWriter &writer, QPainter &painter, const QString &connectionName,
                                  const InvoicePdfSource &source)
{
    // The false keeps Qt from opening a closed connection here.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const InvoiceHeader &header = source.header;
    InvoicePageState state;
    state.writer = &writer;
    state.painter = &painter;
    state.pageWidth = writer.width();
    state.pageHeight = writer.height();
    // 15 mm at 120 dpi is 70.9, rounded to 71 pixels. Together with the writer's left margin of 5
    // mm the content starts 20 mm from the paper's edge, matching the right margin.
    state.inset = int(std::lround(15.0 * writer.resolution() / 25.4));
    state.rightWidth = state.pageWidth - state.inset;
    // Keeps the lowest 172 pixels, about 36 mm, clear of rows, totals and text.
    state.bottom = state.pageHeight - 172;
    state.header = header;
    // A draft has no seller address yet (it is fixed at issue): its PDF shows the company's current one.
    if (state.header.seller_street.isEmpty() && state.header.seller_zip.isEmpty() &&
        state.header.seller_city.isEmpty()) {
        // Reached only when street, postal code and city are all empty. An invoice with part of an
        // address keeps that part, so stored and current values are not mixed. The change is made
        // in the state's copy of the header; the source stays as read.
        state.header.seller_street = readProfileValue(connectionName, QStringLiteral("street"));
        state.header.seller_zip = readProfileValue(connectionName, QStringLiteral("postal_code"));
        state.header.seller_city = readProfileValue(connectionName, QStringLiteral("city"));
    }
    state.smallBusiness = source.smallBusiness;
    state.bank = sellerBankDetails(db, header.seller_iban);
    state.intro = introText(db, header);
    state.phone =
        readFirstProfileValue(connectionName, {QStringLiteral("phone"), QStringLiteral("telephone"),
                                               QStringLiteral("telefon"), QStringLiteral("phone_number")});
    state.email = readFirstProfileValue(
        connectionName, {QStringLiteral("email"), QStringLiteral("e_mail"), QStringLiteral("email_address")});
    // The profile's name comes first, then the seller name stored with the invoice, then a fixed
    // text, so the letterhead has a name in every case.
    state.companyName = readProfileValue(connectionName, QStringLiteral("company_name"));
    if (state.companyName.isEmpty())
        state.companyName = header.seller_name.isEmpty() ? QStringLiteral("Tolvanis") : header.seller_name;
    return state;
}

// Page 1, the rows, the totals, the text blocks and the last footer.
void drawInvoicePages(InvoicePageState &state, const InvoicePdfSource &source)
{
    const InvoiceHeader &header = source.header;
    startInvoicePage(state);
    // Each row adds its amounts before it is drawn, so the sums are complete only after the loop;
    // drawInvoiceTotals has to come after it.
    InvoiceTotals totals;
    int position = 0;
    for (const InvoiceLine &line : source.lines) {
        qint64 undiscounted = 0;
        const qint64 net = addInvoiceLineAmounts(totals, line, &undiscounted);
        // The position is raised before use, so numbering starts at 1.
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
    // Trimmed before the test, so terms of blanks alone do not print a bare label. The notes below
    // follow the same rule.
    if (!header.payment_terms.trimmed().isEmpty())
        drawInvoiceTextBlock(state, QStringLiteral("Zahlungsbedingungen: ") + header.payment_terms.trimmed());
    if (!header.notes.trimmed().isEmpty())
        drawInvoiceTextBlock(state, QStringLiteral("Hinweis: ") + header.notes.trimmed());
    // The notice has text here, because readInvoicePdfSource refuses a small business invoice
    // without one.
    if (source.smallBusiness)
        drawInvoiceTextBlock(state, source.notice);
    // breakInvoicePage already draws the footer of each page it leaves, so just the last page
    // still needs one.
    drawInvoicePaymentFooter(state);
}

// Stores the drawn bytes; an archive name taken meanwhile by another writer sends them to the layout
// copy. chosen tells where they went.
bool storeInvoicePdfFile(TlPdfFile &file, const InvoicePdfSource &source, InvoicePdfTarget *chosen)
{
    // A switch for tests that makes storing fail: the output is dropped and the caller takes its
    // normal failure path.
    if (TestSeams::invoicePdfWriteFault) {
        file.cancel();
        return false;
    }
    if (file.commit())
        return true;
    // False when opening already moved to the layout copy, so the output is redirected at most
    // once.
    const bool archive = !source.draft && chosen->kind == InvoicePdfTargetKind::Stored;
    if (!archive || !pdfFilePresent(chosen->path))
        return false;
    *chosen = invoicePdfTarget(invoicesFolder(), invoicePdfBaseName(source.header.number), false, QString(),
                               pdfFilePresent);
    // The bytes already drawn are written again without repainting. If the file in the way has
    // vanished since the test above, the new choice is the archive name again, and the output ends
    // as a failure instead of writing there without exclusive creation.
    return chosen->kind == InvoicePdfTargetKind::LayoutCheck && writePdfFile(chosen->path, file.bytes());
}

} // namespace

// On false the source may be partly filled and must not be used. The checks run from loading to
// tax rules, and the first one that fails shows its box.
bool readInvoicePdfSource(QWidget *parent, const QString &connectionName, qint64 invoiceId,
                          InvoicePdfSource *source)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QString error;
    if (!loadInvoice(db, invoiceId, source->header, source->lines, &error)) {
        TlPrompt::warning(parent, QStringLiteral("PDF"), error);
        return false;
    }
    if (source->lines.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("PDF"),
                          QStringLiteral("Die Rechnung hat keine Positionen."));
        return false;
    }
    if (!loadInvoiceTaxSnapshot(db, invoiceId, &source->smallBusiness, &source->notice, &error)) {
        TlPrompt::warning(parent, QStringLiteral("PDF-Steuerstatus"), error);
        return false;
    }
    // The snapshot values read above hold for issued invoices; for a draft both are overwritten
    // below.
    source->draft = source->header.status == InvoiceState::Draft;
    if (source->draft) {
        // A draft has no snapshot yet: the tax period at its date decides.
        QString kind;
        if (!companyTaxKindAt(db, QDate::fromString(source->header.invoice_date, Qt::ISODate), &kind,
                              &error)) {
            TlPrompt::warning(parent, QStringLiteral("PDF-Steuerstatus"), error);
            return false;
        }
        source->smallBusiness = kind == QLatin1String("small");
        // Cleared for other tax kinds, so that no notice is left over from the snapshot read.
        source->notice = source->smallBusiness ? smallBusinessNotice() : QString();
    }
    // Covers both ways the notice is set, the snapshot and the draft's tax period.
    if (source->smallBusiness && source->notice.trimmed().isEmpty()) {
        TlPrompt::warning(
            parent, QStringLiteral("PDF-Steuerstatus"),
            QStringLiteral("Steuerhinweis fehlt. PDF-Ausgabe aus Sicherheitsgruenden gesperrt."));
        return false;
    }
    if (source->smallBusiness) {
        // One line with a rate other than 0, such as 1900 for 19 %, blocks the whole PDF. The
        // const view keeps the loop from detaching the list.
        for (const InvoiceLine &line : std::as_const(source->lines)) {
            if (line.tax_bp != 0) {
                TlPrompt::warning(
                    parent, QStringLiteral("PDF-Steuerstatus"),
                    QStringLiteral("§-19-Beleg enthaelt unerwartete Umsatzsteuer. PDF-Ausgabe gesperrt."));
                return false;
            }
        }
    }
    return true;
}

bool chooseInvoicePdfTarget(QWidget *parent, const InvoicePdfSource &source, const QString &outputPath,
                            InvoicePdfTarget *target)
{
    const QString baseName = invoicePdfBaseName(source.header.number);
    const QString folder = invoicesFolder();
    // Runs for an explicit output path too. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        TlPrompt::critical(parent, QStringLiteral("PDF-Speicherort"),
                           QStringLiteral("Der Rechnungsordner konnte nicht angelegt werden:\n") +
                               QDir(folder).absolutePath());
        return false;
    }
    *target = invoicePdfTarget(folder, baseName, source.draft, outputPath, pdfFilePresent);
    // The archived PDF stays as it is either way, but a damaged one must not pass unnoticed.
    if (target->kind == InvoicePdfTargetKind::LayoutCheck) {
        // target->path is the layout copy by now, so the archive name is built again for the
        // check.
        const QString stored = QDir(folder).filePath(baseName + QStringLiteral(".pdf"));
        if (!storedPdfLoads(stored))
            TlPrompt::warning(
                parent, QStringLiteral("PDF beschädigt"),
                damagedStoredPdfText(stored) +
                    QStringLiteral("\n\nDie archivierte Originalrechnung wird nicht "
                                   "überschrieben; es wird nur eine Layoutkontrolle erstellt."));
    }
    return true;
}

// The target passed in stays unchanged; chosen follows any move to the layout copy and is what
// gets checked and reported at the end.
bool drawInvoicePdf(QWidget *parent, const QString &connectionName, const InvoicePdfSource &source,
                    const InvoicePdfTarget &target, InvoicePdfTarget *written)
{
    // Painted into memory and written whole: a cut-short write never becomes the archived PDF, nor
    // replaces a good earlier file.
    InvoicePdfTarget chosen = target;
    bool opened = false;
    // Declared before the writer and painter, which use its device, and so destroyed after them.
    const std::unique_ptr<TlPdfFile> file = openInvoicePdfFile(source, &chosen, &opened);
    QPdfWriter writer(file->device());
    setUpInvoiceWriter(writer, source, target.kind == InvoicePdfTargetKind::Explicit);
    QPainter painter;
    // opened is tested first, so painting does not begin on a file that failed to open.
    if (!opened || !painter.begin(&writer)) {
        TlPrompt::critical(parent, QStringLiteral("PDF"),
                           QStringLiteral("PDF-Datei konnte nicht erstellt werden."));
        return false;
    }
    painter.setFont(QFont(QString::fromLatin1(kInvoiceFontFamily)));
    InvoicePageState state = invoicePageState(writer, painter, connectionName, source);
    drawInvoicePages(state, source);
    // Ending the painter completes the PDF data. Storing before this would write an unfinished
    // document.
    painter.end();

    // A reported success is checked against the disk as well: the file must be there and have
    // content.
    if (!storeInvoicePdfFile(*file, source, &chosen) || !pdfFilePresent(chosen.path)) {
        TlPrompt::warning(parent, QStringLiteral("PDF"),
                          QStringLiteral("Die PDF-Datei konnte nicht vollstaendig gespeichert werden."));
        return false;
    }
    if (written)
        *written = chosen;
    return true;
}
