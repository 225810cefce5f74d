#pragma once

#include <QLocale>
#include <QPoint>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class QComboBox;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class QVBoxLayout;
class QAction;

// Roles on the column-0 item of each invoice row.
namespace InvoiceListRole {
constexpr int Id = Qt::UserRole;            // qint64 row id
constexpr int Issued = Qt::UserRole + 1;    // bool
constexpr int OpenCents = Qt::UserRole + 2; // qint64
constexpr int DueDate = Qt::UserRole + 3;   // QDate
} // namespace InvoiceListRole

// The invoice list page; keeps only the connection's name.
class InvoiceManagerWidget : public QWidget
{
public:
    InvoiceManagerWidget(QSqlDatabase db, QWidget *parent = nullptr);
    ~InvoiceManagerWidget() override;

    QString connectionName() const { return m_connectionName; }
    QTableWidget *invoiceTable() const { return m_table; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *filterCombo() const { return m_filter; }
    QLabel *footerLabel() const { return m_footer; }
    const QLocale &moneyLocale() const { return m_locale; }

private:
    friend void reloadInvoiceList(InvoiceManagerWidget *page);
    friend void showInvoiceDetails(InvoiceManagerWidget *page);
    friend void showInvoiceActionsMenu(InvoiceManagerWidget *page, const QPoint &point);

    // The hidden buttons that menus and panels click by text or object name.
    struct Carriers
    {
        QPushButton *fromOffer, *issue, *payments, *editDraft, *openPdf, *document, *xrechnung, *zugferd,
            *deleteDraft, *savePdf, *browse, *reprint, *folder, *kosit, *purge;
    };
    struct TopButtons
    {
        QToolButton *fromOffer;
        QPushButton *newInvoice;
    };

    // The construction's steps, in their order.
    TopButtons buildSearchRows(QVBoxLayout *mainLayout);
    Carriers createCarriers();
    void buildTable();
    QWidget *buildDetailsPanel(const Carriers &carriers);
    void placeTableAndPanel(QVBoxLayout *mainLayout, QWidget *details);
    void connectListSignals();
    void connectActions(const TopButtons &top, const Carriers &carriers);

    QPushButton *addCarrier(const QString &text);
    QToolButton *addPanelButton(const QString &text, QPushButton *carrier);

    QString m_connectionName;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_footer = nullptr;
    QLocale m_locale;
    QComboBox *m_filter = nullptr;

    // Details panel.
    QLabel *m_numberLabel = nullptr;
    QLabel *m_customerLabel = nullptr;
    QLabel *m_stateLabel = nullptr;
    QLabel *m_amountLabel = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QToolButton *m_issueButton = nullptr;
    QToolButton *m_payButton = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_pdfButton = nullptr;
    QToolButton *m_documentButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_moreButton = nullptr;
    QAction *m_deleteDraftEntry = nullptr;
    QAction *m_paymentsEntry = nullptr;
};

// Refills the table from loadInvoiceList: states, open amounts and colours; keeps the marked row.
void reloadInvoiceList(InvoiceManagerWidget *page);
// Id of the marked invoice; 0 when nothing is marked.
qint64 selectedInvoiceId(InvoiceManagerWidget *page);
// A table item showing text that carries the row id in Qt::UserRole (only when id > 0).
QTableWidgetItem *makeIdItem(const QString &text, qint64 id);
// The page's connection, fetched again by name.
QSqlDatabase widgetDatabase(InvoiceManagerWidget *page);
// Fills the details panel from the current row.
void showInvoiceDetails(InvoiceManagerWidget *page);
// The table's context menu at a point in viewport coordinates.
void showInvoiceActionsMenu(InvoiceManagerWidget *page, const QPoint &point);
// State text for a cell `room` pixels wide: "Abschlagsrechnung · Teilbezahlt" does not fit the
// state column, so the document kind is shortened and the payment state after the separator stays
// whole. Texts that fit, have no kind or leave no room for the kind come back unchanged.
QString fittedStateText(const QString &text, const QFontMetrics &metrics, int room);
// Adds the context menu's entries, each wired to its action.
void fillInvoiceActionsMenu(InvoiceManagerWidget *page, QMenu *menu);
