/*
 * Keeps the form templates as JSON files in one folder and works out which of them a document kind
 * uses. templatesFolder is the entry to that folder: it creates it and, once per program run,
 * takes over templates from an older place and adds the standard ones. Listing and path lookup go
 * through it, so they see the prepared folder. The settings name a template by its file, and
 * storedFilePath turns that name into a path inside the folder.
 */
#include "output/template_store.h"

#include "core/edition.h"
#include "core/file_checks.h"
#include "core/file_write.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// These words are also the beginnings of the standard file names, so changing one changes which
// file is looked for.
const QStringList &standardKinds()
{
    static const QStringList kinds = {QStringLiteral("Angebot"), QStringLiteral("Rechnung"),
                                      QStringLiteral("Mahnung")};
    return kinds;
}

// Regular files only: a link to a device or a pipe passes QDir::Files, and reading it would never end.
QStringList jsonFilesIn(const QString &folder)
{
    const QDir dir(folder);
    // Sorted without regard to case; offerTemplatePath relies on this order when it takes the
    // first name.
    QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    names.removeIf([&dir](const QString &name) { return !isRegularFile(dir.filePath(name)); });
    return names;
}

// Files that cannot be read count as different, so a migration copies under a new name rather than
// taking them for duplicates.
bool sameBytes(const QString &first, const QString &second)
{
    // A pipe of the same name would block the start on opening it.
    if (!isRegularFile(first) || !isRegularFile(second))
        return false;
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    // The sizes are compared first, so files of different length are not read.
    return a.size() == b.size() && a.readAll() == b.readAll();
}

QString settingText(const QString &key)
{
    return TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")).value(key).toString();
}

} // namespace

// Only builds the path; templatesFolder is the one that creates the folder.
QString templatesFolderPath()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Vorlagen"));
}

QString templatesFolder()
{
    static bool prepared = false;
    const QString folder = templatesFolderPath();
    // A failure here leaves prepared unset, so the next call tries again.
    if (!QDir().mkpath(folder))
        return QString();
    if (!prepared) {
        prepared = true;
        // Migration comes before seeding: a user's older "Angebot-Standard.json" then takes its
        // plain name and seeding leaves it alone. The other way round it would arrive as
        // "Angebot-Standard_importiert_1.json".
        migrateTemplateSettings(folder);
        seedStandardTemplates(folder);
    }
    return folder;
}

void migrateTemplateSettings(const QString &folder)
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (appData.isEmpty())
        return;
    const QString older = QDir(appData).filePath(QStringLiteral("Vorlagen"));
    if (!QFileInfo(older).isDir())
        return;
    const QDir target(folder);
    // Old and new place can be the same folder; there is nothing to move then.
    if (QDir(older).absolutePath() == target.absolutePath())
        return;

    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    const QStringList keys = {QStringLiteral("Templates/standardOffer"),
                              QStringLiteral("Templates/standardInvoice"),
                              QStringLiteral("Templates/standardReminder")};
    for (const QString &entry : jsonFilesIn(older)) {
        const QString source = QDir(older).filePath(entry);
        QString targetName = entry;
        if (QFileInfo::exists(target.filePath(targetName))) {
            if (sameBytes(source, target.filePath(targetName)))
                continue;
            // A file taken over by an earlier start is not copied again under the next number.
            const QString base = QFileInfo(entry).completeBaseName();
            bool alreadyThere = false;
            // If "Brief.json" exists with other contents, "Brief_importiert_1.json" is tried, then
            // 2 and so on, up to the first free name or a file with the same bytes.
            for (int n = 1; n <= 9999; ++n) {
                targetName =
                    base + QStringLiteral("_importiert_") + QString::number(n) + QStringLiteral(".json");
                if (!QFileInfo::exists(target.filePath(targetName)))
                    break;
                if (sameBytes(source, target.filePath(targetName))) {
                    alreadyThere = true;
                    break;
                }
            }
            if (alreadyThere)
                continue;
        }
        // A failed copy skips the settings below, so they are not pointed at a file that did not
        // arrive.
        if (!copyFileWhole(source, target.filePath(targetName), nullptr, FileWriteMode::CreateNew))
            continue;
        // A standard setting that named the old file follows it to its new name, stored without a
        // folder.
        for (const QString &key : keys)
            if (QFileInfo(settings.value(key).toString()).fileName() == entry)
                settings.setValue(key, targetName);
    }

    // Unlike the standard keys this one holds a full path. It is redirected only when the folder
    // has a file of that name, which may have been there before.
    const QString lastUsed = settings.value(QStringLiteral("Offers/lastFormTemplate")).toString();
    if (!lastUsed.isEmpty()) {
        const QString name = QFileInfo(lastUsed).fileName();
        if (!name.isEmpty() && QFileInfo::exists(target.filePath(name)))
            settings.setValue(QStringLiteral("Offers/lastFormTemplate"), target.filePath(name));
    }
}

