/*
 * Shows a modal viewer for the PDF and XML files of one chosen folder. The folder choice sets the
 * root of a file system model behind the tree, and a click in the tree goes to openBrowserFile,
 * which fills either the three XML views or the PDF view. The clicked path stays in selectedPath,
 * because the buttons act on it later, and reportPath belongs to that same file, so the two have
 * to change together. An XML file is read once and the same bytes feed the source text, the
 * readable invoice and the quick check.
 */
#include "output/ui/document_browser.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "einvoice/quick_check.h"
#include "einvoice/ui/kosit_check.h"
#include "einvoice/xml_input.h"
#include "einvoice/xml_preview.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

// Background and text colour are set as a pair, so a dark desktop palette cannot put light text on
// the white page.
const char *const kBrowserStyle =
    "QTextBrowser { background: white; color: #111111; font-size: 11pt; padding: 14px; }";

QTextBrowser *makeBrowser(QWidget *parent)
{
    auto *browser = new QTextBrowser(parent);
    // Shown HTML (a validator report) may link to local files: those open only through "Extern öffnen".
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setStyleSheet(QString::fromLatin1(kBrowserStyle));
    return browser;
}

// The syntax verdict above the source text. Stops at a DTD, so no entity is ever expanded.
QString syntaxHeader(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    // atEnd() also turns true after a parse error, so the loop ends on broken input as well, and
    // hasError() below then tells a complete pass from an aborted one.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD)
            return dtdNotEvaluatedMessage() + QStringLiteral("\n\n");
    }
    // The parser's own text is filled in last, so a "%1" inside it is not taken for a place marker
    // by a later arg().
    if (reader.hasError())
        return QStringLiteral("XML-Parserfehler in Zeile %1, Spalte %2: %3\n\n")
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(reader.errorString());
    return QStringLiteral("XML ist syntaktisch lesbar (keine XRechnung-Konformitätsprüfung).\n\n");
}

} // namespace

