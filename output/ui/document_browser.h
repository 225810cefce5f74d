#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QModelIndex;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeView;

// The PDF and XML files under the data root: a folder choice, a file tree and four views of the
// clicked file (readable invoice, source, quick check, PDF).
class TlDocumentBrowserDialog : public QDialog
{
public:
    TlDocumentBrowserDialog(QWidget *parent, bool startInXRechnungTest);
    ~TlDocumentBrowserDialog() override;

    // The tree's click handler.
    void openBrowserFile(const QModelIndex &index);

    QComboBox *folderCombo = nullptr;
    QFileSystemModel *model = nullptr;
    QTreeView *tree = nullptr;
    QLabel *fileLabel = nullptr;
    QTabWidget *tabs = nullptr;
    QTextBrowser *readableView = nullptr;
    QPlainTextEdit *sourceView = nullptr;
    QTextBrowser *checkView = nullptr;
    QPdfDocument *pdfDocument = nullptr;
    QPdfView *pdfView = nullptr;
    QPushButton *openExternalButton = nullptr;
    QPushButton *kositButton = nullptr;
    QPushButton *reportButton = nullptr;
    QPushButton *closeButton = nullptr;

    QString selectedPath;
    QString reportPath;

private:
    void showFolder(int index);
    void refresh();
    void showXmlFile(const QString &path);
};

// Runs the viewer modally, on "Rechnungen (PDF)" or, with the flag, on "XRechnung (Testdateien)".
void showDocumentBrowser(QWidget *parent, bool startInXRechnungTest);
