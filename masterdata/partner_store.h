#pragma once

#include "masterdata/letter_salutation.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The 21 editable columns of a business partner, as the editor loads and saves them.
struct BusinessPartnerData
{
    QString name;
    QString contactPerson;
    QString street;
    QString zip;
    QString city;
    QString country = QStringLiteral("DE");
    QString phone;
    QString email;
    QString website;
    QString vatId;
    QString taxNumber;
    QString electronicAddress;
    QString electronicScheme = QStringLiteral("EM");
    QString iban;
    QString bic;
    int paymentDays = 30;
    int skontoDays = 0;
    int skontoBp = 0;
    int discountBp = 0;
    bool isCustomer = true;
    bool isSupplier = false;
};

// Values as stored: trimmed, the country as the ISO code of a known name or code (anything else as
// typed, for the check to refuse), the VAT id in its normal form.
BusinessPartnerData normalizedPartnerData(const BusinessPartnerData &data);

enum class PartnerCheck { Ok, NameMissing, NoRole, SkontoTooLong, ForbiddenCharacter, UnknownCountry };
// The checks of the store, in their order. *field names the editor's field a refusal is about
// ("Firma / Name", "Land (ISO)", ...), empty for the role and payment-term checks.
PartnerCheck checkBusinessPartner(const BusinessPartnerData &data, QString *title = nullptr,
                                  QString *message = nullptr, QString *field = nullptr);

// "K-000042" / "L-000042": the prefix and the number padded to at least six digits.
QString partnerNumber(QChar prefix, qint64 number);

bool loadBusinessPartner(QSqlDatabase db, int id, BusinessPartnerData *data, QString *error);

// Writes a partner in one transaction: the row (insert when id < 0), its customer and supplier numbers,
// the legacy customers row and the letter salutation. On success *savedId is the partner's id.
// *errorTitle tells the caller which box fits: "Eingabe", "Datenbank" or "Speichern fehlgeschlagen".
bool writeBusinessPartner(QSqlDatabase db, int id, const BusinessPartnerData &data,
                          const SalutationInput &salutation, int *savedId, QString *error,
                          QString *errorTitle = nullptr);

// The e-mail of an invoice's partner, trimmed; empty when there is none.
QString invoicePartnerEmail(QSqlDatabase db, qint64 invoiceId);
QString invoicePartnerEmail(const QString &connectionName, qint64 invoiceId);

// The partner list's SELECT for the role and state filter positions; binds ":term".
QString partnerListStatement(int role, int state);

// One row of the partner list.
struct PartnerListRow
{
    int id = 0;
    QString customerNumber;
    QString supplierNumber;
    QString name;
    QString roleText; // "Kunde", "Lieferant" or "Kunde + Lieferant"
    QString place;    // zip and city, trimmed
    QString phone;
    QString email;
    bool active = true;
};

// At most limit rows of the list for the filter positions and a search text (trimmed here, its
// "%" and "_" act as wildcards) as partnerListStatement selects it, after the given one in its order (name
// without regard to ASCII case, then id), or from the first: read through the name index, so that a block
// costs the same however many partners there are. False with the driver's text.
bool loadPartnerBlock(QSqlDatabase db, int role, int state, const QString &search,
                      const PartnerListRow *after, int limit, QList<PartnerListRow> *rows, QString *error);
// How many rows that list has; false with the driver's text.
bool countPartnerList(QSqlDatabase db, int role, int state, const QString &search, qint64 *count,
                      QString *error);

// Whether a partner is active; false when its row cannot be read.
bool readPartnerActive(QSqlDatabase db, int partnerId, bool *active);

// What a state change asks about and compares against.
struct PartnerState
{
    QString name;
    bool active = false;
    bool isCustomer = false;
    bool isSupplier = false;
};

// False when the partner's row cannot be read.
bool readPartnerState(QSqlDatabase db, int partnerId, PartnerState *state);

// Sets a partner's state when it still is expectedActive; *changedRows tells whether it was.
bool setBusinessPartnerActive(QSqlDatabase db, int partnerId, bool expectedActive, bool active,
                              int *changedRows, QString *error);
