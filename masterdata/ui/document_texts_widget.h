#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QPlainTextEdit;

// Editor of the texts, one tab per document kind.
class TlDocumentTextsWidget : public QWidget
{
public:
    explicit TlDocumentTextsWidget(QWidget *parent = nullptr);
    ~TlDocumentTextsWidget() override;

    void addDocumentTextBlock(const QString &title, const QList<std::pair<QString, QString>> &keysAndLabels);
    // Saves every text and reports the result in a box; false when the store could not be written.
    bool saveAll();

private:
    class QTabWidget *tabs = nullptr;
    QList<std::pair<QString, QPlainTextEdit *>> edits;
};

// Dialog for the intro and outro texts of offers, invoices and reminders.
void openDocumentTextsWindow(QWidget *parent);
