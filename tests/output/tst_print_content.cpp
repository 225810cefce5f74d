// Hard content on every PDF road: nothing the user wrote may be lost, doubled, drawn off the sheet
// or into the footer.

#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "forms/form_preview_pdf.h"
#include "forms/position_sample_pdf.h"
#include "masterdata/company_schema.h"
#include "output/invoice_pdf.h"
#include "output/offer_page_layout.h"
#include "output/offer_pdf.h"
#include "output/template_elements.h"
#include "output/template_offer_pdf.h"
#include "output/template_reminder_pdf.h"
#include "output/ui/pdf_actions.h"
#include "payments/payment_schema.h"
#include "payments/reminder_pdf.h"
#include "payments/tax_export.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>

using namespace InvoiceFixture;

namespace {

enum class Road {
    Invoice,
    OfferFixed,
    OfferTemplate,
    OfferTemplateColumns,
    TaxPdf,
    FormPreview,
    PositionSample,
    ReminderOwn,
    ReminderTemplate
};
enum class Content { Amounts, LongWord, LongIntro, LongNotes, ManyLines };

// The sheet as text: each page's words grouped into lines by their vertical centre, left to right.
struct PrintedPages
{
    QList<QList<TlTest::PdfWord>> words;
    QStringList lines;
    QString joined; // every word, without spaces, in page order
};

PrintedPages readPrinted(const QString &path)
{
    PrintedPages printed;
    const int pages = TlTest::pdfPages(path);
    for (int page = 1; page <= pages; ++page) {
        QList<TlTest::PdfWord> words = TlTest::pdfWords(path, page);
        printed.words.append(words);
        std::sort(words.begin(), words.end(), [](const TlTest::PdfWord &a, const TlTest::PdfWord &b) {
            return a.mm.center().y() < b.mm.center().y();
        });
        QList<QList<TlTest::PdfWord>> rows;
        for (const TlTest::PdfWord &word : words) {
            if (rows.isEmpty() || qAbs(rows.last().first().mm.center().y() - word.mm.center().y()) > 1.2)
                rows.append(QList<TlTest::PdfWord>());
            rows.last().append(word);
        }
        for (QList<TlTest::PdfWord> &row : rows) {
            std::sort(row.begin(), row.end(), [](const TlTest::PdfWord &a, const TlTest::PdfWord &b) {
                return a.mm.left() < b.mm.left();
            });
            QStringList texts;
            for (const TlTest::PdfWord &word : row) {
                texts << word.text;
                printed.joined += word.text;
            }
            printed.lines << texts.join(QLatin1Char(' '));
        }
    }
    return printed;
}

QString numbered(const QString &prefix, int n, int width)
{
    return prefix + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

QStringList tokens(const QString &prefix, int count, int width)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << numbered(prefix, i, width);
    return list;
}

// What a content case puts in and what must come out.
struct Hard
{
    QList<qint64> prices;     // unit prices of the lines, quantity 1
    QStringList descriptions; // one per line
    QString intro;
    QString notes;
    QStringList words;      // each once on the sheets, above the footer
    QStringList amountsAt;  // each whole on one printed line
    int longWordLength = 0; // a word of this many "X"
};

Hard hardContent(Content content)
{
    Hard hard;
    switch (content) {
    case Content::Amounts:
        // 1.204.874,88 € net: the issue's two large lines, and the largest amount a column must hold.
        hard.prices = {1250000, 9999999, 999999999};
        hard.descriptions = {QStringLiteral("Pauschale"), QStringLiteral("Hallenbau"),
                             QStringLiteral("Großauftrag")};
        // Unit price and line total whole, side by side on the row's line.
        hard.amountsAt = {QStringLiteral("9.999.999,99 € 9.999.999,99 €")};
        break;
    case Content::LongWord:
        hard.prices = {10000, 20000};
        hard.descriptions = {QString(600, QLatin1Char('X')), QStringLiteral("Zweitposten")};
        hard.longWordLength = 600;
        hard.words = {QStringLiteral("Zweitposten")};
        break;
    case Content::LongIntro:
        hard.prices = {10000};
        hard.descriptions = {QStringLiteral("Einzelposten")};
        hard.words = tokens(QStringLiteral("Vortext"), 55, 2);
        hard.intro = hard.words.join(QStringLiteral(" kurz\n")) + QStringLiteral(" kurz");
        hard.words << QStringLiteral("Einzelposten");
        break;
    case Content::LongNotes:
        hard.prices = {10000};
        hard.descriptions = {QStringLiteral("Einzelposten")};
        hard.words = tokens(QStringLiteral("Notiz"), 2500, 4);
        hard.notes = hard.words.join(QLatin1Char(' '));
        hard.words << QStringLiteral("Einzelposten");
        break;
    case Content::ManyLines:
        hard.words = tokens(QStringLiteral("Posten"), 300, 3);
        hard.descriptions = hard.words;
        hard.prices = QList<qint64>(300, 1234);
        break;
    }
    return hard;
}

struct Sheet
{
    double footerTop = 297; // nothing of the content at or below this y
    bool logo = false;
};

} // namespace

