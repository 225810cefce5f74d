#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <utility>

class QPlainTextEdit;

// Intro and outro texts of offers, invoices and reminders, stored under "DocumentTexts/" in the
// profile store. Keys: "Offer/intro", "Offer/outro", "Invoice/intro", "Invoice/outro",
// "Reminder/intro", "Reminder/outro". An unset text is empty.
QString readDocumentText(const QString &key);

// Stores one text exactly as typed and writes the store at once; false when writing failed.
bool saveDocumentTexts(const QString &key, const QString &text);

// The stored text with its {Key} placeholders filled without regard to case; placeholders the
// document does not know stay as typed.
QString documentTextWithPlaceholders(const QString &key, const QMap<QString, QString> &values);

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
