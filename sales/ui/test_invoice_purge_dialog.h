#pragma once

// "Testrechnungen bereinigen" of the invoice page: the purge of sales/test_invoice_purge.h with its
// summary dialog, the typed confirmation and the verified safety copy of the backup folder.

#include "sales/test_invoice_purge.h"

#include <QSqlDatabase>

class QWidget;

// True when the invoices were removed or there were none (the caller then reloads its list); false on
// every refusal, cancellation and failure, each shown in its box on parent.
bool purgeTestInvoices(QWidget *parent, QSqlDatabase db);