class TestPrintContent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void nothingLost_data();
    void nothingLost();
    void invoiceAmountsOnTheirLines();
    void invoiceTotalsMoveWhole();
    void templateLogoHeldOnce();
    void fixedOfferHeadingSize();

private:
    QString render(Road road, const Hard &hard, Sheet *sheet, const QString &logo = {});
    QString renderInvoice(const Hard &hard, const QString &code);

    QSqlDatabase m_db;
    QTemporaryDir m_dir;
    int m_counter = 0;
    QString m_run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36); // codes stay unique
};

void TestPrintContent::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("print_content"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    QVERIFY2(ensurePaymentSchema(m_db, &error), qPrintable(error));
    mustExec(m_db,
             QStringLiteral("INSERT OR REPLACE INTO tl_company_profile(setting_key,setting_value) VALUES "
                            "('company_name','Malerbetrieb Sommer')"));
    mustExec(m_db, QStringLiteral("DELETE FROM tl_company_bank_accounts"));
    mustExec(m_db, QStringLiteral("INSERT INTO tl_company_bank_accounts(bank_name,account_holder,iban,bic,"
                                  "is_default) VALUES('Sparkasse Kassel','Malerbetrieb Sommer',"
                                  "'DE02520503530000012345','HELADEF1KAS',1)"));
    QVERIFY(m_dir.isValid());
    // TL_KEEP_PDFS=1 keeps the files for a look at the pages.
    m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("TL_KEEP_PDFS"));
    if (!m_dir.autoRemove())
        qInfo("PDFs in %s", qPrintable(m_dir.path()));
}

void TestPrintContent::init()
{
    TlTest::resetPrompts();
}

