/*
 * Draws the PDF of the offer with the given number and prints its path. The number is resolved to
 * an id, the content is read, a target path is obtained and the file is written. Success is then
 * read from the boxes TlPrompt recorded and from the file itself, so the record must be cleared
 * before the first of these steps.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"

#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

// A warning, critical or information box is the command's refusal.
static Probe::Registrar offerPdf(
    QStringLiteral("offer-pdf"),
    QStringLiteral("offer-pdf OFFER_NUMBER  draw the offer PDF as \"Angebot als PDF\" does, prints the path"),
    [](const QStringList &args) {
        if (args.size() != 1 || args.first().isEmpty())
            return Probe::fail(QStringLiteral("Aufruf: offer-pdf ANGEBOTSNUMMER"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        // The second argument keeps Qt from trying to open the connection again; openDatabase has
        // already done so.
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery find(db);
        if (!prepareQuery(find, QStringLiteral("SELECT id FROM tl_offers WHERE offer_number=?"), &error))
            return Probe::fail(error);
        find.addBindValue(args.first());
        if (!execPrepared(find, &error))
            return Probe::fail(error);
        if (!find.next())
            return Probe::fail(QStringLiteral("Kein Angebot %1.").arg(args.first()));
        const qint64 id = find.value(0).toLongLong();
        // Ends the look-up before the PDF functions use the same connection by name.
        find.finish();

        // The renderer's steps without its questions: calling this command confirms an unconfirmed
        // price and the replacement of an earlier file; the PDF is not opened.
        TlPrompt::clearAnswers();
        TlPrompt::clearShown();
        OfferPdfContent content;
        QString path;
        // path stays empty if the content cannot be read or no target results, and the checks
        // below turn that into a failure.
        if (readOfferPdfContent(nullptr, connection, id, &content)) {
            path = offerPdfTargetPath(nullptr, content.letterhead.offerNumber, QStringLiteral(".pdf"));
            // The numbers of the offer page.
            if (!path.isEmpty())
                writeOfferPdf(nullptr, connection, content, path, QLocale(QLocale::German, QLocale::Germany));
        }
        // The boxes are examined before the file, so the last recorded text is reported in
        // preference to the general message. A box also fails the command when a file does exist.
        QString failure;
        for (const TlPrompt::Shown &shown : TlPrompt::shown())
            if (shown.kind == QLatin1String("warning") || shown.kind == QLatin1String("critical") ||
                shown.kind == QLatin1String("information"))
                failure = shown.text;
        if (!failure.isEmpty())
            return Probe::fail(failure);
        if (path.isEmpty() || !pdfFilePresent(path))
            return Probe::fail(QStringLiteral("Keine PDF geschrieben."));
        Probe::print(path);
        return 0;
    });
