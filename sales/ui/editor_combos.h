#pragma once

// The customer and VAT-rate combo boxes of the draft and the offer editor. Both keep what a stored
// document already holds, so that opening and saving it changes nothing the user did not touch.

#include "sales/editor_choices.h"

#include <QAbstractListModel>
#include <QList>
#include <QSqlDatabase>
#include <QtGlobal>

class QComboBox;

// The customer entries of an editor (display text, user data: the partner id), read block by
// block as the combo's list is scrolled: an editor opens as fast with 20 000 customers as with 20.
// The document's partner is an entry even while its place in the list has not been read: it then
// stands first (a former customer always does), and its place further down is left out.
class EditorCustomerModel : public QAbstractListModel
{
public:
    EditorCustomerModel(QSqlDatabase db, QObject *parent = nullptr);

    // The first block; false with the driver's text.
    bool load(QString *error);
    // The document's partner becomes an entry where it is none yet.
    void keepPartner(qint64 partnerId);
    // The first block held a customer.
    bool hasCustomers() const { return m_customers; }
    int rowOf(qint64 partnerId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Typing into the box (its keyboard search) also finds a name that has not been read yet: the
    // rows up to it are read first.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override;

private:
    bool fetchThroughPrefix(const QString &prefix);
    void appendBlock(QList<EditorCustomer> block);

    QSqlDatabase m_db;
    QList<EditorCustomer> m_rows;
    EditorCustomer m_last; // the last one read in list order
    qint64 m_pinned = 0;   // the partner put first
    bool m_customers = false;
    bool m_more = false;
};

// Puts the customers into the combo and selects the partner, else the first entry.
void fillCustomerCombo(QComboBox *combo, EditorCustomerModel *customers, qint64 partnerId);

// The rates 19 %, 7 % and 0 % (user data: basis points). A stored rate outside them gets an entry
// of its own when keepStoredRate is set, so that editing the line does not turn it into 19 %.
// Selects the stored rate where it is offered, else 19 %.
void fillVatRateCombo(QComboBox *combo, int storedRateBp, bool keepStoredRate);
