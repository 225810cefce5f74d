#pragma once

// Placeholders for payment functions of a later version; each is replaced where it is built.

class QString;
class TlTaxOverviewWidget;

// Placeholder: the CSV and PDF exports of the tax evaluation, the stored exports and their folder,
// reached from the entries of the page's "Export" menu (entry text given).
void runTaxExportEntry(TlTaxOverviewWidget *page, const QString &entry);
