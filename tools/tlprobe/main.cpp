/*
 * Runs one probe command per process: main sets up a headless Qt application, picks the command by
 * its first argument and returns its result as the exit code. Commands, schema steps and seed
 * steps arrive through registrar objects, which fill static tables at start-up. openDatabase takes
 * the shared restore lock, opens the database and runs the schema steps in ascending order;
 * runSeeds does the same for the seed steps. Database and lock live in static holders that main
 * clears at the end, so a command may return without closing them.
 */
#include "tools/tlprobe/probe.h"

#include "app/database_setup.h"
#include "core/edition.h"
#include "core/file_checks.h"
#include "core/prompt.h"
#include "core/restore_lock.h"
#include "core/translations.h"
#include "core/ui/wheel_guard.h"
#include "core/value_helpers.h"

#include <QApplication>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

struct CommandEntry
{
    QString usage;
    Probe::Command command;
};

// A static inside a function is built on first use. Registrars in other source files run in an
// order the language does not fix, so a plain global might not exist yet when one of them inserts.
QMap<QString, CommandEntry> &commands()
{
    static QMap<QString, CommandEntry> map;
    return map;
}

// Iteration follows the order number upwards, 30 before 40 before 50. Steps may share a number,
// but should then not depend on each other.
QMultiMap<int, std::pair<QString, Probe::DbStep>> &schemas()
{
    static QMultiMap<int, std::pair<QString, Probe::DbStep>> map;
    return map;
}

QMultiMap<int, std::pair<QString, Probe::DbStep>> &seeds()
{
    static QMultiMap<int, std::pair<QString, Probe::DbStep>> map;
    return map;
}

// Owns the open database, so the connection name handed out stays usable until closeDatabase or
// the end of main.
std::unique_ptr<DatabaseSetup> &setupHolder()
{
    static std::unique_ptr<DatabaseSetup> setup;
    return setup;
}

// Held shared while the database is open, as the program holds it: a running restore refuses the
// probe's commands, and the restore waits for them.
std::unique_ptr<RestoreLock> &restoreLockHolder()
{
    static std::unique_ptr<RestoreLock> lock;
    return lock;
}

// Stops at the first failing step and puts its name before the message; what earlier steps did is
// not undone here.
bool runSteps(const QMultiMap<int, std::pair<QString, Probe::DbStep>> &steps, QSqlDatabase db, QString *error)
{
    for (const auto &entry : steps) {
        QString stepError;
        if (!entry.second(db, &stepError)) {
            if (error)
                *error = entry.first + QStringLiteral(": ") + stepError;
            return false;
        }
    }
    return true;
}

void usage()
{
    QTextStream err(stderr);
    err << "tlprobe COMMAND [ARGS]\n";
    for (auto it = commands().cbegin(); it != commands().cend(); ++it)
        err << "  " << it.value().usage << "\n";
}

} // namespace

