#pragma once

class QWidget;

// Dialog for the yearly total turnover that decides the e-invoice transition period.
void editTurnoverByYear(QWidget *parent);
