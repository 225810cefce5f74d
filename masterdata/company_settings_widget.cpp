/*
 * Sets up a plain child widget findable by its object name.
 */
#include "masterdata/company_settings_widget.h"

TlCompanySettingsWidget::TlCompanySettingsWidget(QSqlDatabase, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tl_company_settings"));
}
