/*
 * Finds, checks and opens PDFs that were stored earlier, and reports problems in message boxes.
 * invoicePdfName derives the name of an invoice's file from the database, storedPdfCandidates
 * turns names into existing paths, and openStoredPdf hands one path to the desktop after its
 * checks. No state is kept between calls, so the file system is asked again each time.
 */
#include "output/stored_pdf.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "output/invoice_pdf.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QSqlQuery>

QStringList storedPdfCandidates(QWidget *parent, const QString &folder, const QStringList &candidates,
                                const QString &context)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir()) {
        TlPrompt::information(parent, QStringLiteral("Gespeichertes PDF"),
                              QStringLiteral("Der Dokumentenordner ist nicht vorhanden:\n") + folder);
        return {};
    }
    // Paths are kept in the order of the candidates, so the preferred file stays first; a name
    // listed twice gives one path.
    QStringList found;
    for (const QString &name : candidates) {
        const QString path = dir.filePath(name);
        // A folder carrying a candidate's name is no document.
        if (QFileInfo(path).isFile() && !found.contains(path))
            found << path;
    }
    if (found.isEmpty()) {
        TlPrompt::information(
            parent, QStringLiteral("PDF nicht gefunden"),
            context +
                QStringLiteral("\n\nEine bereits gespeicherte PDF wurde nicht gefunden.\nEs wird "
                               "bewusst keine neue Datei erzeugt.\nOrdner: ") +
                folder);
    }
    return found;
}

bool storedPdfLoads(const QString &path)
{
    QPdfDocument document;
    // Loading without an error is not enough: a document with no pages counts as damaged too. A
    // password error passes, because the program that opens the file can ask for the password.
    const QPdfDocument::Error error = document.load(path);
    // A password stands for a file someone protected, not for a damaged one.
    return error == QPdfDocument::Error::IncorrectPassword ||
           (error == QPdfDocument::Error::None && document.pageCount() > 0);
}

QString damagedStoredPdfText(const QString &path)
{
    return QStringLiteral(
               "Die gespeicherte PDF %1 ist beschädigt und lässt sich nicht laden. Bitte die Datei "
               "aus einer Sicherung wiederherstellen.")
        .arg(QDir::toNativeSeparators(path));
}

void openStoredPdf(QWidget *parent, const QString &path)
{
    if (path.isEmpty())
        return;
    // Existence is tested before loading, so that a missing file is reported as missing and not as
    // damaged.
    if (!QFileInfo(path).isFile()) {
        TlPrompt::warning(parent, QStringLiteral("PDF fehlt"),
                          QStringLiteral("Die Datei wurde nicht gefunden:\n") + path);
        return;
    }
    if (!storedPdfLoads(path)) {
        TlPrompt::warning(parent, QStringLiteral("PDF beschädigt"), damagedStoredPdfText(path));
        return;
    }
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::warning(parent, QStringLiteral("PDF öffnen"),
                          QStringLiteral("Die gespeicherte PDF konnte nicht geöffnet werden:\n") + path);
}

void openFolder(QWidget *parent, const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        TlPrompt::information(parent, QStringLiteral("PDF-Ordner"),
                              QStringLiteral("Der Ordner ist noch nicht vorhanden:\n") + folder);
        return;
    }
    if (!TlDesktop::openLocalPath(folder))
        TlPrompt::warning(parent, QStringLiteral("PDF-Ordner"),
                          QStringLiteral("Der Ordner konnte nicht geöffnet werden:\n") + folder);
}

QString invoicePdfName(QWidget *parent, const QString &connectionName, qint64 id)
{
    // The false keeps Qt from opening a closed connection here; the query then fails and ends in
    // the warning below.
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    bool read =
        prepareQuery(query, QStringLiteral("SELECT draft_code,invoice_number FROM tl_invoices WHERE id=?"));
    if (read) {
        query.addBindValue(id);
        // A failed query and an id without a row both leave read false and share one message.
        read = query.exec() && query.next();
    }
    if (!read) {
        TlPrompt::warning(parent, QStringLiteral("PDF öffnen"), QStringLiteral("Rechnung nicht gefunden."));
        return QString();
    }
    // An invoice without a number, NULL or empty, takes its draft code instead, which is column 0
    // of the query.
    QString number = query.value(1).toString();
    if (number.isEmpty())
        number = query.value(0).toString();
    return invoicePdfBaseName(number);
}