TlDocumentBrowserDialog::TlDocumentBrowserDialog(QWidget *parent, bool startInXRechnungTest) : QDialog(parent)
{
    setObjectName(QStringLiteral("tl_document_browser"));
    setWindowTitle(QStringLiteral("Tolvanis | PDF- und XML-Dateien"));
    TlWindowSize::resizeWithin(this, 1160, 740);

    folderCombo = new QComboBox(this);
    const QString root = dataRootFolder();
    // The path travels as item data, which showFolder and refresh read back. Positions count: the
    // end of the constructor selects entry 1 or 2 by number, so a new entry belongs after the
    // existing ones or those numbers must move too.
    folderCombo->addItem(QStringLiteral("Alle Dokumente"), root);
    folderCombo->addItem(QStringLiteral("Rechnungen (PDF)"),
                         QDir(root).filePath(QStringLiteral("Rechnungen")));
    folderCombo->addItem(QStringLiteral("XRechnung (Testdateien)"),
                         QDir(root).filePath(QStringLiteral("XRechnung_Test")));
    folderCombo->addItem(QStringLiteral("Angebote (PDF)"), QDir(root).filePath(QStringLiteral("Angebote")));
    auto *refreshButton = new QPushButton(QStringLiteral("Aktualisieren"), this);

    model = new QFileSystemModel(this);
    // AllDirs exempts folders from the name filters below, so subfolders stay reachable although
    // only "*.xml" and "*.pdf" files are listed.
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model->setNameFilters({QStringLiteral("*.xml"), QStringLiteral("*.pdf")});
    // False hides the files that do not match; the model's default would show them greyed out.
    model->setNameFilterDisables(false);

    tree = new QTreeView(this);
    tree->setModel(model);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->setAlternatingRowColors(true);
    // Columns 1 to 3 are size, type and date in QFileSystemModel; only the name stays visible.
    for (int column = 1; column < 4; ++column)
        tree->hideColumn(column);
    tree->setMinimumWidth(250);

    fileLabel = new QLabel(QStringLiteral("Eine PDF- oder XML-Datei links auswählen."), this);
    fileLabel->setWordWrap(true);

    tabs = new QTabWidget(this);
    readableView = makeBrowser(tabs);
    sourceView = new QPlainTextEdit(tabs);
    sourceView->setReadOnly(true);
    sourceView->setLineWrapMode(QPlainTextEdit::NoWrap);
    sourceView->setFont(QFont(QStringLiteral("Consolas"), 10));
    checkView = makeBrowser(tabs);
    pdfDocument = new QPdfDocument(this);
    pdfView = new QPdfView(tabs);
    pdfView->setDocument(pdfDocument);
    pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // openBrowserFile switches by position, 0 for the readable invoice and 3 for the PDF, so the
    // order of these four calls must match it.
    tabs->addTab(readableView, QStringLiteral("Rechnungsansicht"));
    tabs->addTab(sourceView, QStringLiteral("XML-Quelltext"));
    tabs->addTab(checkView, QStringLiteral("XRechnung prüfen"));
    tabs->addTab(pdfView, QStringLiteral("PDF-Vorschau"));

    openExternalButton = new QPushButton(QStringLiteral("Extern öffnen"), this);
    kositButton = new QPushButton(QStringLiteral("Mit KoSIT prüfen"), this);
    reportButton = new QPushButton(QStringLiteral("KoSIT-Bericht öffnen"), this);
    reportButton->setEnabled(false);
    kositButton->setMinimumHeight(36);
    reportButton->setMinimumHeight(36);
    closeButton = new QPushButton(QStringLiteral("Schließen"), this);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Ordner:"), this));
    folderRow->addWidget(folderCombo, 1);
    folderRow->addWidget(refreshButton);

    auto *viewColumn = new QWidget(this);
    auto *viewLayout = new QVBoxLayout(viewColumn);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addWidget(fileLabel);
    viewLayout->addWidget(tabs, 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(tree);
    splitter->addWidget(viewColumn);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(openExternalButton);
    buttonRow->addWidget(kositButton);
    buttonRow->addWidget(reportButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttonRow);

    // Connected only after the combo box is filled: the first addItem already makes entry 0
    // current, and showFolder would then run before the model and the tree exist.
    connect(folderCombo, &QComboBox::currentIndexChanged, this, [this](int index) { showFolder(index); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(tree, &QTreeView::clicked, this, [this](const QModelIndex &index) { openBrowserFile(index); });
    connect(openExternalButton, &QPushButton::clicked, this, [this] {
        if (!selectedPath.isEmpty())
            TlDesktop::openLocalPath(selectedPath);
    });
    connect(kositButton, &QPushButton::clicked, this,
            [this] { checkXmlFileWithKosit(selectedPath, this, reportPath, reportButton, checkView, tabs); });
    connect(reportButton, &QPushButton::clicked, this, [this] {
        if (!reportPath.isEmpty())
            TlDesktop::openLocalPath(reportPath);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // Entry 0 is current until here, so choosing 1 or 2 is a real change and emits the signal.
    // That runs showFolder, which creates the folder if it is missing before refresh looks at it.
    folderCombo->setCurrentIndex(startInXRechnungTest ? 2 : 1);
    refresh();
    clearDefaultButtons(this);
}

// Widgets, model and PDF document all have the dialog or one of its children as parent, so Qt
// deletes them and nothing is left to free here.
TlDocumentBrowserDialog::~TlDocumentBrowserDialog() = default;

void TlDocumentBrowserDialog::showFolder(int index)
{
    // An index of -1 (no entry) has no item data and gives an empty text, which ends the call.
    const QString folder = folderCombo->itemData(index).toString();
    if (folder.isEmpty())
        return;
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder); // a failure leaves the tree empty
    // The model returns the index of the new root, and the tree needs it as well: without
    // setRootIndex it would go on showing its former root.
    const QModelIndex rootIndex = model->setRootPath(folder);
    tree->setRootIndex(rootIndex);
    tree->expand(rootIndex);
}

void TlDocumentBrowserDialog::refresh()
{
    // Works on the current entry without creating its folder; only showFolder does that.
    const QString folder = folderCombo->currentData().toString();
    tree->setRootIndex(model->setRootPath(folder));
}

void TlDocumentBrowserDialog::openBrowserFile(const QModelIndex &index)
{
    // A click on a folder leaves the selection, the report and the views as they are.
    if (!index.isValid() || model->isDir(index))
        return;
    const QString path = model->filePath(index);
    const QFileInfo info(path);
    // Lower case lets "R1.XML" pass like "r1.xml".
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("xml") && suffix != QLatin1String("pdf"))
        return;

    // Set before the file is read, so "Extern öffnen" acts on the clicked file even when the views
    // can only show an error.
    selectedPath = path;
    // A report belongs to the file it was made for. Path and button are reset together, so the
    // button cannot open the previous file's report.
    reportPath.clear();
    reportButton->setEnabled(false);
    kositButton->setEnabled(suffix == QLatin1String("xml"));
    fileLabel->setText(info.fileName());

    if (suffix == QLatin1String("xml")) {
        showXmlFile(path);
        tabs->setCurrentIndex(0);
        return;
    }
    // Closing first drops the pages of the previous PDF, so none of them remain when the load
    // fails.
    pdfDocument->close();
    pdfDocument->load(path); // a broken file shows as an empty view
    tabs->setCurrentIndex(3);
}

void TlDocumentBrowserDialog::showXmlFile(const QString &path)
{
    QByteArray bytes;
    QString fileError;
    QString plainText;
    // plainText stays null only for Ok. Each failure puts a text into it, and that null state is
    // what decides below between the error text and the real views.
    switch (readXmlFileLimited(path, &bytes, &fileError, true)) {
    case XmlFileRead::Ok:
        break;
    case XmlFileRead::CannotOpen:
        plainText = QStringLiteral("Datei konnte nicht geöffnet werden: ") + fileError;
        break;
    // Both cases share a rule: an empty fileError selects the size message, while any text in it
    // is shown behind the "konnte nicht geöffnet werden" line.
    case XmlFileRead::TooLarge:
    case XmlFileRead::Incomplete:
        plainText = fileError.isEmpty() ? xmlTooLargeMessage()
                                        : QStringLiteral("Datei konnte nicht geöffnet werden: ") + fileError;
        break;
    }
    // All three views get the error, so none keeps the content of the file shown before.
    if (!plainText.isNull()) {
        readableView->setPlainText(plainText);
        sourceView->setPlainText(plainText);
        checkView->setPlainText(plainText);
        return;
    }
    // The syntax verdict works on the raw bytes, so the parser determines the encoding itself;
    // only the text below it is decoded as UTF-8.
    sourceView->setPlainText(syntaxHeader(bytes) + QString::fromUtf8(bytes));
    readableView->setHtml(renderXmlPreviewHtml(bytes));
    checkView->setHtml(renderQuickCheckHtml(bytes));
}

void showDocumentBrowser(QWidget *parent, bool startInXRechnungTest)
{
    // The dialog lives on the stack, so its views and the loaded PDF are gone once execDialog
    // returns.
    TlDocumentBrowserDialog dialog(parent, startInXRechnungTest);
    TlPrompt::execDialog(&dialog);
}
