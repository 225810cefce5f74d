#pragma once

#include "einvoice/export_data.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What the buyer dialog of the export asks when no buyer data were stored at issue.
struct EInvoiceBuyerAnswers
{
    QString seller_email;
    QString buyer_email;
    QString buyer_reference;
};

// The answers the export dialog has collected so far; an empty optional means "not asked yet".
struct EInvoiceExportAnswers
{
    std::optional<bool> prepayment;            // "XML-Vorauszahlung": Yes = true
    std::optional<bool> export_cancelled;      // a cancelled invoice all the same: Yes = true
    std::optional<EInvoiceBuyerAnswers> buyer; // the buyer dialog after OK
    std::optional<QString> seller_identifier;  // the BT-29 input; cancelled = empty text
};

enum class EInvoiceAssemblyStep {
    Ready,               // data complete; the rule check comes next
    Refused,             // show the message box and end
    Stopped,             // end without a message (a question answered No)
    AskCancelledExport,  // the invoice has been cancelled: ask title/text (Yes, No), then again
    AskPrepayment,       // ask, then assemble again with the answer
    AskBuyerData,        // show the buyer dialog with the prefills, then assemble again
    AskSellerIdentifier, // ask for BT-29, then assemble again
};

struct EInvoiceAssembly
{
    EInvoiceAssemblyStep step = EInvoiceAssemblyStep::Refused;
    bool warning = false; // refusal box: warning, otherwise information
    QString title;        // of the refusal box or of the question for a cancelled invoice
    QString text;
    EInvoiceExportData data;
    QString document_kind;
    QString file_base_name;   // invoice number with "/" and "\" as "-"
    QString cancelled_number; // a cancellation's original invoice
    QString cancelled_by;     // the cancellation invoice of a cancelled invoice
    QString prefill_seller_email;
    QString prefill_buyer_email;
};

// The road from an issued invoice to complete export data, without any box: load, refusals by
// status and kind, the question for a cancelled invoice, the cancellation's original (lines turned positive),
// the tax snapshot, the seller's ids, a final invoice's advances, the buyer data stored at issue or answered,
// the seller identifier. The dialog shows what the result asks for and calls again with the answer.
EInvoiceAssembly assembleEInvoiceExport(const QString &connectionName, qint64 invoiceId, bool zugferd,
                                        const EInvoiceExportAnswers &answers);

// Keys the letterheads read the company's telephone number from, in this order.
QStringList companyPhoneKeys();
