#pragma once

// The steps the check actions of the form preview page share before they check: a marked
// invoice, a chosen template, the template read, the invoice loaded. Each action has its own texts.

#include "forms/print_release.h"

#include <QString>

struct FormCheckPrompts
{
    QString title;      // of the two "first choose" boxes
    QString noTemplate; // text when no template is chosen
    bool noTemplateIsWarning = false;
    QString templateTitle; // of the box for an unreadable template
};

// Shows its own refusal and returns false; fills the form, its bytes, the name and the invoice.
bool loadFormCheckInputs(const FormPreviewContext &page, const FormCheckPrompts &prompts,
                         TemplateCheckRun &run);

// A value inserted into a report line, with its line breaks shown as "\n" so it cannot start a line.
QString reportLineSafe(QString text);
