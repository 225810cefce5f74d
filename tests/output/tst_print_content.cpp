// Hard content on every PDF road: nothing the user wrote may be lost, doubled, drawn off the sheet
// or into the footer.

#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "forms/control_pdf.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

using namespace InvoiceFixture;

namespace {

// Each value picks a branch of render(), which builds the document for that road and also sets the
// footer limit and text zones the checks use. A new value needs a branch there and rows in the
// data functions, otherwise no test reaches it.
enum class Road {
    Invoice,
    InvoiceArchive, // the stored PDF of an issued invoice
    OfferFixed,
    OfferTemplate,
    OfferTemplateColumns,
    OfferTemplateSample, // columns as the designer's sample layout placed them
    TaxPdf,
    FormPreview,
    PositionSample,
    ControlPdf,
    ReminderOwn,
    ReminderTemplate
};
// The content cases of nothingLost. hardContent() turns each into input plus expectations, and
// nothingLost_data() leaves out the pairs of road and content that cannot print it.
enum class Content { Amounts, LongWord, LongIntro, LongNotes, ManyLines };

// The sheet as text: each page's words grouped into lines by their vertical centre, left to right.
struct PrintedPages
{
    // Kept in the order pdfWords() returned them: readPrinted() sorts a copy of each page's list
    // only after this one has been filled.
    QList<QList<TlTest::PdfWord>> words;
    QStringList lines;
    // A word broken over several lines or pages arrives as several pieces. Strung together without
    // spaces its characters can still be counted, which is how nothingLost checks the long word of
    // "X".
    QString joined; // every word, without spaces, in page order
};

// Pages are counted from 1. Each page's words are sorted by height, cut into rows, and each row is
// then sorted from left to right. Rows never span two pages, so a line that continues overleaf
// gives two entries in lines.
PrintedPages readPrinted(const QString &path)
{
    PrintedPages printed;
    const int pages = TlTest::pdfPages(path);
    for (int page = 1; page <= pages; ++page) {
        QList<TlTest::PdfWord> words = TlTest::pdfWords(path, page);
        printed.words.append(words);
        // The grouping below looks only at the row opened last, so it depends on this order. With
        // unsorted words a single printed line could fall apart into several rows.
        std::sort(words.begin(), words.end(), [](const TlTest::PdfWord &a, const TlTest::PdfWord &b) {
            return a.mm.center().y() < b.mm.center().y();
        });
        QList<QList<TlTest::PdfWord>> rows;
        for (const TlTest::PdfWord &word : words) {
            // The distance is measured to the first word of the row, not to the previous word, so
            // a row cannot drift downwards. With centres at 50.0, 50.9 and 51.3 mm the first two
            // share a row, and the third, 1.3 mm below the first, opens a new one.
            if (rows.isEmpty() || qAbs(rows.last().first().mm.center().y() - word.mm.center().y()) > 1.2)
                rows.append(QList<TlTest::PdfWord>());
            rows.last().append(word);
        }
        for (QList<TlTest::PdfWord> &row : rows) {
            // Words of one row may differ slightly in height, so the vertical sort leaves their
            // reading order open. Checks such as unit price beside line total need them from left
            // to right.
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

// Pads the number with zeros on the left: prefix "Vortext", n 7 and width 2 give "Vortext07". A
// number with more digits than width is not cut.
QString numbered(const QString &prefix, int n, int width)
{
    return prefix + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

// Counts from 1 and gives distinct words, so the copies of each can be counted on the sheets. A
// count of 0 gives an empty list, which the case with a 0-line intro relies on.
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
    // The length of this list decides how many lines render() creates. descriptions must be at
    // least as long, because it is read with at(i) without a fallback.
    QList<qint64> prices;     // unit prices of the lines, quantity 1
    QStringList descriptions; // one per line
    QString intro;
    QString notes;
    // Compared with whole words of the text layer, so a word that is printed in two pieces counts
    // as missing. A word listed here must not occur in any fixed text of the printout, or it would
    // be counted twice.
    QStringList words;      // each once on the sheets, above the footer
    // Matched as part of a line from readPrinted(), so other text may stand before or after it on
    // the same line.
    QStringList amountsAt;  // each whole on one printed line
    int longWordLength = 0; // a word of this many "X"
    // Optional per line; empty: quantity 1, 19 %, the road's own unit.
    QList<double> quantities;
    // In basis points: 1900 is 19 %, 700 is 7 %.
    QList<int> rates;
    QStringList units;
    QString customerName = QStringLiteral("Frieda Stein");
    QString customerStreet = QStringLiteral("");
    QString customerZip = QStringLiteral("");
    QString customerCity = QStringLiteral("");
    QString paymentTerms;

    // This and the next two accessors fall back once the index passes the end of the list, so a
    // case fills only the lists it cares about. A list shorter than prices gives its last lines
    // the defaults.
    double quantity(int i) const { return i < quantities.size() ? quantities.at(i) : 1.0; }
    int rate(int i) const { return i < rates.size() ? rates.at(i) : 1900; }
    QString unit(int i, const QString &fallback) const { return i < units.size() ? units.at(i) : fallback; }
    // The line's net in cents from unit price and quantity. The template offer needs it because
    // its print lines carry a finished net amount.
    qint64 net(int i) const { return lineNetCents(prices.at(i), quantity(i), 0); }
};

// Builds input and expectations together so that they cannot drift apart. nothingLost adjusts some
// expectations afterwards for roads that print the same content differently.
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
        // The 600 "X" offer no space to break at, so the road has to break inside the word. They
        // are therefore checked by counting characters through longWordLength, while the short
        // second line shows that whatever follows the long word is still printed.
        hard.prices = {10000, 20000};
        hard.descriptions = {QString(600, QLatin1Char('X')), QStringLiteral("Zweitposten")};
        hard.longWordLength = 600;
        hard.words = {QStringLiteral("Zweitposten")};
        break;
    case Content::LongIntro:
        hard.prices = {10000};
        hard.descriptions = {QStringLiteral("Einzelposten")};
        hard.words = tokens(QStringLiteral("Vortext"), 55, 2);
        // Gives 55 lines of the form "Vortext01 kurz". The repeated "kurz" is not checked; only
        // the numbered words are. The last line gets its "kurz" separately, because join() puts
        // the separator between words only.
        hard.intro = hard.words.join(QStringLiteral(" kurz\n")) + QStringLiteral(" kurz");
        // Added after the intro was put together, so that the description is expected on the sheet
        // without also standing in the intro. The notes case below keeps the same order.
        hard.words << QStringLiteral("Einzelposten");
        break;
    case Content::LongNotes:
        hard.prices = {10000};
        hard.descriptions = {QStringLiteral("Einzelposten")};
        // 2500 words joined by single spaces make one paragraph without line breaks, so the road
        // has to wrap it and carry it over page ends by itself.
        hard.words = tokens(QStringLiteral("Notiz"), 2500, 4);
        hard.notes = hard.words.join(QLatin1Char(' '));
        hard.words << QStringLiteral("Einzelposten");
        break;
    case Content::ManyLines:
        hard.words = tokens(QStringLiteral("Posten"), 300, 3);
        hard.descriptions = hard.words;
        // Each of the 300 lines costs 12,34 €. The amounts are not checked in this case; the
        // numbered descriptions show whether a row was lost or printed twice at a page break.
        hard.prices = QList<qint64>(300, 1234);
        break;
    }
    return hard;
}

// The cases of the word table: what a printout is made from, and what its text layer must show.
enum class Case {
    Address,
    LongDescription,
    LongWord,
    ThreeRates,
    IntroBeforeRows,
    TaxRows,
    ControlRows,
    Amounts,
    Units
};

// Only hard goes to render(). The other lists stay with everySourceWordOnce and are compared with
// the finished PDF; an empty list means its check has nothing to look for.
struct Source
{
    Hard hard;
    QStringList expected; // every source word, as often as it is printed
    QStringList address;  // the recipient's words: above the address field's bottom on page 1
    QStringList totals;   // words of the totals block: all on one page
    QStringList linesAt;  // each whole on one printed line
};

// Splits at any run of white space, line breaks included, and drops empty pieces. Punctuation
// stays on the word, so "Co." is expected with its full stop, as the text layer shows it.
QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// What n means depends on the case: the length of the customer name, the number of intro lines or
// the number of rows. The long description, long word, amounts and units cases ignore it. The road
// matters where printouts word their totals differently or lack a column.
Source sourceOf(Case kind, int n, Road road)
{
    Source source;
    Hard &hard = source.hard;
    switch (kind) {
    case Case::Address: {
        // 50 and 46 characters fit on one line each; 63 and 65 did not; 100 and 100 with a word of 40.
        struct Address
        {
            int length;
            const char *name;
            const char *street;
            const char *zip;
            const char *city;
        };
        static const Address addresses[] = {
            {50, "Malerfachbetrieb Hausmann & Söhne Bauservice GmbH.",
             "Wilhelmine-von-Hessen-Straße 118 im Hinterhaus", "37073", "Göttingen"},
            {63, "Gemeinnützige Wohnungsbaugesellschaft Oberschwaben mbH & Co. KG",
             "Kurfürstin-Sophie-Charlotte-von-Braunschweig-Lüneburg-Straße 123a", "89073", "Ulm"},
            {100,
             "Gemeinnützige Wohnungseigentümergemeinschaftsverwalter Oberschwaben-Bodensee-Allgäu mbH & Co. "
             "KG Ost",
             "Kurfürstin-Sophie-Charlotte-von-Braunschweig-Lüneburg-Straße 123a, Hinterhaus, drittes "
             "Obergeschoss.",
             "88212", "Ravensburg"}};
        // length is the number of characters in the name, and n has to equal one of the three.
        // With any other value no entry matches, and the default customer with its own address
        // fields would be tested instead.
        for (const Address &address : addresses) {
            if (address.length != n)
                continue;
            // The literals hold umlauts and "ß" as several bytes each. fromUtf8() turns them into
            // single characters, so that they compare equal to the words read back from the PDF.
            hard.customerName = QString::fromUtf8(address.name);
            hard.customerStreet = QString::fromUtf8(address.street);
            hard.customerZip = QString::fromUtf8(address.zip);
            hard.customerCity = QString::fromUtf8(address.city);
        }
        hard.prices = {10000};
        hard.descriptions = {QStringLiteral("Einzelposten")};
        // Zip and city are added as one word each and not split, so a city here must be a single
        // word.
        source.address = wordsOf(hard.customerName) + wordsOf(hard.customerStreet) +
                         QStringList{hard.customerZip, hard.customerCity};
        source.expected = source.address;
        break;
    }
    case Case::LongDescription:
    case Case::LongWord: {
        // The long description is 300 distinct words with spaces to wrap at; the long word is 5000
        // "X" without any. wordsOf() turns the first into 300 expected words and the second into a
        // single one.
        const QString first = kind == Case::LongWord
                                  ? QString(5000, QLatin1Char('X'))
                                  : tokens(QStringLiteral("Wort"), 300, 3).join(QLatin1Char(' '));
        hard.prices = {10000, 20000};
        hard.descriptions = {first, QStringLiteral("Zweitposten")};
        source.expected = wordsOf(first) << QStringLiteral("Zweitposten");
        break;
    }
    case Case::ThreeRates:
        // The intro only moves the table and the totals down the page, one line per n. Its words
        // are not put into the expected list.
        for (int i = 1; i <= n; ++i)
            hard.intro += numbered(QStringLiteral("Vortext"), i, 2) + QStringLiteral(" wir bieten an:\n");
        hard.descriptions = tokens(QStringLiteral("Artikel"), 30, 2);
        for (int i = 0; i < 30; ++i) {
            hard.prices << 1000 + i;
            // The rates take turns, so each of 19 %, 7 % and 0 % gets ten of the 30 lines and the
            // totals block has to show several rates.
            hard.rates << QList<int>{1900, 700, 0}.at(i % 3);
        }
        source.expected = hard.descriptions;
        // A page counts as carrying totals as soon as one of these words stands on it. Each must
        // therefore occur only in the totals block, in exactly the spelling that road prints, such
        // as "USt." with a full stop on the invoice and "USt" on the offers.
        source.totals =
            road == Road::Invoice ? QStringList{QStringLiteral("Netto"), QStringLiteral("USt."),
                                                QStringLiteral("Rechnungsbetrag:")}
            : road == Road::OfferFixed
                ? QStringList{QStringLiteral("USt"), QStringLiteral("brutto")}
                : QStringList{QStringLiteral("Netto"), QStringLiteral("USt"), QStringLiteral("brutto")};
        // The net total, 304,35 €, stands in the totals alone.
        source.totals << QStringLiteral("304,35");
        break;
    case Case::IntroBeforeRows: {
        QStringList intro;
        for (int i = 1; i <= n; ++i)
            intro << numbered(QStringLiteral("Vortext"), i, 2) + QStringLiteral(" wir bieten an:");
        hard.intro = intro.join(QLatin1Char('\n'));
        hard.descriptions = tokens(QStringLiteral("Artikel"), 300, 3);
        hard.prices = QList<qint64>(300, 1234);
        // Here the intro's words are expected as well, so an intro that pushes rows over a page
        // end may lose neither its own lines nor a row. With n = 0 only the 300 rows remain.
        source.expected = tokens(QStringLiteral("Vortext"), n, 2) + hard.descriptions;
        break;
    }
    case Case::TaxRows:
        hard.descriptions = tokens(QStringLiteral("Lieferant"), n, 3);
        hard.prices = QList<qint64>(n, 4711);
        hard.notes =
            QStringLiteral("Hinweiszeile1 Die Auswertung ist vorläufig.\nHinweiszeile2 Ist-Versteuerung: "
                           "Zahlungen zählen.\nHinweiszeile3 Kleinunternehmer weisen keine Steuer aus.");
        // "Wichtige" is in none of the texts passed to the export: it has to come from the
        // printout itself, next to the notes.
        source.expected = hard.descriptions + tokens(QStringLiteral("Hinweiszeile"), 3, 1)
                          << QStringLiteral("Wichtige");
        break;
    case Case::ControlRows:
        hard.descriptions = tokens(QStringLiteral("Posten"), n, 3);
        hard.prices = QList<qint64>(n, 2500);
        hard.paymentTerms = QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.");
        // The payment terms go into the printout to take up room, but their words are not in the
        // expected list.
        source.expected = hard.descriptions;
        break;
    case Case::Amounts: {
        // 12.500,00 € and 10 × 99.999,99 € make 1.204.874,88 € gross; 10.000.000,00 € a line total.
        hard.descriptions = {QStringLiteral("Pauschale"), QStringLiteral("Hallenbau"),
                             QStringLiteral("Großauftrag")};
        hard.prices = {1250000, 9999999, 1000000000};
        hard.quantities = {1, 10, 1};
        // The position sample is checked by its gross: 12.500,00 € and 999.999,90 € make
        // 1.012.499,90 € net, and 19 % on top gives 1.204.874,88 €. The third line would raise
        // that by 11.900.000,00 €, so it is dropped. The spare third quantity does no harm, since
        // only indexes of prices are asked for.
        if (road == Road::PositionSample) {
            hard.prices.removeLast();
            hard.descriptions.removeLast();
            source.linesAt = {QStringLiteral("Rechnungsbetrag: 1.204.874,88 €")};
        } else {
            // With quantity 1 the unit price equals the line total, so the same amount has to
            // stand twice, whole and side by side.
            source.linesAt = {QStringLiteral("10.000.000,00 € 10.000.000,00 €")};
        }
        source.expected = hard.descriptions;
        break;
    }
    case Case::Units:
        hard.descriptions = tokens(QStringLiteral("Leistung"), 3, 1);
        hard.prices = {1000, 2000, 3000};
        // Long unit names for narrow columns: the column template gives the unit 12 mm and the
        // sample layout 15 mm. Each has to come out as a whole word.
        hard.units = {QStringLiteral("Quadratmeter"), QStringLiteral("Pauschal"),
                      QStringLiteral("Kubikmeter")};
        source.expected = hard.descriptions + hard.units;
        // The head of the unit column, once on the single page.
        if (road != Road::OfferTemplate)
            source.expected << QStringLiteral("Einheit");
        break;
    }
    return source;
}

// Handed to render() with its defaults and filled in by the road's branch. The form preview, the
// position sample and the reminder template leave zones empty and set only footerTop.
struct Sheet
{
    // In millimetres from the top of the sheet. The default is the full height of an A4 page,
    // which means there is no footer to keep clear of.
    double footerTop = 297; // nothing of the content at or below this y
    bool logo = false;
    QList<TlTest::PdfZone> zones; // the body and the frame, where every word must stand
};

// Content and frame of a page: above bodyBottom, or in the footer from footTop on.
QList<TlTest::PdfZone> bodyAndFoot(double bodyBottom, double footTop)
{
    // The strip between the two limits belongs to neither zone. bodyAndFoot(243, 249) allows words
    // from 0 to 243 mm and from 249 to 297 mm; a word at 245 mm lies in the gap. Equal limits
    // leave no gap.
    return {{1, 0, QRectF(0, 0, 210, bodyBottom)}, {1, 0, QRectF(0, footTop, 210, 297 - footTop)}};
}

} // namespace

// All test rows share one database, one temporary folder and the profile settings. Each row
// therefore creates its own invoice under a fresh code, and texts written to the settings are
// removed once the PDF has been made.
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
    void everySourceWordOnce_data();
    void everySourceWordOnce();

private:
    // Returns the path of the finished PDF, or an empty string where the road reports failure.
    // Some roads return the path without looking at the result, so callers also test that the file
    // exists. Only the template offer roads use logo.
    QString render(Road road, const Hard &hard, Sheet *sheet, const QString &logo = {});
    QString renderInvoice(const Hard &hard, const QString &code, bool archive = false);

