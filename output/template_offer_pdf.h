#pragma once

// The offer PDF laid out by a form template of the designer, stored as "<offer number>-Vorlage.pdf"
// in the folder "Angebote".

#include "output/template_elements.h"
#include "sales/offer_records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

// The steps of "PDF mit Vorlage" after the template is chosen and loaded; the window asks between
// them (renderOfferWithTemplate, output/ui/pdf_actions.h). Each failure is a box on parent.
//
// Reads the offer and its lines; unconfirmed tells of a catalogue line still at 0,00 €. An offer
// without lines is refused.
bool readTemplateOffer(QWidget *parent, const QString &connectionName, qint64 offerId, OfferHeader *header,
                       bool *unconfirmed);
// Remembers the template as the last one chosen, then draws the offer into path; a logo that could
// not be loaded is reported. True when the file is there.
bool writeOfferWithTemplate(QWidget *parent, const QString &templatePath,
                            const QList<TemplateElement> &elements, const OfferHeader &header,
                            const QString &path);

// Index of the template to preselect in the choice: the preselected offer template's file name,
// else the first entry.
int offerTemplatePreselection(const QStringList &templates);

// The first element of that role, or a default one placed for it.
TemplateElement elementOrDefault(const QList<TemplateElement> &elements, const QString &role);

// Where the table, the page content and the footer lie, in millimetres; worked out once per offer.
struct OfferTemplateLayout
{
    double footerTop = 275;
    double contentBottom = 268;  // nothing starts below it
    bool columnMode = false;     // the template places the columns itself ("col_description")
    bool sumElementMode = false; // the template places the sum lines ("sum_gross")
    double firstTableTop = 139;
    double continuationTop = 49; // content top of every page after the first
    double tableLeft = 18;
    double tableRight = 192;
    double tableWidth = 174;
};

OfferTemplateLayout offerTemplateLayout(const QList<TemplateElement> &elements);

struct OfferTemplateSums
{
    qint64 net = 0;
    qint64 discount = 0;
    QMap<int, qint64> vatByRate; // every rate that occurs, 0 % included
    qint64 vat = 0;
    qint64 gross = 0;
};

OfferTemplateSums offerTemplateSums(const QList<OfferPrintLine> &lines);
// "USt 19.00 %": the rate with a decimal point, as the sum lines print it.
QString offerTemplateVatLabel(int rateBp);

// Draws the offer into a PDF at the path; false with the reason in error (left unchanged when the
// file is missing or empty after drawing). An existing file is replaced only by a finished one.
// notice tells of a logo that is there but could not be loaded and is missing from the PDF.
bool drawOfferFromTemplate(const QString &path, const QList<TemplateElement> &elements,
                           const OfferHeader &header, QString &error, QString *notice = nullptr);
