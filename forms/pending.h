#pragma once

// Placeholders for form designer functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>

class QWidget;

// Placeholder: the multi-page layout preview of a real invoice through a form template.
void showFormPreview(QWidget *parent, QSqlDatabase db);
