/*
 * Fills the opened database with demo data by way of Probe::runSeeds. Command arguments are
 * ignored, and the success line appears only when the seeds report no failure.
 */
#include "tools/tlprobe/probe.h"

#include <QSqlDatabase>

// Writes the demo data of every feature straight into the tables (for screenshots and checks).
static Probe::Registrar seedDemo(QStringLiteral("seed-demo"),
                                 QStringLiteral("seed-demo          write a small realistic demo data set"),
                                 [](const QStringList &) {
                                     QString connection;
                                     QString error;
                                     if (!Probe::openDatabase(&connection, &error))
                                         return Probe::fail(error);
                                     // The seeds get a handle to the connection just opened. On
                                     // failure their error text is printed and the exit code comes
                                     // from Probe::fail.
                                     if (!Probe::runSeeds(QSqlDatabase::database(connection), &error))
                                         return Probe::fail(error);
                                     Probe::print(QStringLiteral("Demodaten geschrieben"));
                                     return 0;
                                 });
