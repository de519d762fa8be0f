// A push button drawn as a coloured panel with a raised two-pixel border,
// sunk while pressed, its text in its own font and colour: the main window's
// "Erfassen". Painted by hand, not by a style sheet: a style sheet brings in
// Qt's style-sheet engine (its parser and its style), which cost the
// station's start-up about a twentieth of its time for this one button.
#pragma once

#include <QColor>
#include <QPushButton>

namespace ui {

class PanelButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PanelButton(QWidget *parent = nullptr);

    // The panel's face, its border and its text; the font is the widget's.
    void setColours(const QColor &face, const QColor &border, const QColor &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_face{166, 202, 240};
    QColor m_border{120, 160, 210};
    QColor m_text{0, 0, 96};
};

}  // namespace ui
