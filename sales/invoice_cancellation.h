#pragma once

// Correcting an issued invoice: a full cancellation invoice with its own number, and an editable
// draft made from a cancelled original. Both work on the invoice marked on the page and show their
// outcome in boxes.

class InvoiceManagerWidget;

// "Stornorechnung ausstellen …": asks for the reason and a confirmation, then issues the cancellation
// in one transaction and draws its PDF.
void issueCancellationInvoice(InvoiceManagerWidget *page);

// "Korrekturentwurf aus Original erstellen …": a new draft with the original's customer and lines,
// marked on the page afterwards.
void createCorrectionDraft(InvoiceManagerWidget *page);
