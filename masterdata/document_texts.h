#pragma once

class QWidget;

// Dialog for the intro and outro texts of offers, invoices and reminders.
void openDocumentTextsWindow(QWidget *parent);
