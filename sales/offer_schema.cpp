#include "sales/offer_schema.h"

bool ensureOfferSchema(QSqlDatabase, QString *)
{
    return true;
}
