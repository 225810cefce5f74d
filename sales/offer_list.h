#pragma once

// The offer page's list, its archive switch and the deletion of an offer, and the offers that can
// be taken into an invoice draft.

#include "sales/offer_store.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Positions of the archive filter.
namespace OfferFilter {
constexpr int Active = 0;
constexpr int Archived = 1;
constexpr int All = 2;
} // namespace OfferFilter

struct OfferListRow
{
    qint64 id = 0;
    QString number;
    QString offerDate; // as stored
    QString customer;
    QString status;
    qint64 lineCount = 0;
};

// At most 1000 offers, newest first, whose number or customer matches "%" + trimmed search + "%"
// and which the filter keeps. False with the driver's text.
bool loadOfferList(QSqlDatabase db, const QString &search, int filter, QList<OfferListRow> *rows,
                   QString *error = nullptr);

// Archives an offer or brings it back; false with the driver's text.
bool setOfferArchived(QSqlDatabase db, qint64 offerId, bool archive, QString *error = nullptr);

// Whether the offer may be deleted: it exists and no invoice row was made from it. Gives its number
// for the question before the deletion; the refusal as the box that shows it.
bool checkOfferDeletable(QSqlDatabase db, qint64 offerId, QString *offerNumber, OfferFailure *failure);

// Deletes the offer's lines and the offer in one transaction; nothing is deleted on failure.
bool deleteStoredOffer(QSqlDatabase db, qint64 offerId, OfferFailure *failure);

struct OfferChoice
{
    qint64 id = 0;
    QString number;
    QString customer;
    qint64 lineCount = 0;
};

// The offers an invoice draft can be made from, newest first of the latest 2000: archived ones
// too, none without lines (they would give an empty draft). False with the driver's text.
bool loadOfferChoices(QSqlDatabase db, QList<OfferChoice> *choices, QString *error = nullptr);
