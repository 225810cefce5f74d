/*
 * Shows the template store and the content of single templates on the shell. One command lists the
 * folder or names the standard template of a document kind, the other prints the elements that
 * loadTemplateElements finds in a file. They share no state and need no database.
 */
#include "tools/tlprobe/probe.h"

#include "output/template_elements.h"
#include "output/template_store.h"

#include <QDir>

static Probe::Registrar templates(
    QStringLiteral("templates"),
    QStringLiteral(
        "templates list|standard-path KIND  the form templates in \"Vorlagen\" (one name a line, then "
        "the count and folder), or the standard template of Angebot, Rechnung or Mahnung"),
    [](const QStringList &args) {
        if (args.size() == 1 && args.first() == QLatin1String("list")) {
            // An empty result means there is no usable folder. The message then takes its path
            // from templatesFolderPath(), because folder itself has nothing to show.
            const QString folder = templatesFolder();
            if (folder.isEmpty())
                return Probe::fail(QStringLiteral("Der Vorlagenordner konnte nicht angelegt werden: ") +
                                   QDir::toNativeSeparators(templatesFolderPath()));
            const QStringList names = listTemplateFiles();
            // An empty folder is not an error: no names are printed, the count line reads 0 and
            // the command still returns 0.
            for (const QString &name : names)
                Probe::print(name);
            Probe::print(QStringLiteral("%1 Vorlagen in %2").arg(names.size()).arg(folder));
            return 0;
        }
        if (args.size() == 2 && args.first() == QLatin1String("standard-path")) {
            const QString path = standardTemplatePath(args.at(1));
            if (path.isEmpty())
                return Probe::fail(QStringLiteral("Keine Standardvorlage für %1.").arg(args.at(1)));
            Probe::print(path);
            return 0;
        }
        // Reached by an unknown first word and also by a known one with the wrong number of
        // arguments, since both branches above test the count as well.
        return Probe::fail(QStringLiteral("Aufruf: templates list | templates standard-path ART"));
    });

static Probe::Registrar loadTemplate(
    QStringLiteral("load-template"),
    QStringLiteral("load-template FILE  read a form template as the print renderers do: one line per element "
                   "(role x y width font size), then the count"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: load-template DATEI"));
        QList<TemplateElement> elements;
        QString error;
        // The argument goes to the loader as given, without the storedFilePath step that the PDF
        // commands use for names from the templates folder.
        if (!loadTemplateElements(args.first(), elements, error))
            return Probe::fail(error);
        // The last two placeholders touch each other on purpose: a bold element of size 10 ends in
        // "pt=10 fett", a plain one in "pt=10" without a trailing space.
        for (const TemplateElement &element : elements)
            Probe::print(QStringLiteral("%1 x=%2 y=%3 breite=%4 pt=%5%6")
                             .arg(element.role)
                             .arg(element.xMm)
                             .arg(element.yMm)
                             .arg(element.widthMm)
                             .arg(element.fontPt)
                             .arg(element.bold ? QStringLiteral(" fett") : QString()));
        Probe::print(QStringLiteral("%1 Elemente").arg(elements.size()));
        return 0;
    });