QString TestPrintContent::renderInvoice(const Hard &hard, const QString &code)
{
    {
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        settings.setValue(QStringLiteral("DocumentTexts/Invoice/intro"), hard.intro);
    }
    const qint64 id = addDraft(m_db, code);
    for (int i = 0; i < hard.prices.size(); ++i) {
        addLine(m_db, id, i + 1, hard.prices.at(i));
        mustExec(
            m_db,
            QStringLiteral("UPDATE tl_invoice_lines SET description=? WHERE invoice_id=? AND position=?"),
            {hard.descriptions.at(i), id, i + 1});
    }
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET notes=? WHERE id=?"),
             {hard.notes.isNull() ? QStringLiteral("") : hard.notes, id});
    const QString path = m_dir.filePath(code + QStringLiteral(".pdf"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    writeInvoicePdf(nullptr, m_db.connectionName(), id, path);
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    settings.remove(QStringLiteral("DocumentTexts/Invoice/intro"));
    return path;
}

QString TestPrintContent::render(Road road, const Hard &hard, Sheet *sheet, const QString &logo)
{
    const QString code = QStringLiteral("DRUCK-%1-%2").arg(m_run).arg(++m_counter);
    const QString path = m_dir.filePath(code + QStringLiteral(".pdf"));
    switch (road) {
    case Road::Invoice:
        // The footer rule at 112 px above the paint area's bottom (120 dpi, paint area from 20 mm).
        sheet->footerTop = 20 + (257.0 - 112 * 25.4 / 120);
        return renderInvoice(hard, code);
    case Road::OfferFixed: {
        QList<OfferPdfRow> rows;
        for (int i = 0; i < hard.prices.size(); ++i) {
            OfferLine line;
            line.description = hard.descriptions.at(i);
            line.unit_price_cents = hard.prices.at(i);
            rows.append({i + 1, line});
        }
        OfferPdfTotals totals;
        OfferPdfPages pages;
        pages.path = path;
        pages.title = code;
        pages.html = buildOfferHtml(rows, {hard.intro, QString(), hard.notes}, germanLocale(), &totals);
        pages.letterhead.offerNumber = code;
        pages.bank.bankName = QStringLiteral("Sparkasse Kassel");
        bool saved = false;
        if (!paintOfferPdfPages(pages, &saved) || !saved)
            return QString();
        sheet->footerTop = 269;
        return path;
    }
    case Road::OfferTemplate:
    case Road::OfferTemplateColumns: {
        OfferHeader header;
        header.offer_number = code;
        header.offer_date = QStringLiteral("2026-01-02");
        header.customer_name = QStringLiteral("Frieda Stein");
        header.notes = hard.notes;
        for (int i = 0; i < hard.prices.size(); ++i) {
            OfferPrintLine line;
            line.description = hard.descriptions.at(i);
            line.unit = QStringLiteral("Stk");
            line.quantity = 1;
            line.unit_price_cents = hard.prices.at(i);
            line.net_cents = hard.prices.at(i);
            line.tax_bp = 1900;
            header.lines.append(line);
        }
        auto element = [](const QString &role, double x, double y, double width, const QString &text = {}) {
            TemplateElement e;
            e.role = role;
            e.xMm = x;
            e.yMm = y;
            e.widthMm = width;
            e.text = text;
            e.fontFamily = QStringLiteral("Arial");
            e.fontPt = 9;
            return e;
        };
        // The footer at 250: below 258, where the content used to run into it.
        QList<TemplateElement> elements = {
            element(QStringLiteral("sender"), 18, 14, 120, QStringLiteral("Absender")),
            element(QStringLiteral("footer"), 18, 250, 174, QStringLiteral("Fußzeile der Vorlage"))};
        if (!logo.isEmpty()) {
            TemplateElement picture = element(QStringLiteral("logo"), 140, 12, 60);
            picture.image = logo;
            elements << picture;
        }
        if (road == Road::OfferTemplateColumns)
            elements << element(QStringLiteral("col_position"), 18, 139, 10)
                     << element(QStringLiteral("col_description"), 30, 139, 70)
                     << element(QStringLiteral("col_quantity"), 102, 139, 16)
                     << element(QStringLiteral("col_unit"), 120, 139, 12)
                     << element(QStringLiteral("col_price"), 134, 139, 28)
                     << element(QStringLiteral("col_amount"), 164, 139, 28);
        QString error;
        if (!drawOfferFromTemplate(path, elements, header, error))
            return QString();
        sheet->footerTop = 250;
        return path;
    }
    case Road::TaxPdf: {
        // The detail table with the page's seven columns, a line per position.
        TaxExportContent tax;
        tax.export_allowed = true;
        tax.period.first_day = QStringLiteral("2026-%1-01").arg(m_counter % 12 + 1, 2, 10, QLatin1Char('0'));
        tax.period.period_kind = 0;
        tax.basis_text = QStringLiteral("Soll");
        tax.period_text = QStringLiteral("Januar 2026");
        tax.summary = hard.intro.isEmpty() ? QStringLiteral("Zusammenfassung") : hard.intro;
        tax.notes = hard.notes.isEmpty() ? QStringLiteral("Hinweis") : hard.notes;
        tax.sums.header = {QStringLiteral("Steuerart"), QStringLiteral("Netto"),
                           QStringLiteral("Steuerbetrag"), QStringLiteral("Hinweis")};
        tax.details.header = {QStringLiteral("Art"),
                              QStringLiteral("Datum"),
                              QStringLiteral("Belegnummer"),
                              QStringLiteral("Kunde / Lieferant"),
                              QStringLiteral("Netto"),
                              QStringLiteral("Steuer"),
                              QStringLiteral("Berechnungsgrundlage")};
        for (int i = 0; i < hard.prices.size(); ++i)
            tax.details.rows.append({QStringLiteral("Zahlungseingang"), QStringLiteral("02.01.2026"),
                                     QStringLiteral("RE-2026-000001"), hard.descriptions.at(i),
                                     formatCentsDe(hard.prices.at(i)), formatCentsDe(hard.prices.at(i)),
                                     QStringLiteral("Ist-Versteuerung")});
        exportTaxPdf(nullptr, tax);
        sheet->footerTop = 297 - 15;
        return QDir(taxExportFolder()).filePath(taxExportFileName(tax.period, QStringLiteral("pdf")));
    }
    case Road::ReminderOwn: {
        // An issued invoice of these lines, nothing paid; intro and notes as the reminder's texts.
        const qint64 id = addDraft(m_db, code);
        for (int i = 0; i < hard.prices.size(); ++i)
            addLine(m_db, id, i + 1, hard.prices.at(i));
        issue(m_db, id, code);
        {
            TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
            settings.setValue(QStringLiteral("DocumentTexts/Reminder/intro"), hard.intro);
            settings.setValue(QStringLiteral("DocumentTexts/Reminder/outro"), hard.notes);
        }
        const ReminderResult result = writeReminderPdf(m_db, id, QDate(2026, 3, 3));
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        settings.remove(QStringLiteral("DocumentTexts/Reminder/intro"));
        settings.remove(QStringLiteral("DocumentTexts/Reminder/outro"));
        if (!result.written())
            qWarning("%s", qPrintable(result.text));
        sheet->footerTop = 265;
        return result.path;
    }
    case Road::ReminderTemplate: {
        // The shipped reminder template with the largest amounts.
        QList<TemplateElement> elements;
        QString error;
        if (!loadTemplateElements(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../Standardformulare/Mahnung-Standard.json"),
                                  elements, error))
            qWarning("%s", qPrintable(error));
        qint64 gross = 0;
        for (qint64 price : std::as_const(hard.prices))
            gross += price + basisPointShare(price, 1900);
        ReminderData data;
        data.invoiceNumber = code;
        data.invoiceDate = QStringLiteral("02.01.2026");
        data.dueDate = QStringLiteral("16.01.2026");
        data.customerName = QStringLiteral("Frieda Stein");
        data.sellerBlock = QStringLiteral("Malerbetrieb Sommer\nFarbweg 2\n34117 Kassel");
        data.sellerTaxLines = QStringLiteral("Steuernummer: 026 111");
        data.grossText = formatCentsDe(gross);
        data.paidText = formatCentsDe(0);
        data.openText = formatCentsDe(gross);
        if (!drawReminderFromTemplate(path, elements, data, &error))
            return QString();
        sheet->footerTop = 297;
        return path;
    }
    case Road::FormPreview:
    case Road::PositionSample: {
        FormInvoiceData data;
        data.number = code;
        data.status = QStringLiteral("Entwurf");
        data.invoiceDate = QStringLiteral("2026-01-02");
        data.dueDate = QStringLiteral("2026-01-16");
        data.customerName = QStringLiteral("Frieda Stein");
        data.sellerName = QStringLiteral("Malerbetrieb Sommer");
        for (int i = 0; i < hard.prices.size(); ++i) {
            InvoiceLine line;
            line.description = hard.descriptions.at(i);
            line.unit = QStringLiteral("Stk");
            line.quantity = 1;
            line.unit_price_cents = hard.prices.at(i);
            line.tax_bp = 1900;
            data.lines.append(line);
        }
        auto item = [](const QString &role, double x, double y, double width, const QString &text = {}) {
            return QJsonObject{{QStringLiteral("role"), role},  {QStringLiteral("x_mm"), x},
                               {QStringLiteral("y_mm"), y},     {QStringLiteral("width_mm"), width},
                               {QStringLiteral("font_pt"), 10}, {QStringLiteral("text"), text}};
        };
        // Narrow sum boxes and a long text element: the position sample draws every element as placed.
        QJsonArray items = {item(QStringLiteral("sender"), 18, 15, 120),
                            item(QStringLiteral("sum_gross"), 140, 200, 45),
                            item(QStringLiteral("positions"), 18, 120, 170)};
        if (hard.longWordLength > 0)
            items.append(item(QStringLiteral("custom"), 18, 150, 100, hard.descriptions.first()));
        const QJsonObject form{{QStringLiteral("items"), items}};
        QString error;
        const bool written = road == Road::FormPreview ? renderFormPreview(m_db, data, form, path, &error)
                                                       : renderPositionSample(m_db, data, form, path, &error);
        if (!written)
            qWarning("%s", qPrintable(error));
        sheet->footerTop = road == Road::FormPreview ? 262 : 284;
        return written ? path : QString();
    }
    }
    return QString();
}

void TestPrintContent::nothingLost_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<Content>("content");
    const struct
    {
        const char *name;
        Road road;
    } roads[] = {{"invoice", Road::Invoice},
                 {"offer fixed", Road::OfferFixed},
                 {"offer template", Road::OfferTemplate},
                 {"offer template columns", Road::OfferTemplateColumns},
                 {"tax PDF", Road::TaxPdf},
                 {"form preview", Road::FormPreview},
                 {"position sample", Road::PositionSample},
                 {"reminder", Road::ReminderOwn},
                 {"reminder template", Road::ReminderTemplate}};
    const struct
    {
        const char *name;
        Content content;
    } contents[] = {{"amounts", Content::Amounts},
                    {"600-character word", Content::LongWord},
                    {"55-line intro", Content::LongIntro},
                    {"2500-word notes", Content::LongNotes},
                    {"300 lines", Content::ManyLines}};
    for (const auto &road : roads)
        for (const auto &content : contents) {
            // The template offer prints no intro.
            if (content.content == Content::LongIntro &&
                (road.road == Road::OfferTemplate || road.road == Road::OfferTemplateColumns))
                continue;
            if (road.road == Road::TaxPdf && content.content == Content::LongWord)
                continue; // the detail table shows customer names, no position texts
            // The form checks print no notes and refuse a long intro; the sample shows five lines.
            if ((road.road == Road::FormPreview || road.road == Road::PositionSample) &&
                (content.content == Content::LongIntro || content.content == Content::LongNotes))
                continue;
            if (road.road == Road::PositionSample && content.content == Content::ManyLines)
                continue;
            if (road.road == Road::ReminderTemplate && content.content != Content::Amounts)
                continue; // its letter text is fixed
            // The reminder prints amounts and its texts, no positions.
            if (road.road == Road::ReminderOwn &&
                (content.content == Content::LongWord || content.content == Content::ManyLines))
                continue;
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(road.name), QLatin1String(content.name))))
                << road.road << content.content;
        }
}

