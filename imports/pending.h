#pragma once

// Placeholders for the partner imports of a later version; each is replaced where it is built.

class MainWindow;
class QPushButton;

// Placeholder: the Excel import of business partners ("Excel importieren").
void connectExcelImportButton(MainWindow *window, QPushButton *button);
// Placeholder: the BauFaktura address import ("BauFaktura importieren ...").
void connectBaufakturaImportButton(MainWindow *window, QPushButton *button);