    QSqlDatabase m_db;
    QTemporaryDir m_dir;
    // Goes up with every render() call. It makes the document codes differ within a run and picks
    // the month of the tax export.
    int m_counter = 0;
    // The counter starts at zero in every run, while archived PDFs stay behind. The start time in
    // the code keeps a second run from meeting the codes of the first.
    QString m_run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36); // codes stay unique
};

// Runs once before all tests. The invoice fixture's database gets the company and payment tables
// added, and then the seller's name and bank account that the printouts draw on.
void TestPrintContent::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("print_content"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    QVERIFY2(ensurePaymentSchema(m_db, &error), qPrintable(error));
    mustExec(m_db,
             QStringLiteral("INSERT OR REPLACE INTO tl_company_profile(setting_key,setting_value) VALUES "
                            "('company_name','Malerbetrieb Sommer')"));
    // Cleared first so that the account inserted next is the only one and the only default.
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
    // Runs before every data row. Rows queue answers and read the last prompt shown as their
    // failure text, so prompts left from an earlier row would mislead the next one.
    TlTest::resetPrompts();
}

// Creates a draft invoice, overwrites its texts and customer, and prints it either to a file in
// the temporary folder or, with archive set, as the stored PDF. The intro is not part of the
// invoice: it travels through the profile settings.
QString TestPrintContent::renderInvoice(const Hard &hard, const QString &code, bool archive)
{
    {
        // The inner block ends the life of this settings object before the invoice is printed. The
        // intro is thus written by one object and removed by another at the end.
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        settings.setValue(QStringLiteral("DocumentTexts/Invoice/intro"), hard.intro);
    }
    const qint64 id = addDraft(m_db, code);
    for (int i = 0; i < hard.prices.size(); ++i) {
        // Positions count from 1 and the update below finds its line by the same i + 1; if the two
        // differ, the description lands on no line or on the wrong one. Units from hard are not
        // passed on here.
        addLine(m_db, id, i + 1, hard.prices.at(i), hard.quantity(i), hard.rate(i));
        mustExec(
            m_db,
            QStringLiteral("UPDATE tl_invoice_lines SET description=? WHERE invoice_id=? AND position=?"),
            {hard.descriptions.at(i), id, i + 1});
    }
    mustExec(m_db,
             QStringLiteral("UPDATE tl_invoices SET notes=?,customer_name=?,customer_street=?,customer_zip=?,"
                            "customer_city=? WHERE id=?"),
             {hard.notes.isNull() ? QStringLiteral("") : hard.notes, hard.customerName, hard.customerStreet,
              hard.customerZip, hard.customerCity, id});
    QString path = m_dir.filePath(code + QStringLiteral(".pdf"));
    if (archive) {
        // Issued and printed without a target: the PDF goes into the archive folder for good.
        issue(m_db, id, code);
        InvoicePdfTarget written;
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        // The path counts only if the call succeeded and reports the PDF as stored. With any other
        // kind the result is an empty path, so a PDF written elsewhere cannot pass as the archived
        // one.
        path = writeInvoicePdf(nullptr, m_db.connectionName(), id, QString(), &written) &&
                       written.kind == InvoicePdfTargetKind::Stored
                   ? written.path
                   : QString();
    } else {
        // The answer has to be waiting before the call that may ask the question. The call's
        // result is not looked at: if nothing was written, the caller finds no file at path.
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        writeInvoicePdf(nullptr, m_db.connectionName(), id, path);
    }
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    // The intro applies to the whole profile, so leaving it in place would print it on the
    // invoices of later rows. It goes only after the PDF has been written, in both branches.
    settings.remove(QStringLiteral("DocumentTexts/Invoice/intro"));
    return path;
}

