#pragma once

// The page "Zahlungen": every payment and counter-booking of all invoices, newest first, with
// search, payment-method filter and a count and sum line. The journal arrives in blocks as the
// table is scrolled down.

#include "core/db_util.h"
#include "payments/payment_journal.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QShowEvent;
class QTableWidget;

class TlPaymentOverviewWidget : public QWidget
{
public:
    // fillNow false leaves the journal empty until the page is first shown (the main window's start-up).
    TlPaymentOverviewWidget(const QString &connectionName, QWidget *parent = nullptr, bool fillNow = true);
    ~TlPaymentOverviewWidget() override;

    // Refills the journal's first block and the footer; the only writes are the schema statements.
    void reloadPaymentJournal();
    // Reloads when the database changed since the last reload, or when there was none or it failed.
    void reloadIfChanged();
    // What a visit of the page does: the method filter back to "Alle Zahlungen" and the journal
    // read again where either changed. A second call in the same visit reads nothing.
    void visit();
    // Appends the next block; false when there is none (or it cannot be read).
    bool loadNextBlock();
    // The payments dialog of the marked row's invoice, then the journal reloaded.
    void openJournalPaymentInvoice();
    // A stored reminder PDF of the marked row's invoice; never draws a new one.
    void openReminderOfPayment();

    QTableWidget *journalTable() const { return m_table; }
    QLineEdit *searchBox() const { return m_search; }
    QComboBox *methodFilter() const { return m_method; }
    QLabel *footerLabel() const { return m_footer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void appendRows(const QList<PaymentJournalRow> &rows);
    void showFooter();
    void loadBlocksToFill();

    QString m_connectionName;
    PaymentJournalFilter m_filter; // of the rows shown
    PaymentJournalKey m_last;      // the last row shown
    bool m_more = false;
    bool m_loaded = false;
    int m_reloads = 0;
    DatabaseStamp m_stamp; // the database as of the last reload
    QTableWidget *m_table = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_method = nullptr;
    QLabel *m_footer = nullptr;
};