void TestPrintContent::nothingLost()
{
    QFETCH(Road, road);
    QFETCH(Content, content);
    Hard hard = hardContent(content);
    Sheet sheet;
    const QString path = render(road, hard, &sheet);
    if (road == Road::ReminderOwn)
        hard.words.removeAll(QStringLiteral("Einzelposten")); // a reminder lists no positions
    if (road == Road::ReminderTemplate) {
        qint64 gross = 0;
        for (qint64 price : std::as_const(hard.prices))
            gross += price + basisPointShare(price, 1900);
        hard.amountsAt = {QStringLiteral("Offen: ") + formatCentsDe(gross),
                          QStringLiteral("Rechnungsbetrag: ") + formatCentsDe(gross)};
    }
    if (road == Road::PositionSample) {
        // The sample's summary repeats a description's first 60 characters; the sums show the gross.
        if (hard.longWordLength > 0)
            hard.longWordLength += 60;
        if (!hard.amountsAt.isEmpty()) {
            qint64 gross = 0;
            for (qint64 price : std::as_const(hard.prices))
                gross += price + basisPointShare(price, 1900);
            hard.amountsAt = {QStringLiteral("9.999.999,99 €"), formatCentsDe(gross)};
        }
    }
    QVERIFY2(!path.isEmpty() && QFile::exists(path),
             qPrintable(TlPrompt::shown().isEmpty() ? QString() : TlPrompt::shown().last().text));
    const PrintedPages printed = readPrinted(path);
    QVERIFY(!printed.words.isEmpty());

    QHash<QString, int> seen;
    for (const QList<TlTest::PdfWord> &page : printed.words)
        for (const TlTest::PdfWord &word : page) {
            QVERIFY2(word.mm.left() >= -0.1 && word.mm.right() <= 210.1 && word.mm.top() >= -0.1 &&
                         word.mm.bottom() <= 297.1,
                     qPrintable(word.text));
            seen[word.text] += 1;
            const bool content = hard.words.contains(word.text) || word.text.startsWith(QLatin1Char('X'));
            if (content)
                QVERIFY2(word.mm.bottom() < sheet.footerTop,
                         qPrintable(QStringLiteral("%1 at %2 mm").arg(word.text).arg(word.mm.bottom())));
        }
    for (const QString &word : hard.words)
        QVERIFY2(seen.value(word) == 1, qPrintable(QStringLiteral("%1: %2").arg(word).arg(seen.value(word))));
    if (road == Road::ReminderOwn) {
        // The text layer reads the words whole, "tt" and "ff" not joined into one glyph: the
        // table's "Noch offener Betrag" and the default closing "Bitte pruefen".
        QVERIFY(seen.value(QStringLiteral("offener")) >= 1);
        QVERIFY(seen.value(QStringLiteral("Zahlungserinnerung")) >= 1);
        QVERIFY(seen.value(QStringLiteral("Bitte")) + seen.value(QStringLiteral("Notiz0001")) >= 1);
        if (hard.prices.size() == 3) {
            qint64 gross = 0;
            for (qint64 price : std::as_const(hard.prices))
                gross += price + basisPointShare(price, 1900);
            hard.amountsAt = {QStringLiteral("Rechnungsbetrag ") + formatCentsDe(gross)};
        }
    }
    if (road == Road::TaxPdf) {
        // Heads and cells read whole, not broken inside their words.
        // Heads repeat on every page of the table.
        QVERIFY(seen.value(QStringLiteral("Belegnummer")) >= 1);
        QCOMPARE(seen.value(QStringLiteral("Berechnungsgrundlage")),
                 seen.value(QStringLiteral("Belegnummer")));
        QCOMPARE(seen.value(QStringLiteral("Zahlungseingang")), int(hard.prices.size()));
    }
    if (hard.longWordLength > 0)
        QCOMPARE(printed.joined.count(QLatin1Char('X')), hard.longWordLength);
    for (const QString &amount : hard.amountsAt)
        QVERIFY2(std::any_of(printed.lines.cbegin(), printed.lines.cend(),
                             [&](const QString &line) { return line.contains(amount); }),
                 qPrintable(amount));
}