// Each branch follows the same steps: copy hard into the input type of its road, set the limits in
// sheet, write the PDF and return its path. The limits restate the layout of each road, so moving
// a footer there means changing the number here.
QString TestPrintContent::render(Road road, const Hard &hard, Sheet *sheet, const QString &logo)
{
    // The code serves as document number and file name. everySourceWordOnce expects the reminder's
    // title to go on with "DRUCK-", so the prefix matters.
    const QString code = QStringLiteral("DRUCK-%1-%2").arg(m_run).arg(++m_counter);
    const QString path = m_dir.filePath(code + QStringLiteral(".pdf"));
    switch (road) {
    case Road::Invoice:
    case Road::InvoiceArchive: {
        // The footer rule at 112 px above the paint area's bottom (120 dpi, paint area from 20 mm);
        // rows, totals and texts end 172 px above it.
        const double paintHeight = std::round(257.0 * 120 / 25.4);
        // 257 mm at 120 dpi are 1214 px after rounding. The footer then starts at 20 + 1102 × 25.4
        // / 120 = 253.3 mm, and the content ends at 20 + 1042 × 25.4 / 120 = 240.6 mm.
        sheet->footerTop = 20 + (paintHeight - 112) * 25.4 / 120;
        sheet->zones = bodyAndFoot(20 + (paintHeight - 172) * 25.4 / 120, sheet->footerTop);
        return renderInvoice(hard, code, road == Road::InvoiceArchive);
    }
    case Road::OfferFixed: {
        QList<OfferPdfRow> rows;
        for (int i = 0; i < hard.prices.size(); ++i) {
            OfferLine line;
            line.description = hard.descriptions.at(i);
            line.unit_price_cents = hard.prices.at(i);
            line.quantity = hard.quantity(i);
            line.tax_bp = hard.rate(i);
            // Without a unit from the case the line keeps the one OfferLine starts with.
            line.unit = hard.unit(i, line.unit);
            rows.append({i + 1, line});
        }
        OfferPdfTotals totals;
        OfferPdfPages pages;
        pages.path = path;
        pages.title = code;
        pages.html = buildOfferHtml(rows, {hard.intro, QString(), hard.notes}, germanLocale(), &totals);
        pages.letterhead.offerNumber = code;
        pages.letterhead.customerName = hard.customerName;
        pages.letterhead.customerStreet = hard.customerStreet;
        pages.letterhead.customerPostalCode = hard.customerZip;
        pages.letterhead.customerCity = hard.customerCity;
        pages.bank.bankName = QStringLiteral("Sparkasse Kassel");
        bool saved = false;
        // Painting and saving are reported separately, and both have to succeed before the path is
        // handed out.
        if (!paintOfferPdfPages(pages, &saved) || !saved)
            return QString();
        sheet->footerTop = 269;
        // A rest of up to half a millimetre over the capacity stays on its page.
        sheet->zones = bodyAndFoot(kOfferFirstBodyTopMm + kOfferFirstBodyMm + 0.5, 269);
        return path;
    }
    case Road::OfferTemplate:
    case Road::OfferTemplateColumns:
    // The three template roads share header, sender and footer and differ only in the column
    // elements: none, a set 174 mm wide in total, or the narrower set of the sample layout.
    case Road::OfferTemplateSample: {
        OfferHeader header;
        header.offer_number = code;
        header.offer_date = QStringLiteral("2026-01-02");
        header.customer_name = hard.customerName;
        header.customer_street = hard.customerStreet;
        header.customer_zip = hard.customerZip;
        header.customer_city = hard.customerCity;
        header.notes = hard.notes;
        for (int i = 0; i < hard.prices.size(); ++i) {
            OfferPrintLine line;
            line.description = hard.descriptions.at(i);
            line.unit = hard.unit(i, QStringLiteral("Stk"));
            line.quantity = hard.quantity(i);
            line.unit_price_cents = hard.prices.at(i);
            // Filled in here because the print line carries its own net amount beside price and
            // quantity.
            line.net_cents = hard.net(i);
            line.tax_bp = hard.rate(i);
            header.lines.append(line);
        }
        // Position and width are in millimetres. All elements start with the same font, and the
        // sample columns override size and weight afterwards.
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
        // The columns run from 18 to 192 mm with 2 mm between them, as wide as the footer element.
        // Price and amount get 28 mm each, the unit only 12 mm.
        if (road == Road::OfferTemplateColumns)
            elements << element(QStringLiteral("col_position"), 18, 139, 10)
                     << element(QStringLiteral("col_description"), 30, 139, 70)
                     << element(QStringLiteral("col_quantity"), 102, 139, 16)
                     << element(QStringLiteral("col_unit"), 120, 139, 12)
                     << element(QStringLiteral("col_price"), 134, 139, 28)
                     << element(QStringLiteral("col_amount"), 164, 139, 28);
        if (road == Road::OfferTemplateSample) {
            // The columns of templates saved from the designer's sample layout so far.
            const struct
            {
                const char *role;
                double x;
                // The amount column is 22 mm wide, against 28 mm in the set above, and is set in
                // bold. The large amounts case checks that "10.000.000,00 €" still stays on one
                // line in it.
                double width;
            } columns[] = {{"col_position", 25, 10}, {"col_description", 36, 66}, {"col_quantity", 103, 20},
                           {"col_unit", 125, 15},    {"col_price", 142, 24},      {"col_amount", 168, 22}};
            for (const auto &column : columns) {
                TemplateElement e = element(QString::fromLatin1(column.role), column.x, 139, column.width);
                e.fontPt = 8.5;
                e.bold = true;
                elements << e;
            }
        }
        QString error;
        if (!drawOfferFromTemplate(path, elements, header, error))
            return QString();
        // Has to equal the y of the footer element placed above.
        sheet->footerTop = 250;
        // The content ends 7 mm above the footer; the zero-price warning stands 4 mm above its top.
        sheet->zones = bodyAndFoot(243, 249);
        return path;
    }
    case Road::TaxPdf: {
        // The detail table with the page's seven columns, a line per position.
        TaxExportContent tax;
        tax.export_allowed = true;
        // The file name is taken from the period, so the counter moves the month on with every
        // call: counter 14 gives 14 % 12 + 1 = 3, hence "2026-03-01". A month comes round again
        // after twelve calls. The printed period text stays the same throughout.
        tax.period.first_day = QStringLiteral("2026-%1-01").arg(m_counter % 12 + 1, 2, 10, QLatin1Char('0'));
        tax.period.period_kind = 0;
        tax.basis_text = QStringLiteral("Soll");
        tax.period_text = QStringLiteral("Januar 2026");
        // Cases without an intro or notes of their own get a short placeholder text, so neither
        // section is empty.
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
        // The description stands in for the customer or supplier. "Zahlungseingang" stands once in
        // each row, and nothingLost counts it to find the number of rows printed.
        for (int i = 0; i < hard.prices.size(); ++i)
            tax.details.rows.append({QStringLiteral("Zahlungseingang"), QStringLiteral("02.01.2026"),
                                     QStringLiteral("RE-2026-000001"), hard.descriptions.at(i),
                                     formatCentsDe(hard.prices.at(i)), formatCentsDe(hard.prices.at(i)),
                                     QStringLiteral("Ist-Versteuerung")});
        exportTaxPdf(nullptr, tax);
        sheet->footerTop = 297 - 15;
        sheet->zones = bodyAndFoot(kTaxPdfBodyBottomMm, kTaxPdfBodyBottomMm);
        // The export chooses folder and name itself, so path is not used on this road. The result
        // is found through the same period that was handed in.
        return QDir(taxExportFolder()).filePath(taxExportFileName(tax.period, QStringLiteral("pdf")));
    }
    case Road::ReminderOwn: {
        // An issued invoice of these lines, nothing paid; intro and notes as the reminder's texts.
        const qint64 id = addDraft(m_db, code);
        // Only the prices are passed: the reminder lists no positions, so descriptions, quantities
        // and rates of the case play no part.
        for (int i = 0; i < hard.prices.size(); ++i)
            addLine(m_db, id, i + 1, hard.prices.at(i));
        mustExec(m_db,
                 QStringLiteral("UPDATE tl_invoices SET customer_name=?,customer_street=?,customer_zip=?,"
                                "customer_city=? WHERE id=?"),
                 {hard.customerName, hard.customerStreet, hard.customerZip, hard.customerCity, id});
        issue(m_db, id, code);
        {
            TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
            settings.setValue(QStringLiteral("DocumentTexts/Reminder/intro"), hard.intro);
            settings.setValue(QStringLiteral("DocumentTexts/Reminder/outro"), hard.notes);
        }
        // The date is passed in and fixed, so the reminder does not depend on the day the test
        // runs.
        const ReminderResult result = writeReminderPdf(m_db, id, QDate(2026, 3, 3));
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        // Taken out before the result is looked at, so a reminder that could not be written does
        // not leave its texts for the next one.
        settings.remove(QStringLiteral("DocumentTexts/Reminder/intro"));
        settings.remove(QStringLiteral("DocumentTexts/Reminder/outro"));
        if (!result.written())
            qWarning("%s", qPrintable(result.text));
        sheet->footerTop = 265;
        sheet->zones = bodyAndFoot(265, 270);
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
        // Every line counts at 19 % and the tax is worked out per line before adding up.
        // nothingLost repeats this sum for its expected amounts, so both have to change together.
        for (qint64 price : std::as_const(hard.prices))
            gross += price + basisPointShare(price, 1900);
        ReminderData data;
        data.invoiceNumber = code;
        data.invoiceDate = QStringLiteral("02.01.2026");
        data.dueDate = QStringLiteral("16.01.2026");
        data.customerName = hard.customerName;
        data.customerStreet = hard.customerStreet;
        // A customer without zip and city would leave a single space, which trimmed() removes.
        // "37073" and "Göttingen" become "37073 Göttingen".
        data.customerZipCity = (hard.customerZip + QLatin1Char(' ') + hard.customerCity).trimmed();
        data.sellerBlock = QStringLiteral("Malerbetrieb Sommer\nFarbweg 2\n34117 Kassel");
        data.sellerTaxLines = QStringLiteral("Steuernummer: 026 111");
        data.grossText = formatCentsDe(gross);
        data.paidText = formatCentsDe(0);
        data.openText = formatCentsDe(gross);
        if (!drawReminderFromTemplate(path, elements, data, &error))
            return QString();
        // The whole sheet counts as content here: zones stays empty, and only the edge of the
        // paper limits the text.
        sheet->footerTop = 297;
        return path;
    }
    case Road::FormPreview:
    case Road::PositionSample:
    // The three form checks take the same invoice data and the same kind of form and differ in the
    // function called at the end. Of the address only the name is passed on, and the unit is the
    // same for every line.
    case Road::ControlPdf: {
        FormInvoiceData data;
        data.number = code;
        data.status = QStringLiteral("Entwurf");
        data.invoiceDate = QStringLiteral("2026-01-02");
        data.dueDate = QStringLiteral("2026-01-16");
        data.customerName = hard.customerName;
        data.sellerName = QStringLiteral("Malerbetrieb Sommer");
        data.paymentTerms = hard.paymentTerms;
        for (int i = 0; i < hard.prices.size(); ++i) {
            InvoiceLine line;
            line.description = hard.descriptions.at(i);
            line.unit = QStringLiteral("Stk");
            line.quantity = hard.quantity(i);
            line.unit_price_cents = hard.prices.at(i);
            line.tax_bp = hard.rate(i);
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
        // Added only for the long word: its 600 characters then also have to wrap inside a box 100
        // mm wide.
        if (hard.longWordLength > 0)
            items.append(item(QStringLiteral("custom"), 18, 150, 100, hard.descriptions.first()));
        QJsonObject form{{QStringLiteral("items"), items}};
        if (road == Road::ControlPdf) {
            // The shipped invoice template: its table starts at 139 mm, below the sample's address.
            QFile shipped(QCoreApplication::applicationDirPath() +
                          QStringLiteral("/../Standardformulare/Rechnung-Standard.json"));
            // If the file cannot be opened, the form built above stays in use.
            if (shipped.open(QIODevice::ReadOnly))
                form = QJsonDocument::fromJson(shipped.readAll()).object();
        }
        QString error;
        const bool written = road == Road::FormPreview ? renderFormPreview(m_db, data, form, path, &error)
                             : road == Road::PositionSample
                                 ? renderPositionSample(m_db, data, form, path, &error)
                                 : renderFormControlPdf(m_db, data, form, path, &error);
        if (!written)
            qWarning("%s", qPrintable(error));
        // 262 mm holds for the form preview, 284 mm for the position sample and the control PDF.
        // Only the control PDF gets zones as well, because its template keeps content and footer
        // apart.
        sheet->footerTop = road == Road::FormPreview ? 262 : 284;
        if (road == Road::ControlPdf)
            sheet->zones = bodyAndFoot(265, 266);
        return written ? path : QString();
    }
    }
    return QString();
}

// Nine roads by five contents make 45 pairs; the conditions below drop 14, which leaves 31 rows.
// The archived invoice, the sample-layout offer and the control PDF are not in this table;
// everySourceWordOnce covers them.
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
            // The name is put together while the table is built; newRow() keeps its own copy, so
            // the temporary string may go.
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(road.name), QLatin1String(content.name))))
                << road.road << content.content;
        }
}