void seedStandardTemplates(const QString &folder)
{
    if (!isProfileEdition())
        return;
    const QDir source(QCoreApplication::applicationDirPath() + QStringLiteral("/Standardformulare"));
    for (const QString &kind : standardKinds()) {
        const QString name = standardTemplateFileName(kind);
        const QString target = QDir(folder).filePath(name);
        // A standard template the user changed is never replaced.
        if (!QFileInfo::exists(target))
            copyFileWhole(source.filePath(name), target, nullptr, FileWriteMode::CreateNew);
    }
}

QStringList listTemplateFiles()
{
    const QString folder = templatesFolder();
    if (folder.isEmpty())
        return {};
    return jsonFilesIn(folder);
}

// Drops any folder in the name: "alt/Brief.json" becomes "Brief.json" in the templates folder.
// Whether the file exists is left to the caller.
QString storedFilePath(const QString &name)
{
    const QString folder = templatesFolder();
    if (folder.isEmpty())
        return QString();
    const QString fileName = QFileInfo(name).fileName();
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QString();
    return QDir(folder).filePath(fileName);
}

QString standardTemplateFileName(const QString &kind)
{
    if (!standardKinds().contains(kind))
        return QString();
    return kind + QStringLiteral("-Standard.json");
}

// Any other kind gets the offer's key, whereas standardTemplateFileName returns an empty name for
// a kind it does not know.
QString standardTemplateKey(const QString &kind)
{
    if (kind == QLatin1String("Rechnung"))
        return QStringLiteral("Templates/standardInvoice");
    if (kind == QLatin1String("Mahnung"))
        return QStringLiteral("Templates/standardReminder");
    return QStringLiteral("Templates/standardOffer");
}

QString standardTemplatePath(const QString &kind)
{
    const QString stored = settingText(standardTemplateKey(kind));
    if (!stored.isEmpty()) {
        const QString path = storedFilePath(stored);
        // A template that was chosen but is gone gives an empty path and does not fall back to the
        // seeded file below.
        return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
    }
    // Of the standard kinds only the invoice uses its seeded file without a setting, and only in
    // the profile edition.
    if (isProfileEdition() && kind == QLatin1String("Rechnung")) {
        const QString path = storedFilePath(standardTemplateFileName(kind));
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// More lenient than standardTemplatePath: when the chosen file is missing, the search goes on
// through the folder.
QString offerTemplatePath()
{
    const QString stored = settingText(QStringLiteral("Templates/standardOffer"));
    if (!stored.isEmpty()) {
        const QString path = storedFilePath(stored);
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    const QStringList names = listTemplateFiles();
    // Without the profile edition no standard files are seeded, so the first name in the list is
    // taken as it is.
    if (!isProfileEdition())
        return names.isEmpty() ? QString() : storedFilePath(names.first());
    QStringList standards;
    for (const QString &kind : standardKinds())
        standards << standardTemplateFileName(kind);
    // A template of the user's own comes before the seeded standard files.
    for (const QString &name : names)
        if (!standards.contains(name))
            return storedFilePath(name);
    // The seeded invoice and reminder forms are never used for an offer; if only those are there,
    // the result is empty.
    if (names.contains(standardTemplateFileName(QStringLiteral("Angebot"))))
        return storedFilePath(standardTemplateFileName(QStringLiteral("Angebot")));
    return QString();
}
