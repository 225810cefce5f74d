#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

// The page "Eingangsrechnungen": the recorded supplier invoices with their payment state, the
// receipt files and a one-line input-tax summary of a chosen period.
class TlIncomingInvoicesWidget : public QWidget
{
public:
    // fillNow false leaves the list empty until the page is first shown (the main window's start-up).
    TlIncomingInvoicesWidget(QSqlDatabase connection, QWidget *parent = nullptr, bool fillNow = true);
    ~TlIncomingInvoicesWidget() override;

    void reloadIncomingInvoices();
    void updateInputTaxSummary();
    void fitIncomingColumns();
    int selectedRowId() const;
    void openReceiptFile();

    QSqlDatabase connection;
    bool schemaReady = false;
    QTableWidget *table = nullptr;
    QComboBox *periodBox = nullptr;
    QDateEdit *periodDate = nullptr;
    QLabel *summaryLabel = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// "dd.MM.yyyy" of an ISO date, empty when the text is no valid ISO date.
QString isoToDisplayDate(const QString &isoDate);

// Whether a receipt may be handed to the desktop: only the suffixes a stored receipt can have, so a
// stored path never starts a program or a desktop entry.
bool isOpenableReceipt(const QString &path);
