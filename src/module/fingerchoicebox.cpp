/*
 * Both recolour and every paint redraw the hand picture and reapply the finger colours before
 * image() is shown.
 */
#include "module/fingerchoicebox.h"

#include <QPainter>

void FingerChoiceBox::recolour()
{
    drawPicture();
    if (colourFingers && hasPicture())
        colourFingers();
    update();
}

void FingerChoiceBox::paintEvent(QPaintEvent *)
{
    drawPicture();
    if (colourFingers && hasPicture())
        colourFingers();
    QPainter painter(this);
    painter.drawImage(rect(), image());
}
