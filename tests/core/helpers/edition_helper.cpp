// Prints what the edition decides in a process of its own, so the settings tests can run the
// second edition (a flag file beside a copy of this program) next to the working one.
#include "app/database_setup.h"
#include "core/edition.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setApplicationNames();
    QTextStream out(stdout);
    const auto store = [&](const char *label, const QSettings &settings) {
        out << label << ' ' << settings.fileName() << '|' << (settings.fallbacksEnabled() ? "an" : "aus")
            << '\n';
    };
    out << "namen " << QCoreApplication::organizationName() << '/' << QCoreApplication::applicationName()
        << '\n';
    store("profil", TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")));
    store("formulare", TlProfileSettings(QStringLiteral("Orvalen"), QStringLiteral("Lumetta")));
    store("anwendung", TlProfileSettings());
    out << "datenwurzel " << dataRootFolder() << '\n';
    out << "datenbank " << defaultDatabasePath() << '\n';

    // A value written through the profile store, read back through the application store.
    {
        TlProfileSettings profile(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        profile.setValue(QStringLiteral("test/geteilt"), QStringLiteral("ja"));
    }
    out << "gelesen "
        << TlProfileSettings().value(QStringLiteral("test/geteilt"), QStringLiteral("nein")).toString()
        << '\n';
    return 0;
}
