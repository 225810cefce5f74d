#pragma once

#include <QString>

class QPushButton;
class QTabWidget;
class QTextBrowser;
class QWidget;

// The success box of the XRechnung test export offers this: run, then the report box.
void runKositCheck(QWidget *parent, const QString &xmlPath);

// The document viewer's "Mit KoSIT prüfen": a report found goes into reportPath and enables
// reportButton; an HTML report is shown in browser, with a German explanation in front, on its tab.
void checkXmlFileWithKosit(const QString &selectedPath, QWidget *parent, QString &reportPath,
                           QPushButton *reportButton, QTextBrowser *browser, QTabWidget *tabs);
