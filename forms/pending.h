#pragma once

// Placeholders for form designer functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>

class QWidget;

// Placeholder: runs the DIN-A4 form designer (FormDesignerDialog) modally with the parent and
// destroys it afterwards.
void runFormDesigner(QWidget *parent);
// Placeholder: writes a separate standard invoice template without overwriting existing ones.
void writeStandardInvoiceTemplate(QWidget *parent);
