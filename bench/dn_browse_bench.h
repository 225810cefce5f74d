#pragma once

// Times the catalogue browsers and the central item groups search on a generated catalogue that
// went through the real import.

#include <QList>
#include <QPair>
#include <QString>

// Imports a generated delivery of that many articles (and a small second supplier) into a fresh
// database in workFolder, then runs the lists' searches and pages; the figures in milliseconds,
// in the order they were taken.
bool runDnBrowseBench(qint64 articles, const QString &workFolder, QList<QPair<QString, double>> *figures,
                      QString *error);