void TestPrintContent::invoiceAmountsOnTheirLines()
{
    // The issue's invoice: 12.500,00 € and 10 × 99.999,99 € make 1.012.499,90 € net and
    // 1.204.874,88 € gross.
    const qint64 id = addDraft(m_db, QStringLiteral("DRUCK-GROSS-") + m_run);
    addLine(m_db, id, 1, 1250000);
    addLine(m_db, id, 2, 9999999, 10);
    const QString path = m_dir.filePath(QStringLiteral("gross.pdf"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    writeInvoicePdf(nullptr, m_db.connectionName(), id, path);
    const PrintedPages printed = readPrinted(path);
    const QStringList expected = {
        QStringLiteral("1 1,000 ST 12.500,00 € 12.500,00 €"),
        QStringLiteral("2 10,000 ST 99.999,99 € 999.999,90 €"),
        QStringLiteral("Netto gesamt: 1.012.499,90 €"),
        QStringLiteral("USt. 19,00 %: 192.374,98 €"),
        QStringLiteral("Rechnungsbetrag: 1.204.874,88 €"),
    };
    for (const QString &line : expected)
        QVERIFY2(printed.lines.contains(line),
                 qPrintable(line + QLatin1Char('\n') + printed.lines.join('\n')));
}

void TestPrintContent::invoiceTotalsMoveWhole()
{
    // A first line of 600 "X" fills page 1 so that only part of the totals would fit below it.
    for (int filler = 8; filler <= 20; ++filler) {
        const qint64 id = addDraft(m_db, QStringLiteral("DRUCK-SUMME-%1-%2").arg(m_run).arg(filler));
        addLine(m_db, id, 1, 10000);
        mustExec(
            m_db, QStringLiteral("UPDATE tl_invoice_lines SET description=? WHERE invoice_id=?"),
            {QString(600, QLatin1Char('X')) + QString(filler, QLatin1Char('\n')) + QStringLiteral("Ende"),
             id});
        addLine(m_db, id, 2, 5000, 1, 700);
        const QString path = m_dir.filePath(QStringLiteral("summe%1.pdf").arg(filler));
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        writeInvoicePdf(nullptr, m_db.connectionName(), id, path);
        const int pages = TlTest::pdfPages(path);
        int netPage = 0;
        int grossPage = 0;
        for (int page = 1; page <= pages; ++page)
            for (const TlTest::PdfWord &word : TlTest::pdfWords(path, page)) {
                if (word.text == QLatin1String("gesamt:"))
                    netPage = page;
                if (word.text == QLatin1String("Rechnungsbetrag:"))
                    grossPage = page;
            }
        QVERIFY(netPage > 0);
        QVERIFY2(netPage == grossPage, qPrintable(QStringLiteral("filler %1").arg(filler)));
    }
}

void TestPrintContent::templateLogoHeldOnce()
{
    // A 5000 × 5000 logo in a 60 mm element over 14 pages.
    const QString logo = m_dir.filePath(QStringLiteral("logo.png"));
    QImage picture(5000, 5000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int i = 0; i < 5000; i += 37)
        painter.fillRect(i, 0, 11, 5000, QColor::fromHsv(i % 360, 200, 200));
    painter.end();
    QVERIFY(picture.save(logo));
    Hard hard = hardContent(Content::ManyLines);
    Sheet sheet;
    const QString path = render(Road::OfferTemplate, hard, &sheet, logo);
    QVERIFY(!path.isEmpty());
    QVERIFY(TlTest::pdfPages(path) >= 14);
    QVERIFY2(QFileInfo(path).size() < 4 * 1024 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

    // A logo that is there but does not load is told, not left out without a word.
    const QString broken = m_dir.filePath(QStringLiteral("kaputt.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x'));
    file.close();
    OfferHeader header;
    header.offer_number = QStringLiteral("LOGO-") + m_run;
    OfferPrintLine line;
    line.description = QStringLiteral("Posten");
    line.unit_price_cents = line.net_cents = 100;
    header.lines = {line};
    TemplateElement brokenLogo;
    brokenLogo.role = QStringLiteral("logo");
    brokenLogo.xMm = 140;
    brokenLogo.yMm = 12;
    brokenLogo.widthMm = 60;
    brokenLogo.image = broken;
    QString error;
    QString notice;
    QVERIFY2(drawOfferFromTemplate(m_dir.filePath(QStringLiteral("kaputt.pdf")), {brokenLogo}, header, error,
                                   &notice),
             qPrintable(error));
    QVERIFY2(notice.contains(QStringLiteral("Logo")) && notice.contains(broken), qPrintable(notice));
}

void TestPrintContent::fixedOfferHeadingSize()
{
    Sheet sheet;
    const QString path = render(Road::OfferFixed, hardContent(Content::Amounts), &sheet);
    QVERIFY(!path.isEmpty());
    // The heading at 12 pt: a word box about 5 mm high, not the 8 mm of a level-one heading.
    for (const TlTest::PdfWord &word : TlTest::pdfWords(path, 1))
        if (word.text == QLatin1String("Angebot")) {
            QVERIFY2(word.mm.height() < 6, qPrintable(QString::number(word.mm.height())));
            return;
        }
    QFAIL("no heading");
}

TL_TEST_MAIN(TestPrintContent)
#include "tst_print_content.moc"
