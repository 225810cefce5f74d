/*
 * Stores a sample PDF of an invoice together with a text report that carries the SHA-256 sums of
 * the PDF and of the template. writeCheckedSample leads the work: it derives both target paths
 * from the chosen name, has the PDF drawn into a temporary folder, hashes the bytes read back from
 * there and then writes first the PDF and after it the report. If the report cannot be stored, the
 * new PDF is removed again, so the order of the two writes matters. The report text is built from
 * its arguments alone, with the time passed in by the caller.
 */
#include "forms/checked_sample.h"

#include "core/file_write.h"
#include "forms/control_pdf.h"
#include "forms/form_check_inputs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// Replaces every UTF-16 unit outside ASCII letters, digits, '_' and '-' by one underscore, so the
// name keeps its length: "RE 24/7" becomes "MUSTER_RE_24_7.pdf". Different numbers can therefore
// give the same file name.
QString checkedSampleFileName(const QString &number)
{
    QString name = number;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    // An empty number would leave only the prefix; a number made of unsuitable characters is not
    // empty here, since they have become underscores.
    if (name.isEmpty())
        name = QStringLiteral("Beleg");
    return QStringLiteral("MUSTER_") + name.left(70) + QStringLiteral(".pdf");
}

CheckedSamplePaths checkedSamplePaths(const QString &chosen)
{
    CheckedSamplePaths paths;
    paths.pdf = chosen;
    if (!paths.pdf.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        paths.pdf += QStringLiteral(".pdf");
    // The name is known to end with four characters of ".pdf" in some case, so cutting four is
    // right for "a.PDF" too and gives "a_Pruefbericht.txt".
    paths.report = paths.pdf.chopped(4) + QStringLiteral("_Pruefbericht.txt");
    return paths;
}

QString checkedSampleReport(const TemplateCheckRun &run, const QString &pdfFileName,
                            const QByteArray &pdfSha256, const QByteArray &templateSha256,
                            const QDateTime &createdAt)
{
    QString text =
        QStringLiteral("LUMETTA – NACHVOLLZIEHBARER MUSTEREXPORT V47\nKEINE GÜLTIGE RECHNUNG. Keine "
                       "steuerrechtliche oder technische Freigabe des endgültigen Rechnungsdrucks.\n\n");
    text += QStringLiteral("Erstellt am: ") + createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
            QLatin1Char('\n');
    text += QStringLiteral("Beleg: ") + reportLineSafe(run.invoice.number) + QLatin1Char('\n');
    text += QStringLiteral("Belegstatus: ") + reportLineSafe(run.invoice.status) + QLatin1Char('\n');
    text += QStringLiteral("Vorlage: ") + reportLineSafe(run.templateName) + QLatin1Char('\n');
    text += QStringLiteral("PDF-Datei: ") + reportLineSafe(pdfFileName) + QLatin1Char('\n');
    text += QStringLiteral("PDF SHA256: ") + QString::fromLatin1(pdfSha256.toHex()) + QLatin1Char('\n');
    text += QStringLiteral("Vorlage SHA256: ") + QString::fromLatin1(templateSha256.toHex()) +
            QStringLiteral("\n\n");
    text += run.report.text;
    text += QStringLiteral(
        "\nHINWEIS: PDF-Layout, Seitenüberläufe, rechtsverbindlicher Druck sowie XRechnung/ZUGFeRD "
        "wurden durch diesen Export nicht abschließend geprüft.\n");
    return text;
}

bool writeCheckedSample(QSqlDatabase db, const TemplateCheckRun &run, const QString &chosen,
                        CheckedSamplePaths *paths, QString *error, const ControlPdfRenderer &render)
{
    if (run.report.errors != 0)
        return fail(error, QStringLiteral("Die Formularprüfung meldet Fehler. Bitte zuerst die Vorlage oder "
                                          "Rechnungsdaten prüfen."));
    const CheckedSamplePaths target = checkedSamplePaths(chosen);
    // Either file alone is enough to refuse, because a PDF beside the report of another export
    // would not match its checksum. Testing before the drawing also spares the work.
    if (QFileInfo::exists(target.pdf) || QFileInfo::exists(target.report))
        return fail(
            error, QStringLiteral("PDF oder Prüfbericht existiert bereits. Bitte einen anderen Namen wählen. "
                                  "Bestehende Dokumente werden nicht überschrieben."));
    QTemporaryDir scratchFolder;
    if (!scratchFolder.isValid())
        return fail(error, QStringLiteral("Temporärer Speicherplatz konnte nicht erstellt werden."));
    // Drawing to a scratch path keeps the chosen folder untouched when the renderer fails. The
    // folder is deleted with scratchFolder on every way out.
    const QString scratch = scratchFolder.filePath(QStringLiteral("V47_Muster.pdf"));
    QString message;
    // An empty std::function tests false, which selects the combined control PDF.
    const bool drawn = render ? render(db, run.invoice, run.form, scratch, &message)
                              : renderFormControlPdf(db, run.invoice, run.form, scratch, &message);
    if (!drawn)
        return fail(error, message);

    // The bytes hashed are the bytes written, so the report certifies exactly the stored PDF.
    QByteArray pdfBytes;
    {
        QFile pdf(scratch);
        if (!pdf.open(QIODevice::ReadOnly))
            return fail(error, pdf.errorString());
        // The size is taken before reading, so that a short read is noticed even if the file
        // reports no error.
        const qint64 size = pdf.size();
        pdfBytes = pdf.readAll();
        if (pdf.error() != QFileDevice::NoError || pdfBytes.size() != size)
            return fail(error, QStringLiteral("PDF-Prüfsumme konnte nicht berechnet werden."));
    }
    const QByteArray pdfSha = QCryptographicHash::hash(pdfBytes, QCryptographicHash::Sha256);
    // The bytes the check and the PDF were made from, not the file as it is now: a file replaced
    // in between must not be certified.
    const QByteArray templateSha = QCryptographicHash::hash(run.templateBytes, QCryptographicHash::Sha256);

    // CreateNew is asked for although existence was tested above: a file may have appeared at the
    // target while the PDF was being drawn.
    if (!writePdfFile(target.pdf, pdfBytes, nullptr, FileWriteMode::CreateNew))
        return fail(error,
                    QStringLiteral("Die Muster-PDF konnte nicht am gewählten Ort gespeichert werden."));

    const QByteArray report = checkedSampleReport(run, QFileInfo(target.pdf).fileName(), pdfSha, templateSha,
                                                  QDateTime::currentDateTime())
                                  .toUtf8();
    TlStreamedFile file(target.report, FileWriteMode::CreateNew);
    QString reason;
    if (!file.open(&reason)) {
        // Without its report the PDF must not stay, and a PDF left behind would also block the
        // next attempt under the same name.
        QFile::remove(target.pdf);
        return fail(error, QStringLiteral("Prüfbericht konnte nicht angelegt werden: ") + reason);
    }
    if (file.write(report) != report.size() || !file.commit()) {
        QFile::remove(target.pdf);
        return fail(
            error, QStringLiteral("Der Prüfbericht konnte nicht vollständig gespeichert werden. Die neue PDF "
                                  "wurde entfernt."));
    }
    // Set on success only; after a failure the caller's paths are unchanged.
    if (paths)
        *paths = target;
    return true;
}
