#pragma once

// Marking single articles of a DATANORM article file for a selective import. The file is read
// page by page on the GUI thread; the database is never touched.

#include <QDialog>
#include <QSet>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

struct DnPickerReading
{
    int codePage = 2;
    int articleField = 3;
    int descriptionField = 5;
    int unitField = 9;
    int priceField = 10;
    int priceFormat = 0;
};

class DnArticlePicker : public QDialog
{
public:
    static constexpr qint64 kPageSize = 120;

    DnArticlePicker(QWidget *parent, const QString &articleFile, const DnPickerReading &reading,
                    const QSet<QString> &selection);

    // Reads the file again from its start and fills the current page.
    void loadDnArticlePage();
    void searchFromStart();
    void previousPage();
    void nextPage();
    void markPage(bool marked);
    void clearSelection();

    QSet<QString> selection() const { return m_selection; }
    qint64 offset() const { return m_offset; }
    qint64 total() const { return m_total; }

    QLineEdit *searchEdit = nullptr;
    QTableWidget *table = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *acceptButton = nullptr;

private:
    void itemChanged(QTableWidgetItem *item);
    void updateStatus();

    QString m_file;
    DnPickerReading m_reading;
    QSet<QString> m_selection;
    qint64 m_offset = 0;
    qint64 m_total = 0;
};

// Runs the picker modally; true when the user accepted, and then selection holds the marked
// article numbers. false leaves selection as it was.
bool pickDnArticles(QWidget *parent, const QString &articleFile, int codePage, int articleField,
                    int descriptionField, int unitField, int priceField, int priceFormat,
                    QSet<QString> &selection);
