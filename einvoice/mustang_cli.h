#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// The Mustang command-line tool the user places under the data root: ZUGFeRD/Mustang-CLI.jar.
QString mustangCliJar();

// The jar and a "java" on the search path are there; otherwise false with the German text that
// names what is missing. Callers check before they ask the user for anything.
bool mustangToolsPresent(QString *error);

// Runs the jar with "java" from the search path and the caller's arguments, in the jar's folder.
// While it runs a window-modal busy dialog over parent (application-modal without one) keeps the
// window alive; its "Abbrechen" ends the tool's process. True on exit code 0 with a non-empty
// "--out" file, when one is named; otherwise false with one German text. standardOutput receives
// the tool's output after a finished run.
bool runMustangCli(const QStringList &arguments, QString *error, QByteArray *standardOutput = nullptr,
                   QWidget *parent = nullptr);

// The validate action on a file: true only when the run succeeded and the report confirms PDF/A,
// the XML and the whole file. output receives the tool's standard output.
bool validateWithMustang(const QString &filePath, QString *error, QByteArray *output = nullptr,
                         QWidget *parent = nullptr);

// The verdict on a finished validate run, from its success, its error text and its output.
bool judgeMustangValidation(bool runSucceeded, const QString &runError, const QByteArray &output,
                            QString *error);
