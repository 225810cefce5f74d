#pragma once

// Turning an accepted offer into an invoice draft, from the invoice page.

class InvoiceManagerWidget;

namespace OfferTakeoverNames {
inline constexpr const char *Dialog = "tl_offer_takeover";
inline constexpr const char *Offer = "takeoverOffer";
inline constexpr const char *InvoiceDate = "takeoverInvoiceDate";
inline constexpr const char *DueDate = "takeoverDueDate";
inline constexpr const char *PaymentTerms = "takeoverPaymentTerms";
} // namespace OfferTakeoverNames

// Asks for the offer, the document date, the due date and the payment terms, creates the draft
// and reloads the page's list.
void createDraftFromOffer(InvoiceManagerWidget *page);