// First fits the expectations to the road, then checks each printed word's place, and finally
// counts words and looks for the amounts. hard is a changeable copy because several roads print
// less than the case puts in, or print it differently.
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
        // Has to be worked out as in the reminder branch of render(), which prints this sum both
        // as the invoice amount and as still open.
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
        // The pair of unit price and line total from hardContent() is replaced: on this road the
        // largest line's amount is looked for once, and the gross on a line of its own. The 60
        // added above make 660 "X" in all.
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
            // The tenth of a millimetre allows for rounding when word boxes are read back. Every
            // word is held to the sheet, the road's own texts included.
            QVERIFY2(word.mm.left() >= -0.1 && word.mm.right() <= 210.1 && word.mm.top() >= -0.1 &&
                         word.mm.bottom() <= 297.1,
                     qPrintable(word.text));
            seen[word.text] += 1;
            // A long word comes back in pieces of unknown length, so any word starting with "X"
            // counts as a piece of it. The road's own texts, such as the footer, are not held to
            // the footer limit.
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
        // A reminder without notes closes with the default text, and one with notes prints those
        // instead, so one of the two words must be there.
        QVERIFY(seen.value(QStringLiteral("Bitte")) + seen.value(QStringLiteral("Notiz0001")) >= 1);
        // Three prices identify the amounts case, since the other contents have one, two or 300.
        // The reminder's table prints the label without the colon used by the template.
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
        // Each page that carries the table prints both heads, so their counts have to match. A
        // head broken inside its word on any page would lower one of them.
        QCOMPARE(seen.value(QStringLiteral("Berechnungsgrundlage")),
                 seen.value(QStringLiteral("Belegnummer")));
        // One per row of the table, so this also notices rows lost or doubled at a page break.
        QCOMPARE(seen.value(QStringLiteral("Zahlungseingang")), int(hard.prices.size()));
    }
    // Counts the letter in all text of the printout, which is why no other text on these roads may
    // contain a capital "X".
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
    // Here the whole line has to match, not a part of it: position, quantity, unit and both
    // amounts stand on one row with nothing else. The tax is 19 % of 1.012.499,90 €, that is
    // 192.374,98 €.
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
        // The second line at 7 % brings a second tax rate into the totals, which makes the block
        // longer.
        addLine(m_db, id, 2, 5000, 1, 700);
        const QString path = m_dir.filePath(QStringLiteral("summe%1.pdf").arg(filler));
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        writeInvoicePdf(nullptr, m_db.connectionName(), id, path);
        const int pages = TlTest::pdfPages(path);
        int netPage = 0;
        int grossPage = 0;
        for (int page = 1; page <= pages; ++page)
            for (const TlTest::PdfWord &word : TlTest::pdfWords(path, page)) {
                // The second word of "Netto gesamt:". If it occurs more than once, the last page
                // found counts.
                if (word.text == QLatin1String("gesamt:"))
                    netPage = page;
                if (word.text == QLatin1String("Rechnungsbetrag:"))
                    grossPage = page;
            }
        // Without this, an invoice that printed no totals would pass the comparison below, with
        // both pages still 0.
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
    // A plain white picture would compress to almost nothing, and the file size would then say
    // little about how often it is stored. The coloured stripes, 11 px wide and 37 px apart, give
    // it weight.
    for (int i = 0; i < 5000; i += 37)
        painter.fillRect(i, 0, 11, 5000, QColor::fromHsv(i % 360, 200, 200));
    // The painter has to be finished before the picture is saved, as it is still working on it
    // until then.
    painter.end();
    QVERIFY(picture.save(logo));
    Hard hard = hardContent(Content::ManyLines);
    Sheet sheet;
    const QString path = render(Road::OfferTemplate, hard, &sheet, logo);
    QVERIFY(!path.isEmpty());
    QVERIFY(TlTest::pdfPages(path) >= 14);
    // 4 MiB for the whole document. The page count is checked first, because a short document
    // would stay small even with a logo stored on each page.
    QVERIFY2(QFileInfo(path).size() < 4 * 1024 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

    // A logo that is there but does not load is told, not left out without a word.
    const QString broken = m_dir.filePath(QStringLiteral("kaputt.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file starts like a PNG and goes on with 64 filler bytes, so it exists and can be opened
    // but holds no picture.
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
    // The drawing itself has to succeed: a broken logo must not stop the offer. error reports
    // failure, while notice carries the message to the user, which has to name the file.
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

void TestPrintContent::everySourceWordOnce_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<Case>("kind");
    QTest::addColumn<int>("n");
    // The name made here is the row's tag and also the file name of the copy kept by
    // everySourceWordOnce, so it must not contain characters a file name cannot hold, such as a
    // slash.
    auto row = [](Road road, const char *roadName, Case kind, const QString &caseName, int n = 0) {
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(roadName), caseName)))
            << road << kind << n;
    };
    const struct
    {
        Road road;
        const char *name;
    } addressRoads[] = {{Road::Invoice, "invoice"},
                        {Road::InvoiceArchive, "invoice archive"},
                        {Road::OfferFixed, "offer fixed"},
                        {Road::OfferTemplate, "offer template"},
                        {Road::OfferTemplateSample, "offer template sample"},
                        {Road::ReminderOwn, "reminder"},
                        {Road::ReminderTemplate, "reminder template"}},
      rowRoads[] = {{Road::Invoice, "invoice"},
                    {Road::OfferFixed, "offer fixed"},
                    {Road::OfferTemplate, "offer template"},
                    {Road::OfferTemplateColumns, "offer template columns"},
                    {Road::OfferTemplateSample, "offer template sample"}};
    for (const auto &road : addressRoads)
        for (int length : {50, 63, 100})
            row(road.road, road.name, Case::Address, QStringLiteral("address of %1 characters").arg(length),
                length);
    for (const auto &road : rowRoads) {
        row(road.road, road.name, Case::LongDescription, QStringLiteral("300-word description"));
        row(road.road, road.name, Case::LongWord, QStringLiteral("5000-character word"));
    }
    // Intros of two to four lines put the totals of the fixed offer at a page break.
    for (const auto &road : rowRoads)
        if (road.road == Road::Invoice || road.road == Road::OfferFixed || road.road == Road::OfferTemplate)
            for (int lines = 0; lines <= (road.road == Road::OfferFixed ? 4 : 0); ++lines)
                row(road.road, road.name, Case::ThreeRates,
                    QStringLiteral("30 lines at three rates after a %1-line intro").arg(lines), lines);
    // Twenty-one intro lengths move the first row down one line at a time, so the page end meets
    // the table at many different heights.
    for (int lines = 0; lines <= 20; ++lines) {
        row(Road::Invoice, "invoice", Case::IntroBeforeRows,
            QStringLiteral("%1-line intro before 300 rows").arg(lines), lines);
        row(Road::OfferFixed, "offer fixed", Case::IntroBeforeRows,
            QStringLiteral("%1-line intro before 300 rows").arg(lines), lines);
    }
    // From 40 to 60 rows the notes after the table start at a different height each time, some of
    // them close to a page end. The 160 rows below carry the table over further pages.
    for (int rows = 40; rows <= 60; ++rows)
        row(Road::TaxPdf, "tax PDF", Case::TaxRows, QStringLiteral("%1 rows").arg(rows), rows);
    row(Road::TaxPdf, "tax PDF", Case::TaxRows, QStringLiteral("160 rows"), 160);
    // 38 lines end the second page where the summary's last line met the sample mark.
    for (int lines : {35, 38})
        row(Road::ControlPdf, "control PDF", Case::ControlRows, QStringLiteral("%1 lines").arg(lines), lines);
    row(Road::PositionSample, "position sample", Case::Amounts, QStringLiteral("large amounts"));
    row(Road::OfferTemplateSample, "offer template sample", Case::Amounts, QStringLiteral("large amounts"));
    for (const auto &road : rowRoads)
        if (road.road != Road::Invoice)
            row(road.road, road.name, Case::Units, QStringLiteral("long units"));
}

