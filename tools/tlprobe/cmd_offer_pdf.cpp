#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"

#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

// Boxes: the unconfirmed-price and the overwrite question are answered with Yes, the open question
// with No; a warning or critical box is the command's refusal.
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
        find.finish();

        const QString path =
            offerPdfPath(documentsPath(QStringLiteral("Angebote")), args.first(), QStringLiteral(".pdf"));
        TlPrompt::clearAnswers();
        TlPrompt::clearShown();
        QString failure;
        // Yes for each question that will come before the open question.
        int questions = 0;
        QSqlQuery unpriced(db);
        if (prepareQuery(unpriced, QStringLiteral("SELECT count(*) FROM tl_offer_lines WHERE offer_id=? AND "
                                                  "source='datanorm_ungeprueft' AND unit_price_cents=0"))) {
            unpriced.addBindValue(id);
            if (execPrepared(unpriced) && unpriced.next() && unpriced.value(0).toInt() > 0)
                ++questions;
        }
        unpriced.finish();
        if (!path.isEmpty() && QFileInfo::exists(path))
            ++questions;
        for (int i = 0; i < questions; ++i)
            TlPrompt::queueAnswer(int(QMessageBox::Yes));
        TlPrompt::queueAnswer(int(QMessageBox::No)); // "PDF gespeichert": do not open
        // The numbers of the offer page.
        renderOfferPdf(nullptr, connection, id, QLocale(QLocale::German, QLocale::Germany));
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
