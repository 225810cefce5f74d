#pragma once

// "Offene Posten und Zahlungserinnerung (Vorschau)": the open invoices, a plain-text reminder draft
// of the marked one, and the reminder PDFs.

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QTableWidget;
class QTextEdit;

class OpenItemsDialog : public QDialog
{
public:
    OpenItemsDialog(const QString &connectionName, QWidget *parent = nullptr);

    // Refills the table from the database and empties the preview.
    void loadOpenItems();
    // The preview of the table's current row.
    void reminderPreviewText();
    // "PDF öffnen": a stored reminder of the marked invoice.
    void openStoredReminderPdf();
    // "Zahlungserinnerung als PDF ...": writes one for the marked invoice, with its boxes.
    void createReminderPdf();
    // "Erinnerungstext kopieren".
    void copyPreview();

    QTableWidget *table() const { return m_table; }
    QTextEdit *preview() const { return m_preview; }
    // Row id of the marked invoice, 0 when none.
    qint64 markedInvoiceId() const;

private:
    QString m_connectionName;
    QTableWidget *m_table = nullptr;
    QTextEdit *m_preview = nullptr;
};

// Opens the dialog modally on the connection; refuses when the connection is not open.
void showOpenItemsDialog(QWidget *page, const QString &connectionName);
