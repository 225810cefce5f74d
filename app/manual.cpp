/*
 * Opens the PDF manual by copying it from the program's resources to a real file, since an
 * external viewer cannot read a Qt resource path. The copy is written only when it differs from
 * the built-in bytes, then handed to a URL opener passed in by the caller. Each failing step shows
 * a warning and ends the attempt. The about box is separate and shares only the application
 * version.
 */
#include "app/manual.h"

#include "core/file_write.h"
#include "core/prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString manualTitle = QStringLiteral("PDF-Handbuch");

void manualWarning(QWidget *parent, const QString &text)
{
    TlPrompt::warning(parent, manualTitle, text, QMessageBox::Ok);
}

QString manualFolder()
{
    // An empty location means the platform offers no such folder. The empty result is passed on,
    // so that no relative path is built from it.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dataFolder.isEmpty())
        return QString();
    // One folder per program version: copies of older versions stay where they are.
    return QDir(dataFolder)
        .absoluteFilePath(QStringLiteral("Hilfe/") + QCoreApplication::applicationVersion());
}

} // namespace

// Only computes the path, empty without a data folder; it neither creates the folder nor checks
// that the copy exists.
QString manualCopyPath()
{
    const QString folder = manualFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Lumetta-Handbuch.pdf"));
}

void openManualFrom(QWidget *parent, const QString &manualPath,
                    const std::function<bool(const QUrl &)> &openUrl)
{
    QFile source(manualPath);
    if (!source.open(QIODevice::ReadOnly)) {
        manualWarning(parent, QStringLiteral("Das Handbuch fehlt in dieser Programmversion."));
        return;
    }
    const QByteArray bytes = source.readAll();
    // readAll can return partial data without reporting failure, so the error state is checked
    // too, and taken before close so that it reflects the read.
    const bool readFailed = source.error() != QFileDevice::NoError;
    source.close();

    const QString folder = manualFolder();
    // The order matters: mkpath runs only for a readable PDF and a non-empty folder. It also
    // succeeds if the folder already exists.
    if (readFailed || !bytes.startsWith("%PDF-") || folder.isEmpty() || !QDir().mkpath(folder)) {
        manualWarning(parent, QStringLiteral("Das Handbuch konnte nicht bereitgestellt werden."));
        return;
    }

    const QString target = QDir(folder).filePath(QStringLiteral("Lumetta-Handbuch.pdf"));
    // Stays false when the copy is missing, unreadable or different, and each case leads to a
    // fresh write.
    bool upToDate = false;
    {
        // The inner block closes this handle before the write below, as an open file can block its
        // replacement on Windows.
        QFile existing(target);
        if (existing.open(QIODevice::ReadOnly))
            upToDate = existing.readAll() == bytes && existing.error() == QFileDevice::NoError;
    }
    if (!upToDate) {
        if (!writeFileWhole(target, bytes)) {
            manualWarning(parent, QStringLiteral("Das Handbuch konnte nicht gespeichert werden: %1")
                                      .arg(QDir::toNativeSeparators(target)));
            return;
        }
    }

    if (!openUrl(QUrl::fromLocalFile(target)))
        manualWarning(
            parent, QStringLiteral("Kein PDF-Programm konnte das Handbuch öffnen. Die Datei liegt hier:\n%1")
                        .arg(QDir::toNativeSeparators(target)));
}

void openManual(QWidget *parent)
{
    openManualFrom(parent, QStringLiteral(":/help/Lumetta-Handbuch.pdf"),
                   [](const QUrl &url) { return TlDesktop::openUrl(url); });
}

void showAboutBox(QWidget *parent)
{
    // The text is shown as rich text, so the version is escaped: a "<" in it becomes "&lt;"
    // instead of starting a tag.
    const QString text =
        QStringLiteral(
            "<h3>Lumetta</h3><p>Version %1<br>Ersteller: Tolvanis-Team<br>Entwicklungsjahr: 2026</p>"
            "<p>Das Benutzerhandbuch findest du im Menü Hilfe oder über F1.</p>")
            .arg(QCoreApplication::applicationVersion().toHtmlEscaped());
    // Built like QMessageBox::about, but run through the prompt seam.
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("tl_about_box"));
    box.setWindowTitle(QStringLiteral("Über Lumetta"));
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    // Without a parent, or with one that has no icon, the box simply appears without a picture.
    const QIcon icon = parent ? parent->windowIcon() : QIcon();
    if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(64, 64));
    TlPrompt::execDialog(&box);
}
