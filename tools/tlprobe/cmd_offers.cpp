/*
 * Adds offers to the demo data and offers two commands, one that creates an offer and one that
 * turns an offer into an invoice draft. The offer number printed by the first is the argument of
 * the second. Both leave the storing to the offer store and report an OfferFailure as title and
 * text. The new offer's date and lines are parsed before the database is opened, so a mistyped
 * line leaves nothing half stored.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "sales/offer_demo_data.h"
#include "sales/offer_store.h"
#include "tools/tlprobe/document_args.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>

// After the invoices: one demo offer is taken over into a draft.
static Probe::SeedRegistrar offerSeed(32, QStringLiteral("Angebote"), [](QSqlDatabase db, QString *error) {
    return seedOfferDemoData(db, QDate::currentDate(), error);
});

static Probe::Registrar offerNew(
    QStringLiteral("offer-new"),
    QStringLiteral("offer-new CUSTOMER_NUMBER YYYY-MM-DD LINE...  new offer valid for 30 days; LINE as for "
                   "draft-new, prints the offer number"),
    [](const QStringList &args) {
        // Customer number, date and at least one line are required, so an offer without lines
        // cannot be created here.
        if (args.size() < 3)
            return Probe::fail(QStringLiteral("Aufruf: offer-new KUNDENNUMMER JJJJ-MM-TT POSITION..."));
        const QDate offerDate = QDate::fromString(args.at(1), Qt::ISODate);
        if (!offerDate.isValid())
            return Probe::fail(QStringLiteral("Ungültiges Angebotsdatum: %1").arg(args.at(1)));
        QList<OfferLine> lines;
        QString error;
        // Everything from the third argument on is a line, and the first one that cannot be parsed
        // ends the command.
        for (const QString &text : args.mid(2)) {
            DraftLine parsed;
            if (!parseProbeLine(text, &parsed, &error))
                return Probe::fail(error);
            // Draft lines and offer lines are separate types, so the values are copied one by one.
            // A field added to both has to be added here as well, or it would keep its default in
            // the offer.
            OfferLine line;
            line.description = parsed.description;
            line.unit = parsed.unit;
            line.quantity = parsed.quantity;
            line.unit_price_cents = parsed.unit_price_cents;
            line.discount_bp = parsed.discount_bp;
            line.tax_bp = parsed.tax_bp;
            line.source = parsed.source;
            lines.append(line);
        }
        QString connection;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        OfferDocument offer;
        // Writes the partner id straight into the offer, so it has to succeed before the offer is
        // stored.
        if (!findCustomerByNumber(db, args.first(), &offer.partnerId, &error))
            return Probe::fail(error);
        offer.offerDate = offerDate;
        // An offer dated 2025-01-15 is valid until 2025-02-14.
        offer.validUntil = offerDate.addDays(30);
        OfferFailure failure;
        QString number;
        if (!storeOffer(db, offer, lines, nullptr, &number, &failure))
            return Probe::fail(failure.title + QStringLiteral(": ") + failure.text);
        Probe::print(number);
        return 0;
    });

static Probe::Registrar offerToDraft(
    QStringLiteral("offer-to-draft"),
    QStringLiteral("offer-to-draft OFFER_NUMBER  invoice draft from an offer (dated today, due in 14 days), "
                   "prints the draft code"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: offer-to-draft ANGEBOTSNUMMER"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        QSqlQuery find(db);
        if (!prepareQuery(find, QStringLiteral("SELECT id FROM tl_offers WHERE offer_number=?"), &error))
            return Probe::fail(error);
        find.addBindValue(args.first());
        if (!execPrepared(find, &error))
            return Probe::fail(error);
        if (!find.next())
            return Probe::fail(QStringLiteral("Kein Angebot %1.").arg(args.first()));
        // The date is read once so that the draft date and the due date are counted from the same
        // day, even if the command runs across midnight.
        const QDate today = QDate::currentDate();
        OfferFailure failure;
        QString code;
        // The 14 days appear twice, as the due date and in the payment text. They have to be
        // changed together, or the draft would state a term that does not fit its due date.
        if (!takeOverOfferIntoDraft(db, find.value(0).toLongLong(), today, today.addDays(14),
                                    QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug"), nullptr,
                                    &code, &failure))
            return Probe::fail(failure.title + QStringLiteral(": ") + failure.text);
        Probe::print(code);
        return 0;
    });
