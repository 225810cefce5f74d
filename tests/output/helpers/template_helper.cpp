// Runs template store calls in a process of its own, so the store tests can try both editions
// (a flag file beside a copy of this program) and the once-per-process take-over.
// Arguments are steps: "list", "standard KIND", "offer", "set KEY VALUE", "get KEY".
#include "core/edition.h"
#include "core/settings.h"
#include "output/template_store.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setApplicationNames();
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString step = args.at(i);
        if (step == QLatin1String("list")) {
            out << "list " << listTemplateFiles().join(QLatin1Char(',')) << '\n';
        } else if (step == QLatin1String("standard") && i + 1 < args.size()) {
            const QString kind = args.at(++i);
            out << "standard " << kind << ' ' << standardTemplatePath(kind) << '\n';
        } else if (step == QLatin1String("offer")) {
            out << "offer " << offerTemplatePath() << '\n';
        } else if (step == QLatin1String("set") && i + 2 < args.size()) {
            TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                .setValue(args.at(i + 1), args.at(i + 2));
            i += 2;
        } else if (step == QLatin1String("get") && i + 1 < args.size()) {
            const QString key = args.at(++i);
            out << "get " << key << ' '
                << TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                       .value(key)
                       .toString()
                << '\n';
        } else {
            out << "unknown " << step << '\n';
            return 2;
        }
    }
    return 0;
}
