// Runs the real turnover entry and the real document-text store in a process of its own, so the
// settings tests can check where the second edition (a flag file beside a copy of this program)
// writes them.
#include "core/edition.h"
#include "core/prompt.h"
#include "masterdata/document_texts.h"
#include "masterdata/ui/turnover_dialog.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationNames();
    TlPrompt::setTestMode(true);
    TlPrompt::queueAnswer(2026);
    TlPrompt::queueAnswer(1234.5);
    editTurnoverByYear(nullptr);
    const bool saved = saveDocumentTexts(QStringLiteral("Invoice/intro"), QStringLiteral("Guten Tag {Name}"));
    QTextStream out(stdout);
    out << "edition " << (isProfileEdition() ? "zweite" : "arbeit") << '\n';
    out << "texte " << (saved ? "gespeichert " : "fehler ")
        << readDocumentText(QStringLiteral("Invoice/intro")) << '\n';
    out << "boxen " << TlPrompt::shown().size() - 2 << '\n';
    return 0;
}
