/*
 * Builds one hand-picture mark per finger record, seeded at the centre of its region and filled
 * with the rule's colour.
 */
#include "module/fingermarks.h"

#include "data/fingercolours.h"

QVector<HandMark> module::fingerMarks(const FingerList &fingers, const FingerColourRule &colourOf, bool numbered)
{
    QVector<HandMark> marks;
    marks.reserve(fingers.size());
    for (int pos = 0; pos < fingers.size(); ++pos) {
        const Tfinger &f = fingers.at(pos);
        HandMark mark;
        const uint32_t rgb = colourOf(f);
        mark.seed = QPoint(f.Region.centreX(), f.Region.centreY());
        mark.colour = QColor::fromRgb(QRgb(rgb));
        if (numbered) {
            mark.label = QString::number(f.FingerNo);
            mark.labelAt = QPoint(mark.seed.x() - 3, f.Region.Top + 10);
            // Only a colour exactly equal to FingerColour::Blue gives white text; every other
            // colour gets black.
            mark.labelColour = rgb == FingerColour::Blue ? QColor(Qt::white) : QColor(Qt::black);
        }
        marks << mark;
    }
    return marks;
}