namespace Probe {

// Names must be unique: inserting the same key again replaces the earlier command.
Registrar::Registrar(const QString &name, const QString &usage, Command command)
{
    commands().insert(name, {usage, std::move(command)});
}

SchemaRegistrar::SchemaRegistrar(int order, const QString &name, DbStep step)
{
    schemas().insert(order, {name, std::move(step)});
}

SeedRegistrar::SeedRegistrar(int order, const QString &name, DbStep step)
{
    seeds().insert(order, {name, std::move(step)});
}

// connectionName must not be null. It is set as soon as the database is open, even if a schema
// step then fails.
bool openDatabase(QString *connectionName, QString *error)
{
    const QString folder = defaultDatabaseFolder();
    restoreLockHolder() = std::make_unique<RestoreLock>(folder);
    QString lockError;
    // Taken before the swap check and before opening, so that no restore can start in between.
    if (!restoreLockHolder()->acquireShared(&lockError)) {
        if (error)
            *error = lockError;
        return false;
    }
    // Only the program finishes a half-done swap; until then the data are not to be used.
    if (restoreSwapInterrupted(folder)) {
        restoreLockHolder().reset();
        if (error)
            *error = QStringLiteral("Eine Wiederherstellung wurde unterbrochen. Tolvanis schließt sie beim "
                                    "nächsten Start ab.");
        return false;
    }
    // If opening fails, this object and the lock stay in their holders until closeDatabase or main
    // clears them.
    setupHolder() = std::make_unique<DatabaseSetup>();
    if (!setupHolder()->open(error))
        return false;
    *connectionName = setupHolder()->connectionName();
    return runSchemas(QSqlDatabase::database(*connectionName), error);
}

void closeDatabase(const QString &)
{
    // The database goes first: giving up the lock earlier would let a restore start while it is
    // still open.
    setupHolder().reset();
    restoreLockHolder().reset();
}

bool runSchemas(QSqlDatabase db, QString *error)
{
    return runSteps(schemas(), db, error);
}

// openDatabase does not call this, so opening alone writes no demo data.
bool runSeeds(QSqlDatabase db, QString *error)
{
    return runSteps(seeds(), db, error);
}

// A partner with this number that is not marked as a supplier counts as not found. name may be
// null, but id and error may not.
bool supplierByNumber(QSqlDatabase db, const QString &supplierNumber, int *id, QString *name, QString *error)
{
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT id,name FROM business_partners WHERE supplier_number=? AND is_supplier=1"));
    query.addBindValue(supplierNumber);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    if (!query.next()) {
        *error = QStringLiteral("Lieferant nicht gefunden: ") + supplierNumber;
        return false;
    }
    *id = query.value(0).toInt();
    if (name)
        *name = query.value(1).toString();
    return true;
}

// Returns 1 so that a command can report and leave in one statement.
int fail(const QString &message)
{
    QTextStream(stderr) << "tlprobe: " << message << "\n";
    return 1;
}

void print(const QString &line)
{
    QTextStream(stdout) << line << "\n";
}

} // namespace Probe

static Probe::Registrar
    initDb(QStringLiteral("init-db"),
           QStringLiteral("init-db            create or migrate the database, print its path"),
           [](const QStringList &) {
               QString connection;
               QString error;
               if (!Probe::openDatabase(&connection, &error))
                   return Probe::fail(error);
               Probe::print(QSqlDatabase::database(connection).databaseName());
               Probe::closeDatabase(connection);
               return 0;
           });

int main(int argc, char *argv[])
{
    // Headless by default: the probe draws windows only into images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable has to be set by now, since the constructor reads it.
    QApplication app(argc, argv);
    setApplicationNames();
    useGermanLocaleByDefault();
    installGermanQtTranslations();
    // The windows it draws and drives behave as in the program.
    installWheelGuard();
    // Nobody is there to click: boxes take their default answer and are reported on stderr
    // instead of waiting for ever; nothing is opened on a desktop.
    TlPrompt::setTestMode(true);
    TlDesktop::setTestMode(true);
    QStringList args = app.arguments().mid(1);
    // Exit code 2 tells a missing or unknown command from one that ran and failed with 1.
    if (args.isEmpty() || !commands().contains(args.first())) {
        usage();
        return 2;
    }
    const QString name = args.takeFirst();
    // The program's own buttons check a chosen file before they open it; so does every command here.
    for (const QString &argument : std::as_const(args)) {
        // Invoice numbers and option words pass through here too, so the check has to accept text
        // that names no file.
        if (QString refusal; !checkRegularFile(argument, &refusal))
            return Probe::fail(refusal);
    }
    const int result = commands().value(name).command(args);
    // Reported after the command whether it worked or not, without changing the exit code.
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        QTextStream(stderr) << "tlprobe: " << shown.kind << " \"" << shown.title << "\": " << shown.text
                            << "\n";
    // Cleared by hand while app still exists; static destruction would come after it is gone.
    setupHolder().reset();
    restoreLockHolder().reset();
    return result;
}