// Stricter than nothingLost: it compares the text layer with every expected word and with the
// zones. After that come checks of single places: the address field, the totals block, wrapped
// euro signs, page numbers and the reminder's title.
void TestPrintContent::everySourceWordOnce()
{
    QFETCH(Road, road);
    QFETCH(Case, kind);
    QFETCH(int, n);
    const Source source = sourceOf(kind, n, road);
    Sheet sheet;
    const QString path = render(road, source.hard, &sheet);
    QVERIFY2(!path.isEmpty() && QFile::exists(path),
             qPrintable(TlPrompt::shown().isEmpty() ? QString() : TlPrompt::shown().last().text));

    // TL_KEEP_PDFS naming a folder keeps a copy of each printout there for a look at its pages.
    const QString keep = qEnvironmentVariable("TL_KEEP_PDFS");
    if (QFileInfo(keep).isDir())
        QFile::copy(
            path, QDir(keep).filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf")));

    const QList<QList<TlTest::PdfWord>> pages = TlTest::pdfPageWords(path);
    TlTest::TextLayerCheck check;
    check.expected = source.expected;
    check.zones = sheet.zones;
    const QStringList findings = TlTest::textLayerFindings(pages, check);
    // The message stops after twelve findings, since one lost page could otherwise list hundreds
    // of words.
    QVERIFY2(findings.isEmpty(), qPrintable(findings.mid(0, 12).join(QLatin1Char('\n'))));

    // value(0) gives an empty list if there is no page. Words are compared as a whole, so an
    // address word must not occur a second time further down on page 1. A missing address word is
    // noticed above, through the expected list.
    for (const TlTest::PdfWord &word : pages.value(0))
        if (source.address.contains(word.text))
            QVERIFY2(word.mm.bottom() <= 90.3,
                     qPrintable(QStringLiteral("%1 at %2 mm").arg(word.text).arg(word.mm.bottom())));
    QSet<int> totalsPages;
    for (int page = 0; page < pages.size(); ++page)
        for (const TlTest::PdfWord &word : pages.at(page))
            if (source.totals.contains(word.text))
                totalsPages.insert(page + 1);
    // Zero pages are allowed, because most cases name no totals words and then nothing is
    // collected.
    QVERIFY2(totalsPages.size() <= 1,
             qPrintable(QStringLiteral("totals on %1 pages").arg(totalsPages.size())));
    const PrintedPages printed = readPrinted(path);
    for (const QString &line : printed.lines)
        QVERIFY2(!line.startsWith(QStringLiteral("€")), qPrintable(line)); // an amount's "€" wrapped
    QStringList linesAt = source.linesAt;
    // The reminder and the tax PDF count their pages; the reminder is titled.
    if (road == Road::TaxPdf || road == Road::ReminderOwn)
        for (int page = 1; page <= pages.size(); ++page)
            linesAt << QStringLiteral("Seite %1 von %2").arg(page).arg(pages.size());
    if (road == Road::ReminderOwn)
        QVERIFY2(TlTest::pdfInfo(path, QStringLiteral("Title"))
                     .startsWith(QStringLiteral("Zahlungserinnerung DRUCK-")),
                 qPrintable(TlTest::pdfInfo(path, QStringLiteral("Title"))));
    for (const QString &amount : linesAt)
        QVERIFY2(std::any_of(printed.lines.cbegin(), printed.lines.cend(),
                             [&](const QString &line) { return line.contains(amount); }),
                 qPrintable(amount + QLatin1Char('\n') + printed.lines.join(QLatin1Char('\n'))));
}

// The moc file is included below because the test class with Q_OBJECT is declared in this source
// file and not in a header. Its name has to follow the name of this file.
TL_TEST_MAIN(TestPrintContent)
#include "tst_print_content.moc"
