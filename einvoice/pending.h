#pragma once

// Placeholders for e-invoice functions of a later version; each is replaced where it is built.

#include <QString>

class InvoiceManagerWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QWidget;

// Placeholder: XRechnung XML (or, with zugferd, ZUGFeRD PDF) test export of the marked invoice.
void exportXRechnungTest(InvoiceManagerWidget *page, bool zugferd);
// Placeholder: the document viewer's KoSIT run on the selected XML file; a report found goes into
// reportPath, enables reportButton and, when HTML, shows in browser on its tab.
void checkXmlFileWithKosit(const QString &selectedPath, QWidget *parent, QString &reportPath,
                           QPushButton *reportButton, QTextBrowser *browser, QTabWidget *tabs);
