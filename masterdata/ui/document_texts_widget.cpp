/*
 * Shows editors for the document texts in tabs and writes them back through the document text
 * functions. The constructor lists the text keys; for each key one editor is created, filled from
 * the stored text and recorded in edits. Saving walks that same list, so a text added in the
 * constructor is loaded and saved without further code. A separate function shows the widget in a
 * modal window.
 */
#include "masterdata/ui/document_texts_widget.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "masterdata/document_texts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TlDocumentTextsWidget::TlDocumentTextsWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tl_document_texts"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral(
        "Eigene Texte fuer neue Dokumente. Platzhalter: {Kundenname}, {Belegnummer}, {Rechnungsnummer}, "
        "{Rechnungsdatum}, {Faelligkeitsdatum}, {OffenerBetrag}."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    tabs = new QTabWidget;
    layout->addWidget(tabs, 1);
    // Each pair holds the storage key and the label shown above its editor. Changing a key would
    // make the widget read and write a different entry.
    addDocumentTextBlock(
        QStringLiteral("Angebote"),
        {{QStringLiteral("Offer/intro"), QStringLiteral("Vortext vor den Angebotspositionen")},
         {QStringLiteral("Offer/outro"), QStringLiteral("Nachtext nach der Angebotssumme")}});
    addDocumentTextBlock(
        QStringLiteral("Rechnungen"),
        {{QStringLiteral("Invoice/intro"), QStringLiteral("Vortext vor den Rechnungspositionen")}});
    addDocumentTextBlock(
        QStringLiteral("Mahnungen"),
        {{QStringLiteral("Reminder/intro"), QStringLiteral("Erinnerungstext vor der Betragsuebersicht")},
         {QStringLiteral("Reminder/outro"), QStringLiteral("Hinweis nach der Betragsuebersicht")}});

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *save = new QPushButton(QStringLiteral("Dokumenttexte speichern"));
    save->setObjectName(QStringLiteral("primaryButton"));
    connect(save, &QPushButton::clicked, this, [this] { saveAll(); });
    bottom->addWidget(save);
    layout->addLayout(bottom);
}

TlDocumentTextsWidget::~TlDocumentTextsWidget() = default;

// Adds one tab with an editor per pair. The text is read once, here, so later changes in the store
// do not reach an open widget.
void TlDocumentTextsWidget::addDocumentTextBlock(const QString &title,
                                                 const QList<std::pair<QString, QString>> &keysAndLabels)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    for (const auto &[key, label] : keysAndLabels) {
        layout->addWidget(new QLabel(label));
        auto *edit = new QPlainTextEdit;
        // Offer/intro becomes tl_text_Offer_intro; the key itself keeps its slash for reading and
        // saving.
        edit->setObjectName(QStringLiteral("tl_text_") +
                            QString(key).replace(QLatin1Char('/'), QLatin1Char('_')));
        edit->setMinimumHeight(95);
        edit->setFont(QFont(QStringLiteral("Calibri"), 11));
        edit->setPlainText(readDocumentText(key));
        layout->addWidget(edit, 1);
        edits.append({key, edit});
    }
    tabs->addTab(page, title);
}

bool TlDocumentTextsWidget::saveAll()
{
    bool allSaved = true;
    // The save call has to stand first: with allSaved in front, && would skip the remaining texts
    // after the first failure.
    for (const auto &[key, edit] : edits)
        allSaved = saveDocumentTexts(key, edit->toPlainText()) && allSaved;
    if (!allSaved) {
        TlPrompt::warning(this, QStringLiteral("Dokumenttexte"),
                          QStringLiteral("Die Texte konnten nicht gespeichert werden."));
        return false;
    }
    TlPrompt::information(this, QStringLiteral("Dokumenttexte"),
                          QStringLiteral("Die Texte wurden gespeichert und werden fuer neu erstellte "
                                         "PDF-Dokumente verwendet."));
    return true;
}

// Runs the editors in a modal dialog that lives on the stack and takes its child widgets with it
// when it ends. The close button merely rejects the dialog; texts are written by the widget's own
// save button.
void openDocumentTextsWindow(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_document_texts_dialog"));
    dialog.setWindowTitle(QStringLiteral("Einstellungen – Dokumenttexte"));
    dialog.setModal(true);
    TlWindowSize::resizeWithin(&dialog, 850, 720);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new TlDocumentTextsWidget(&dialog));
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(close);
    TlPrompt::execDialog(&dialog);
}
