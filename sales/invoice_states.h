#pragma once

#include <QLatin1StringView>

// The texts of an invoice's state and kind as C++ compares and assigns them. They are stored in
// tl_invoices, checked by the schema, spelled out in SQL statements and in templates and exports,
// so they never change; SQL keeps its own literals.

// tl_invoices.status
namespace InvoiceState {
inline constexpr QLatin1StringView Draft{"Entwurf"};
inline constexpr QLatin1StringView Issued{"Ausgestellt"};
// Allowed by the schema; the invoice list also shows it for a cancelled original.
inline constexpr QLatin1StringView Cancelled{"Storniert"};
} // namespace InvoiceState

// tl_invoices.document_kind
namespace InvoiceKind {
inline constexpr QLatin1StringView Invoice{"Rechnung"};
inline constexpr QLatin1StringView Advance{"Abschlagsrechnung"};
inline constexpr QLatin1StringView Final{"Schlussrechnung"};
inline constexpr QLatin1StringView Cancellation{"Stornorechnung"};
} // namespace InvoiceKind

// What an issued invoice's payments make of it, as the invoice list and open items show it; never
// stored.
namespace PaymentState {
inline constexpr QLatin1StringView Open{"Offen"};
inline constexpr QLatin1StringView PartlyPaid{"Teilbezahlt"};
inline constexpr QLatin1StringView Paid{"Bezahlt"};
// "Überfällig": a Latin-1 view wants Ü and ä as Latin-1 bytes (octal), the source files are UTF-8.
inline constexpr QLatin1StringView Overdue{"\334berf\344llig"};
} // namespace PaymentState
