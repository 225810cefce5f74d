#pragma once

// The issue dialog "Ausstellerangaben pruefen – Rechnung endgueltig ausstellen" and the issue action
// of the invoice page. The checks and the transaction themselves live in invoice_issue.h.

#include "einvoice/export_data.h"
#include "sales/invoice_issue.h"

#include <QDialog>
#include <QSqlDatabase>

class InvoiceManagerWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

// Object names of the dialog's fields, for tools and tests that fill it.
namespace IssueDialogNames {
inline constexpr const char *Dialog = "tl_issue_dialog";
inline constexpr const char *SellerName = "issueSellerName";
inline constexpr const char *SellerStreet = "issueSellerStreet";
inline constexpr const char *SellerZip = "issueSellerZip";
inline constexpr const char *SellerCity = "issueSellerCity";
inline constexpr const char *SellerTaxId = "issueSellerTaxId";
inline constexpr const char *SellerVatId = "issueSellerVatId";
inline constexpr const char *SellerIban = "issueSellerIban";
inline constexpr const char *ServiceDate = "issueServiceDate";
inline constexpr const char *DomesticBusiness = "issueDomesticBusiness";
inline constexpr const char *ObligationHint = "issueObligationHint";
inline constexpr const char *Kind = "issueKind";
inline constexpr const char *AdvanceGroup = "issueAdvanceGroup";
inline constexpr const char *AdvanceList = "issueAdvanceList";
inline constexpr const char *AdvanceEmpty = "issueAdvanceEmpty";
inline constexpr const char *AdvanceSelection = "issueAdvanceSelection";
inline constexpr const char *SkontoPercent = "issueSkontoPercent";
inline constexpr const char *SkontoDays = "issueSkontoDays";
inline constexpr const char *XRechnungGroup = "issueXRechnungGroup";
inline constexpr const char *SellerEmail = "issueSellerEmail";
inline constexpr const char *BuyerEmail = "issueBuyerEmail";
inline constexpr const char *BuyerReference = "issueBuyerReference";
} // namespace IssueDialogNames

class TlIssueDialog : public QDialog
{
public:
    TlIssueDialog(QSqlDatabase db, const IssueDraft &draft, QWidget *parent = nullptr);

    // The dialog's values as the user left them.
    IssueInput input() const;
    // Filled by an accepted OK.
    const IssueSelection &selection() const { return m_selection; }
    const EInvoiceExportData &exportData() const { return m_exportData; }

    // Rewrites the label under the advance list from the ticked rows.
    void showAdvanceSelection();
    // The OK button: accepts or shows one warning and stays open.
    void checkIssueInput();

private:
    void kindChanged(int index);
    void updateObligationHint();
    bool runPrecheck(bool reportSuccess);

    QSqlDatabase m_db;
    IssueDraft m_draft;
    IssueSelection m_selection;
    EInvoiceExportData m_exportData;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_street = nullptr;
    QLineEdit *m_zip = nullptr;
    QLineEdit *m_city = nullptr;
    QLineEdit *m_taxId = nullptr;
    QLineEdit *m_vatId = nullptr;
    QLineEdit *m_iban = nullptr;
    QDateEdit *m_serviceDate = nullptr;
    QCheckBox *m_domestic = nullptr;
    QLabel *m_hint = nullptr;
    QComboBox *m_kind = nullptr;
    QGroupBox *m_advanceGroup = nullptr;
    QListWidget *m_advances = nullptr;
    QLabel *m_selectionLabel = nullptr;
    QDoubleSpinBox *m_skonto = nullptr;
    QSpinBox *m_skontoDays = nullptr;
    QGroupBox *m_xrechnung = nullptr;
    QLineEdit *m_sellerEmail = nullptr;
    QLineEdit *m_buyerEmail = nullptr;
    QLineEdit *m_buyerReference = nullptr;
};

// The issue action of the invoice page: checks, dialog, last question, transaction.
void issueInvoice(InvoiceManagerWidget *page);

// The transaction with its boxes on request.page, then the settings, the reload of an invoice page,
// the confirmation and the PDF.
void commitInvoiceIssue(const IssueRequest &request);
