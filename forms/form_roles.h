#pragma once

// The role vocabulary of form templates: which roles there are, how the designer labels them, what
// a new element of a role shows and how wide it starts. The template files, the previews and the
// print renderers share it with the designer's sheet.

#include <QList>
#include <QString>

// One role of the vocabulary. paletteLabel is empty for roles the palette does not offer.
struct FormRole
{
    QString key;
    QString paletteLabel;
    QString panelLabel;
    QString sampleText;
    double widthMm; // 0 for roles without a palette width
};

// Every known role, palette roles first in palette order.
const QList<FormRole> &formRoles();
// The 25 roles of the palette, in order.
QList<FormRole> paletteRoles();
// True for the roles the print renderers take over from a template.
bool isPrintRole(const QString &role);

bool isLineRole(const QString &role);
QString roleLabel(const QString &role);
QString sampleTextForRole(const QString &role);
// Line thickness a new element of the role starts with.
double defaultLineThickness(const QString &role);
// Width of an element placed from the palette, before it is fitted into the printable width.
double paletteWidthForRole(const QString &role);
