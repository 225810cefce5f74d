#pragma once

// The template files of the designer without the designer: the name rule of saved templates, the
// whole-file write of an import, and the built-in invoice template of the Formulare menu. The
// designer's own file actions are in forms/ui/designer_file_actions.h.

#include <QByteArray>
#include <QString>

class QWidget;

// Name of the built-in invoice template in the templates folder; written once, never overwritten.
inline constexpr const char *kStandardInvoiceTemplateName = "Rechnung_Standard_V23.json";

// True when the built-in invoice template exists afterwards.
bool writeStandardInvoiceTemplate(QWidget *parent);

// The name rule of saved templates: letters and digits of any script, blanks, "-" and "_".
bool isValidTemplateName(const QString &name);

// The file name an imported template is stored under: the source's name when it ends in ".json",
// else its name without the extension and with ".json", since "Vorlage öffnen" lists only those.
// Leading dots are dropped, as hidden files are not listed either; empty when no name is left.
QString importedTemplateName(const QString &sourcePath);

// Writes the bytes unchanged through a save file; the target changes only when the commit succeeds.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error);
