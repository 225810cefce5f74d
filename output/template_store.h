#pragma once

// The form-template folder "Vorlagen" under the data root, the standard template of each document
// kind ("Angebot", "Rechnung", "Mahnung") and the template preselected for offer PDFs. Nothing here
// shows a message: empty texts and lists tell the caller that nothing was found.

#include <QString>
#include <QStringList>

// The folder's path; creates nothing, so the backup can take it from any thread.
QString templatesFolderPath();
// Makes sure the folder exists and returns it ("" when it cannot be created). The first call of a
// process that finds the folder takes over older templates and then seeds the standard templates.
QString templatesFolder();
// Bare names of the "*.json" files in the folder, sorted ignoring case.
QStringList listTemplateFiles();
// The folder joined with the file-name part of a stored name or path, so a stored value never
// reaches outside the folder; "" for an empty name, "." or "..". The file need not exist.
QString storedFilePath(const QString &name);
// "<kind>-Standard.json" for the three kinds, "" for any other text.
QString standardTemplateFileName(const QString &kind);
// Settings key of a kind's standard template; any unknown kind shares the offer's key.
QString standardTemplateKey(const QString &kind);
// Path of the kind's standard template when it exists, else "".
QString standardTemplatePath(const QString &kind);
// The template to preselect for an offer PDF, or "".
QString offerTemplatePath();

// Only templatesFolder runs these, once per process and in this order.
void migrateTemplateSettings(const QString &folder);
void seedStandardTemplates(const QString &folder);
