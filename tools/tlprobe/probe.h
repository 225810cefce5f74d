#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// tlprobe is a thin shell over library routines. Each command file registers itself,
// so features add commands, schemas and demo data without touching each other.
namespace Probe {

using Command = std::function<int(const QStringList &args)>;
using DbStep = std::function<bool(QSqlDatabase db, QString *error)>;

struct Registrar
{
    Registrar(const QString &name, const QString &usage, Command command);
};

// Feature schemas created by init-db after the bootstrap, in ascending order.
struct SchemaRegistrar
{
    SchemaRegistrar(int order, const QString &name, DbStep step);
};

// Demo data written by seed-demo, in ascending order.
struct SeedRegistrar
{
    SeedRegistrar(int order, const QString &name, DbStep step);
};

// Opens the program's database exactly as start-up does, then the feature schemas.
// The returned connection name stays registered until closeDatabase().
bool openDatabase(QString *connectionName, QString *error);
void closeDatabase(const QString &connectionName);
bool runSchemas(QSqlDatabase db, QString *error);
bool runSeeds(QSqlDatabase db, QString *error);

// The supplier with this supplier number; false with "Lieferant nicht gefunden: ..." or the
// driver's text.
bool supplierByNumber(QSqlDatabase db, const QString &supplierNumber, int *id, QString *name, QString *error);

int fail(const QString &message);
void print(const QString &line);

} // namespace Probe
