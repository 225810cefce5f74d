#pragma once

#include <QSqlDatabase>
#include <QWidget>

// Company profile on the settings page.
class TlCompanySettingsWidget : public QWidget
{
public:
    TlCompanySettingsWidget(QSqlDatabase db, QWidget *parent = nullptr);
};
