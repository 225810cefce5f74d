#pragma once

#include "sales/offer_list.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// The offer list page; keeps only the connection's name.
class OfferManagerWidget : public QWidget
{
public:
    OfferManagerWidget(QSqlDatabase db, QWidget *parent = nullptr);
    ~OfferManagerWidget() override;

    QString connectionName() const { return m_connectionName; }
    QTableWidget *offerTable() const { return m_table; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *filterCombo() const { return m_filter; }
    QLabel *footerLabel() const { return m_footer; }
    // German numbers for the offer editor.
    const QLocale &numberLocale() const { return m_locale; }

private:
    QString m_connectionName;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_footer = nullptr;
    QComboBox *m_filter = nullptr;
    QLocale m_locale;
};

// The page's connection, fetched again by name.
QSqlDatabase offerDatabase(OfferManagerWidget *page);
// Creates and migrates the offer tables; a failure is shown in a critical box where it has a title.
bool ensureOfferSchema(OfferManagerWidget *page);
// Refills the table from the search text and the filter (at most 1000 offers, newest first).
void reloadOfferList(OfferManagerWidget *page);
// Id of the marked offer; 0 when nothing is marked.
qint64 selectedOfferId(OfferManagerWidget *page);
// Archives the marked offer or brings it back, and switches the filter so that it stays in view.
void toggleOfferArchived(OfferManagerWidget *page, bool archive);
// Deletes the marked offer and its lines after asking, unless an invoice row was made from it.
void deleteOffer(OfferManagerWidget *page);
