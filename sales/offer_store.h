#pragma once

// Saving offers and taking them over into invoice drafts. Both take plain records, so the editor,
// the invoice page, tlprobe and tests run the same checks and the same transaction.

#include "sales/offer_records.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// An offer's header as the editor collects it.
struct OfferDocument
{
    qint64 id = 0; // 0: a new offer
    qint64 partnerId = 0;
    QDate offerDate;
    QDate validUntil;
    QString notes;
};

// Why a save or a take-over was refused, as the box that shows it.
struct OfferFailure
{
    bool critical = false; // critical box instead of a warning
    QString title;
    QString text;
};

// "ANG-" + the year + "-" + the row id in at least six digits.
QString offerNumberFor(int year, qint64 id);

// The checks before saving that need no database: lines present, validity not before the offer
// date, every line with a description and a quantity above 0.
bool checkOffer(const OfferDocument &offer, const QList<OfferLine> &lines, OfferFailure *failure);

// True when a catalogue line still has the price 0,00 €; the editor asks before saving such an offer.
bool hasUnpricedCatalogueLine(const QList<OfferLine> &lines);

// checkOffer, then header and lines in one transaction. A new offer gets a temporary "TMP-" number
// first and its "ANG-" number from its row id and the year of its offer date; an existing offer
// keeps its number and gets its lines replaced as a whole. The partner must be a customer, or
// already be the offer's own partner. On failure nothing was written.
bool storeOffer(QSqlDatabase db, const OfferDocument &offer, const QList<OfferLine> &lines, qint64 *savedId,
                QString *offerNumber, OfferFailure *failure);

// A stored offer as the editor opens it: its header and its lines by position. Refused with "Angebot
// laden" when the offer is unreadable or gone, with "Positionen laden" when its lines are.
bool loadStoredOffer(QSqlDatabase db, qint64 offerId, OfferDocument *offer, QList<OfferLine> *lines,
                     OfferFailure *failure);

// A new invoice draft from a stored offer: its customer data as stored in the offer, its lines
// unchanged, the link in source_offer_id. The offer is not touched. On failure nothing was written.
bool takeOverOfferIntoDraft(QSqlDatabase db, qint64 offerId, const QDate &invoiceDate, const QDate &dueDate,
                            const QString &paymentTerms, qint64 *draftId, QString *draftCode,
                            OfferFailure *failure);
